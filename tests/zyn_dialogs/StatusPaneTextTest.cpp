/*
 * Checks the status-pane text helpers and the cancel pane's state. splitRedMarkup cuts a caption
 * into the text before, inside and after its first upper-case <RED> pair, and plainStatusText
 * gives the same caption with the tags removed. CancelPaneState keeps the caption aside while a
 * Cancel button shows. It follows the button's frame, alignment, blinking and enabled state
 * through clicks, menu presses, a chosen termination and hiding.
 */
#include <gtest/gtest.h>

#include "zyn/StatusPaneText.h"

using namespace qs::zyn;

namespace {

TEST(StatusPaneTextTest, RedMarkupSplitsIntoThreeParts) {
    struct Case {
        std::string caption, before, red, after;
        bool marked;
    };
    // Only the upper-case tag marks a red part, and a lone closing tag marks nothing. A missing
    // closing tag makes the rest of the caption red. Only the first pair is split, so a second
    // pair stays verbatim in the after part.
    const Case cases[] = {
        {"Scanning <RED>PC01</RED> now", "Scanning ", "PC01", " now", true},
        {"Plain text", "Plain text", "", "", false},
        {"Stray </RED> tag", "Stray </RED> tag", "", "", false},
        {"<red>lower</red>", "<red>lower</red>", "", "", false},
        {"<RED>All red</RED>", "", "All red", "", true},
        {"Unclosed <RED>PC01 rest", "Unclosed ", "PC01 rest", "", true},
        {"A <RED>b</RED> c <RED>d</RED>", "A ", "b", " c <RED>d</RED>", true},
    };
    for (const Case& c : cases) {
        // The trace names the failing caption, because every case runs inside the same test.
        SCOPED_TRACE(c.caption);
        const RedMarkup parts = splitRedMarkup(c.caption);
        EXPECT_EQ(parts.before, c.before);
        EXPECT_EQ(parts.red, c.red);
        EXPECT_EQ(parts.after, c.after);
        EXPECT_EQ(parts.marked, c.marked);
    }
    EXPECT_EQ(plainStatusText("Scanning <RED>PC01</RED> now"), "Scanning PC01 now");
}

TEST(StatusPaneTextTest, TextAfterTheRedPartIsCutAt255Characters) {
    const std::string tail(300, 'x');
    // The 300 characters after the closing tag come back as 255, so only the after part is capped
    // in this case.
    EXPECT_EQ(splitRedMarkup("<RED>r</RED>" + tail).after, std::string(255, 'x'));
}

TEST(CancelPaneStateTest, CaptionIsKeptAsideWhileTheButtonShows) {
    CancelPaneState pane;
    pane.setCaption("Machines: 12");
    EXPECT_EQ(pane.shownCaption(), "Machines: 12");
    EXPECT_EQ(pane.alignment(), PaneAlignment::RightJustified);

    // Showing the button replaces the caption with a centred, blinking, raised "Cancel".
    pane.setShowButton(true);
    EXPECT_EQ(pane.shownCaption(), "Cancel");
    EXPECT_TRUE(pane.blinking());
    EXPECT_EQ(pane.frame(), PaneFrame::ButtonUp);
    EXPECT_EQ(pane.alignment(), PaneAlignment::Centred);

    pane.setCaption("Machines: 13");
    // The new caption is stored and shows only once the button is hidden.
    EXPECT_EQ(pane.shownCaption(), "Cancel") << "a new caption waits until the button goes";

    pane.setShowButton(false);
    EXPECT_EQ(pane.shownCaption(), "Machines: 13");
    EXPECT_FALSE(pane.blinking());
    EXPECT_EQ(pane.frame(), PaneFrame::Flat);
    EXPECT_EQ(pane.alignment(), PaneAlignment::RightJustified);
}

// pressButton returns true once per showing of the button. That first press lowers the frame and
// disables the pane, so a second click does nothing. Hiding the button enables the pane again, so
// the next operation can be stopped.
TEST(CancelPaneStateTest, OnlyTheFirstClickStopsAndTheNextOperationIsStoppableAgain) {
    CancelPaneState pane;
    EXPECT_FALSE(pane.pressButton()) << "without the button a click is an ordinary click";
    pane.setShowButton(true);
    EXPECT_TRUE(pane.pressButton());
    EXPECT_EQ(pane.frame(), PaneFrame::ButtonDown);
    EXPECT_FALSE(pane.enabled());
    EXPECT_FALSE(pane.pressButton()) << "the second click must not stop twice";
    pane.setShowButton(false);
    EXPECT_TRUE(pane.enabled());
    pane.setShowButton(true);
    EXPECT_TRUE(pane.pressButton());
}

// Opening the menu leaves the pane enabled, and dismissing it raises the frame again. Only
// terminationChosen(true) disables the pane, after which the menu button answers false. hidden()
// enables the pane again and restores the raised frame.
TEST(CancelPaneStateTest, MenuPaneIsDisabledOnlyWhenTheTerminationIsHeard) {
    CancelPaneState pane;
    pane.setShowButton(true);
    EXPECT_TRUE(pane.pressMenuButton());
    EXPECT_TRUE(pane.enabled()) << "opening the menu stops nothing";
    pane.menuDismissed();
    EXPECT_EQ(pane.frame(), PaneFrame::ButtonUp);

    pane.terminationChosen(false);
    EXPECT_TRUE(pane.enabled());
    pane.terminationChosen(true);
    EXPECT_FALSE(pane.enabled());
    EXPECT_FALSE(pane.pressMenuButton());

    pane.hidden();
    EXPECT_TRUE(pane.enabled());
    EXPECT_EQ(pane.frame(), PaneFrame::ButtonUp);
}

}  // namespace
