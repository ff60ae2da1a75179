/*
 * Builds the status bar's panes once and then gives each setter a single pane to update. The
 * status pane sits on the left, and five permanent panes are packed on the right. Two separate
 * cancel panes, one for the scan and one for the run, turn their "Normal" and "Hard" clicks into
 * the bar's two cancel signals, each with its hard flag. The status text is also kept as it was
 * given, so it can be read back.
 */
#include "app/ui/MainStatusBar.h"

#include <QLabel>
#include <QProgressBar>

#include "engine/Results.h"
#include "zyn/ui/StatusPanes.h"

namespace qs::app::ui {

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent) {
    statusPane_ = new zyn::ui::CustomDrawStatusPane(this);
    statusPane_->setObjectName(QStringLiteral("CustomDrawStatusPane"));
    statusPane_->setMinimumWidth(200);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    // setProgress takes a percent; QProgressBar ignores a value outside 0..100 and keeps the last
    // one shown.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setMaximumWidth(160);
    progressBar_->setTextVisible(true);

    // Shows the machine counter; while a scan runs it turns into the blinking "Cancel" button
    // with the two ways of stopping.
    scanCancelPane_ = new zyn::ui::ThreadMenuCancelStatusPane(this);
    scanCancelPane_->setObjectName(QStringLiteral("EnumCancelStatusPane"));
    // Each lambda fixes the flag: a normal click emits scanCancelChosen(false) and a hard click
    // emits scanCancelChosen(true).
    connect(scanCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateNormalClick, this,
            [this] { emit scanCancelChosen(false); });
    connect(scanCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateHardClick, this,
            [this] { emit scanCancelChosen(true); });

    queueCounterPane_ = new QLabel(this);
    queueCounterPane_->setObjectName(QStringLiteral("QueueCounterPane"));
    resultsCounterPane_ = new QLabel(QString::fromLatin1(engine::kResultsCounterInitialText), this);
    resultsCounterPane_->setObjectName(QStringLiteral("ResultsCounterPane"));
    runCancelPane_ = new zyn::ui::ThreadMenuCancelStatusPane(this);
    runCancelPane_->setObjectName(QStringLiteral("ProcessingCancelStatusPane"));
    runCancelPane_->setMinimumWidth(90);
    // The run's pane is wired the same way but feeds runCancelChosen, so the two kinds of cancel
    // never mix.
    connect(runCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateNormalClick, this,
            [this] { emit runCancelChosen(false); });
    connect(runCancelPane_, &zyn::ui::ThreadMenuCancelStatusPane::terminateHardClick, this,
            [this] { emit runCancelChosen(true); });

    // Stretch 1 gives the status pane all the width left over. The permanent panes keep this
    // left-to-right order on the right.
    addWidget(statusPane_, 1);
    addPermanentWidget(progressBar_);
    addPermanentWidget(scanCancelPane_);
    addPermanentWidget(queueCounterPane_);
    addPermanentWidget(resultsCounterPane_);
    addPermanentWidget(runCancelPane_);
}

void MainStatusBar::setStatusText(const QString& text) {
    // Stored apart from the pane, so statusText() returns exactly this string whatever the pane
    // draws from it.
    statusText_ = text;
    statusPane_->setCaption(text);
}

void MainStatusBar::setProgress(int percent) {
    progressBar_->setValue(percent);
}

void MainStatusBar::setProgressTextVisible(bool visible) {
    progressBar_->setTextVisible(visible);
}

void MainStatusBar::setMachineCounter(const QString& text) {
    // The counter and the scan's cancel button share one pane: the caption carries the counter,
    // and showScanCancel switches the button over it.
    scanCancelPane_->setCaption(text);
}

void MainStatusBar::showScanCancel(bool shown) {
    scanCancelPane_->setShowButton(shown);
}

void MainStatusBar::setQueueCounter(const QString& text) {
    queueCounterPane_->setText(text);
}

void MainStatusBar::setResultsCounter(const QString& text) {
    resultsCounterPane_->setText(text);
}

void MainStatusBar::showRunCancel(bool shown) {
    runCancelPane_->setShowButton(shown);
}

}  // namespace qs::app::ui
