#pragma once
// Answers the logic's dialogs with real windows: the program's message and question dialogs
// (one of each, reused) and the library message box. Requests from other threads are carried
// to the user-interface thread and wait there for the answer.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "zyn/Dialogs.h"
#include "zyn/MsgBox.h"

namespace qs::zyn::ui {

class MessageDialog;

class QtDialogPresenter final : public DialogPresenter, public MsgBoxPresenter {
public:
    QtDialogPresenter();
    ~QtDialogPresenter() override;
    QtDialogPresenter(const QtDialogPresenter&) = delete;
    QtDialogPresenter& operator=(const QtDialogPresenter&) = delete;

    // Makes this presenter answer every dialog and message box of the program; undone by
    // uninstall() or the destructor.
    void install();
    void uninstall();

    DialogOutcome present(const DialogRequest& request) override;
    MsgBoxOutcome presentMsgBox(const MsgBoxRequest& request) override;
    void beep() override;

    MessageDialog* messageDialog() const { return message_.get(); }
    MessageDialog* questionDialog() const { return question_.get(); }

private:
    std::unique_ptr<MessageDialog> message_;
    std::unique_ptr<MessageDialog> question_;
    bool installed_ = false;
};

}  // namespace qs::zyn::ui
