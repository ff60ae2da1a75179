#pragma once
// The library's message box as a window, built in code from zyn/MsgBox.h's rules: the icon of
// its type, the word-wrapped message, the buttons with their default and focus, the optional
// "save response" box, the timeout countdown in the title and Ctrl+C copying.

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <optional>

#include "zyn/MsgBox.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qs::zyn::ui {

class ZynMsgDialog : public QDialog {
    Q_OBJECT
public:
    explicit ZynMsgDialog(const MsgBoxRequest& request, QWidget* parent = nullptr);

    // Runs the box modally and answers how it closed.
    MsgBoxOutcome run();

    QPushButton* button(MsgDlgBtn kind) const;
    const MsgBoxLayout& boxLayout() const { return layout_; }
    // The text Ctrl+C puts on the clipboard.
    QString copyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void finish(int result);
    void countDown();

    MsgBoxRequest request_;
    MsgBoxLayout layout_;
    std::map<MsgDlgBtn, QPushButton*> buttons_;
    QLabel* message_ = nullptr;
    QCheckBox* saveResponse_ = nullptr;
    QPushButton* focusButton_ = nullptr;
    std::optional<MsgDlgBtn> escapeButton_;
    std::optional<MsgBoxCountdown> countdown_;
    QElapsedTimer clock_;
    QTimer ticker_;
    int result_ = kMrCancel;
};

}  // namespace qs::zyn::ui
