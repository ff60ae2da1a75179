/*
 * Builds the shared frame around a processed-machines window's grid and then routes the window's
 * view calls to the widgets it made. The constructor moves the File menu into a new menu bar,
 * wires the four actions and the Close button, and fills the status-bar frame with a progress bar,
 * a records pane and a stretching status pane. After that, busyState, progress and the text
 * setters touch only those widgets. AskStopQuestion is a separate Yes/No confirmation.
 */
#include "discovery/ui/ProcessedMachinesFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>

#include "zyn/GridExport.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/GridExportView.h"
#include "zyn/ui/ModelPrinting.h"
#include "zyn/ui/StatusPanes.h"
#include "zyn/ui/ZynMsgDialog.h"

namespace qs::discovery::ui {

ProcessedMachinesFrame::ProcessedMachinesFrame(const ProcessedMachinesParts& parts) : parts_(parts) {
    QDialog* window = parts.window;
    auto* menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("mnuMain"));
    menuBar->addMenu(parts.fileMenu);
    window->layout()->setMenuBar(menuBar);
    const auto shown = parts.shown;
    const auto title = parts.title;
    // The two callbacks are copied into each lambda and called at every trigger, so exporting and
    // printing use the grid and title as they are at that moment, not as they were at
    // construction.
    QObject::connect(parts.saveAs, &QAction::triggered, window, [shown, title, window] {
        zyn::ui::ExportViewWithDialog(shown(), title(), QString::fromLatin1(zyn::kGridSaveAsFilter), window);
    });
    QObject::connect(parts.print, &QAction::triggered, window,
                     [shown, title, window] { zyn::ui::printViewWithDialog(shown(), title(), window); });
    QObject::connect(parts.preview, &QAction::triggered, window,
                     [shown, title, window] { zyn::ui::previewView(shown(), title(), window); });
    QObject::connect(parts.close, &QAction::triggered, window, &QDialog::close);
    QObject::connect(parts.closeButton, &QAbstractButton::clicked, window, &QDialog::close);

    progressBar_ = new QProgressBar(parts.statusBar);
    progressBar_->setObjectName(QStringLiteral("pbProgress"));
    // The range 0 to 100 matches the percent that progress() passes in; the text stays hidden
    // until a caller asks for it.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumWidth(160);
    recordsPane_ = new zyn::ui::ThreadCancelStatusPane(parts.statusBar);
    recordsPane_->setObjectName(QStringLiteral("pnlRecords"));
    statusPane_ = new zyn::ui::CustomDrawStatusPane(parts.statusBar);
    statusPane_->setObjectName(QStringLiteral("pnlStatus"));
    // The layout is installed on the status-bar frame itself. The status pane gets stretch 1, so
    // it takes the width left over by the progress bar (capped at 160) and the records pane.
    auto* bar = new QHBoxLayout(parts.statusBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(progressBar_);
    bar->addWidget(recordsPane_);
    bar->addWidget(statusPane_, 1);
}

void ProcessedMachinesFrame::busyState(bool busy) {
    if (busy)
        parts_.window->setCursor(Qt::WaitCursor);
    else
        parts_.window->unsetCursor();
    // Only the three output actions follow the busy state; Close and the Close button stay usable
    // during work.
    parts_.saveAs->setEnabled(!busy);
    parts_.print->setEnabled(!busy);
    parts_.preview->setEnabled(!busy);
}

void ProcessedMachinesFrame::progress(int percent, bool textShown) {
    progressBar_->setValue(percent);
    progressBar_->setTextVisible(textShown);
}

void ProcessedMachinesFrame::statusText(const std::string& text) {
    statusPane_->setCaption(QString::fromStdString(text));
}

void ProcessedMachinesFrame::recordsText(const std::string& text) {
    recordsPane_->setCaption(QString::fromStdString(text));
}

void ProcessedMachinesFrame::cancelButtonVisible(bool visible) {
    recordsPane_->setShowButton(visible);
}

bool AskStopQuestion(QWidget* parent, const std::string& question) {
    zyn::MsgBoxRequest request;
    request.message = question;
    request.type = zyn::MsgDlgType::Confirmation;
    request.buttons = zyn::msgDlgButton(zyn::MsgDlgBtn::Yes) | zyn::msgDlgButton(zyn::MsgDlgBtn::No);
    // With Yes and No as the only buttons, position 2 is No, which is the header's rule that Enter
    // keeps the work going.
    request.focusPosition = 2;
    request.title = zyn::msgBoxApplicationTitle();
    request.flags = zyn::kMsgBoxForeground;
    zyn::ui::ZynMsgDialog box(request, parent);
    // Any result other than Yes, closing the box included, answers false.
    return box.run().result == zyn::kMrYes;
}

}  // namespace qs::discovery::ui
