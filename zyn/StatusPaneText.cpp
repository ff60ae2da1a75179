/*
 * Splits a pane caption around one red section, and runs the cancel pane's button states, saving
 * the pane's frame and alignment while the button shows and restoring them when it goes.
 */
#include "zyn/StatusPaneText.h"

namespace qs::zyn {

RedMarkup splitRedMarkup(const std::string& caption) {
    RedMarkup parts;
    const std::size_t open = caption.find(kRedOpenTag);
    if (open == std::string::npos) {
        parts.before = caption;
        return parts;
    }
    parts.marked = true;
    // For "Found <RED>3</RED> errors" this gives before "Found ", red "3" and after " errors";
    // only the first pair of tags counts, and any later tags stay in the text.
    parts.before = caption.substr(0, open);
    const std::size_t redStart = open + std::string(kRedOpenTag).size();
    const std::size_t close = caption.find(kRedCloseTag, redStart);
    // An unclosed tag colours the rest of the caption; drawing the tag itself or a second
    // copy of the text would only garble the pane.
    if (close == std::string::npos) {
        parts.red = caption.substr(redStart);
        return parts;
    }
    parts.red = caption.substr(redStart, close - redStart);
    // At most kRedAfterLimit characters follow the red part; anything beyond is dropped.
    parts.after = caption.substr(close + std::string(kRedCloseTag).size(), kRedAfterLimit);
    return parts;
}

std::string plainStatusText(const std::string& caption) {
    const RedMarkup parts = splitRedMarkup(caption);
    return parts.before + parts.red + parts.after;
}

const std::string& CancelPaneState::shownCaption() const {
    static const std::string cancel = kCancelButtonCaption;
    return showButton_ ? cancel : caption_;
}

void CancelPaneState::setShowButton(bool show) {
    if (show == showButton_) return;
    showButton_ = show;
    if (show) {
        // Saved before the button look replaces them, so hiding the button restores whatever frame
        // and alignment the pane had.
        keptFrame_ = frame_;
        keptAlignment_ = alignment_;
        frame_ = PaneFrame::ButtonUp;
        alignment_ = PaneAlignment::Centred;
    } else {
        frame_ = keptFrame_;
        alignment_ = keptAlignment_;
        enabled_ = true;
    }
}

bool CancelPaneState::pressButton() {
    if (!showButton_ || !enabled_) return false;
    frame_ = PaneFrame::ButtonDown;
    enabled_ = false;
    return true;
}

bool CancelPaneState::pressMenuButton() {
    if (!showButton_ || !enabled_) return false;
    // Unlike pressButton, the pane stays enabled, so menuDismissed can raise the button again.
    frame_ = PaneFrame::ButtonDown;
    return true;
}

void CancelPaneState::menuDismissed() {
    if (showButton_ && enabled_) frame_ = PaneFrame::ButtonUp;
}

void CancelPaneState::terminationChosen(bool hasListener) {
    if (hasListener) enabled_ = false;
}

void CancelPaneState::hidden() {
    frame_ = PaneFrame::ButtonUp;
    enabled_ = true;
}

}  // namespace qs::zyn
