#pragma once
// "Remote Host - Connection Status": the options of the queue's connection analysis (ping time,
// whether the queue grid is disabled while it runs) and the way to the alternate credentials.
// "Check" starts the analysis, "Cancel" or Esc start nothing. The analysis itself, its start
// rules and the values kept between runs belong to engine::RemoteConnectionAnalysis.

#include <QDialog>
#include <functional>
#include <memory>

#include "engine/RemoteConnectionCheck.h"

namespace Ui {
class RemoteConnectionWindow;
}

namespace qs::engine::ui {

class RemoteConnectionWindow : public QDialog {
    Q_OBJECT
public:
    // `openAltCredentials` runs for "Click here..." (the alternate-credentials window); without
    // it the button is disabled.
    RemoteConnectionWindow(const ConnectionCheckOptions& options, std::function<void()> openAltCredentials,
                           QWidget* parent = nullptr);
    ~RemoteConnectionWindow() override;

    // The values the dialog shows now.
    ConnectionCheckOptions options() const;

private:
    std::unique_ptr<Ui::RemoteConnectionWindow> ui_;
    std::function<void()> openAltCredentials_;
};

// The dialog as the analysis asks for it: shown modally over `parent` for every
// "Analyze Remote Connection (Machine Queue)" command.
class RemoteConnectionDialogPresenter final : public ConnectionCheckDialog {
public:
    RemoteConnectionDialogPresenter(QWidget* parent, std::function<void()> openAltCredentials)
        : parent_(parent), openAltCredentials_(std::move(openAltCredentials)) {}
    bool execute(ConnectionCheckOptions& options) override;

private:
    QWidget* parent_;
    std::function<void()> openAltCredentials_;
};

}  // namespace qs::engine::ui
