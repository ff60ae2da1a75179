#pragma once
// The rules of the status bar's panes, apart from any drawing: the red markup of a text
// pane's caption, and the two states of a cancel pane (a text, or a blinking "Cancel"
// button through which the user stops a background operation).

#include <string>

namespace qs::zyn {

inline constexpr const char* kRedOpenTag = "<RED>";
inline constexpr const char* kRedCloseTag = "</RED>";
inline constexpr const char* kCancelButtonCaption = "Cancel";
inline constexpr const char* kTerminateNormalCaption = "Terminate - Normal";
inline constexpr const char* kTerminateHardCaption = "Terminate - Hard";
inline constexpr std::size_t kRedAfterLimit = 255;  // characters drawn after the red part

// A caption split for drawing: `before` and `after` in the pane's colour, `red` in red. A
// caption without "<RED>" is all `before`, even when it holds "</RED>" alone.
struct RedMarkup {
    std::string before;
    std::string red;
    std::string after;
    bool marked = false;
};
RedMarkup splitRedMarkup(const std::string& caption);
// The caption as a reader sees it, tags removed (what a copy or an accessible name shows).
std::string plainStatusText(const std::string& caption);

enum class PaneFrame { Flat, ButtonUp, ButtonDown };
enum class PaneAlignment { RightJustified, Centred };

// A cancel pane: shows a caption (a counter, a short text) until its owner starts a background
// operation and turns the button on; then it shows "Cancel", keeps the caption aside, and a
// click disables it until the button goes away, so one operation is stopped once.
class CancelPaneState {
public:
    // What the pane shows.
    const std::string& shownCaption() const;
    // The caption it returns to when the button goes away.
    const std::string& caption() const { return caption_; }
    void setCaption(const std::string& caption) { caption_ = caption; }

    bool showButton() const { return showButton_; }
    void setShowButton(bool show);

    bool enabled() const { return enabled_; }
    bool blinking() const { return showButton_; }
    PaneFrame frame() const { return frame_; }
    PaneAlignment alignment() const { return alignment_; }

    // A click on the shown button: pressed look, and the pane disabled. Answers whether the
    // click is the button's (false without the button, or once the pane is disabled).
    bool pressButton();
    // A click on a menu pane's shown button: pressed look while its menu is up. Answers
    // whether the menu is to pop up.
    bool pressMenuButton();
    // The menu closed without a choice: the button rises again.
    void menuDismissed();
    // A menu pane's termination item was chosen: disables the pane when someone listens.
    void terminationChosen(bool hasListener);
    // The pane was hidden: it comes back raised and enabled.
    void hidden();

private:
    std::string caption_;
    bool showButton_ = false;
    bool enabled_ = true;
    PaneFrame frame_ = PaneFrame::Flat;
    PaneAlignment alignment_ = PaneAlignment::RightJustified;
    PaneFrame keptFrame_ = PaneFrame::Flat;
    PaneAlignment keptAlignment_ = PaneAlignment::RightJustified;
};

}  // namespace qs::zyn
