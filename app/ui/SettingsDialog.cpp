/*
 * Binds the settings form to two editors: SettingsEditor holds the settings in force and
 * BackendEditor holds the network choice of the next start, while the own logon lives in the data
 * folder and is read afresh each time it is shown. A control's signal writes into one editor, and
 * then showValues or showNetwork copies every value back into the widgets with their signals
 * blocked, so the refresh never loops back into the setters. prepare must run before each showing:
 * it opens both editors and redraws the pages. OK writes both editors to the store, and Cancel
 * restores the editor and re-reads the backend choice from the store.
 */
#include "app/ui/SettingsDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/LiveLogon.h"
#include "app/ui/OwnLogonDialog.h"
#include "discovery/EnumTreeListData.h"
#include "engine/ui/FileNameAsker.h"
#include "platform/Registry.h"
#include "ui_SettingsDialog.h"
#include "zyn/Dialogs.h"

namespace qs::app::ui {

namespace {

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

SettingsDialog::SettingsDialog(SettingsInForce& settings, platform::Registry& store, std::string dataDir,
                               QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SettingsDialog>()),
      editor_(settings),
      store_(store),
      dataDir_(std::move(dataDir)) {
    // The widgets only exist after setupUi, so it has to come before connectControls and the first
    // showValues.
    ui_->setupUi(this);
    connectControls();
    showValues();
    showOwnLogon();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::connectControls() {
    // Pairs each plain boolean box with the editor setter it drives, so all eight share the single
    // connection loop below.
    struct Box {
        QCheckBox* box;
        void (SettingsEditor::*set)(bool);
    };
    const Box boxes[] = {
        {ui_->chkEnableWorkDomainCheck, &SettingsEditor::setEnableWorkDomainCheck},
        {ui_->chkAlwaysPing, &SettingsEditor::setAlwaysPing},
        {ui_->chkCheckForAdminPrivilege, &SettingsEditor::setCheckForAdminPrivilege},
        {ui_->chkCheckForRRSRunning, &SettingsEditor::setCheckForRRSRunning},
        {ui_->chkSkipAdminAssureRights, &SettingsEditor::setSkipAdminAssureRights},
        {ui_->chkUseAltCredentials, &SettingsEditor::setUseAltCredentials},
        {ui_->chkStartRegistryService, &SettingsEditor::setStartRegistryService},
        {ui_->chkFollowServerFolders, &SettingsEditor::setFollowServerFolders},
    };
    for (const Box& b : boxes) {
        // The setter is captured by value per box; these boxes pass false because they cannot
        // change which result pages show.
        connect(b.box, &QCheckBox::toggled, this, [this, set = b.set](bool on) {
            (editor_.*set)(on);
            afterChange(false);
        });
    }
    // Live results and the thread count pass true, since either can move the main window's result
    // pages and so triggers resultPagesChanged.
    connect(ui_->chkLiveResults, &QCheckBox::toggled, this, [this](bool on) {
        editor_.setLiveResults(on);
        afterChange(true);
    });
    connect(ui_->spnMultiThreads, &QSpinBox::valueChanged, this, [this](int threads) {
        editor_.setMultiThreads(threads);
        afterChange(true);
    });
    // textEdited fires only on user typing, not on setText, so the refresh in showValues does not
    // feed back into the editor.
    connect(ui_->edtEnumFileToLoad, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor_.setEnumFileToLoad(text.toStdString());
        afterChange(false);
    });
    for (QRadioButton* choice : {ui_->rbDemoLab, ui_->rbLabFolder, ui_->rbLiveNetwork})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            // Each switch toggles two radios, one off and one on; reacting only to the one turned
            // on handles the change once.
            if (on) networkControlsChanged();
        });
    connect(ui_->edtLabFolder, &QLineEdit::textEdited, this, [this] { networkControlsChanged(); });
    connect(ui_->chkAllowUnsignedSmb, &QCheckBox::toggled, this, [this](bool on) {
        // This box goes to the backend editor, so only OK keeps it; showValues re-evaluates OK
        // through backend_.changed().
        backend_.setAllowUnsignedSmb(on);
        showValues();
    });
    connect(ui_->btnBrowseLabFolder, &QToolButton::clicked, this, &SettingsDialog::chooseLabFolder);
    connect(ui_->btnBrowseEnumFile, &QToolButton::clicked, this, &SettingsDialog::chooseEnumFile);
    connect(ui_->btnSetOwnLogon, &QPushButton::clicked, this, &SettingsDialog::setOwnLogon);
    connect(ui_->btnClearOwnLogon, &QPushButton::clicked, this, &SettingsDialog::clearOwnLogon);
    connect(ui_->btnOK, &QPushButton::clicked, this, &SettingsDialog::okAndClose);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &SettingsDialog::cancelAndClose);
}

void SettingsDialog::prepare(Page page) {
    // Both editors are opened before the show functions run, so the controls reflect the snapshot
    // that Cancel will return to.
    editor_.open();
    backend_.open(store_);
    showNetwork();
    showOwnLogon();  // the command line may have changed it since the last opening
    showValues();
    ui_->pgcSettings->setCurrentIndex(page);
}

int SettingsDialog::openOnPage(Page page) {
    prepare(page);
    return exec();
}

void SettingsDialog::showValues() {
    const SettingsValues v = editor_.values();
    const QString file = fromStd(v.enumFileToLoad);
    // Comparing first avoids setText on every refresh, which would move the caret while the user
    // types.
    if (ui_->edtEnumFileToLoad->text() != file) {
        // Keeps the caret where the user types unless the text itself was replaced.
        const QSignalBlocker block(ui_->edtEnumFileToLoad);
        ui_->edtEnumFileToLoad->setText(file);
    }
    const std::pair<QCheckBox*, bool> boxes[] = {
        {ui_->chkEnableWorkDomainCheck, v.enableWorkDomainCheck},
        {ui_->chkAlwaysPing, v.alwaysPing},
        {ui_->chkCheckForAdminPrivilege, v.checkForAdminPrivilege},
        {ui_->chkCheckForRRSRunning, v.checkForRRSRunning},
        {ui_->chkSkipAdminAssureRights, v.skipAdminAssureRights},
        {ui_->chkUseAltCredentials, v.useAltCredentials},
        {ui_->chkStartRegistryService, v.startRegistryService},
        {ui_->chkFollowServerFolders, v.followServerFolders},
        {ui_->chkLiveResults, v.liveResults},
    };
    for (const auto& [box, on] : boxes) {
        // Blocking per box keeps setChecked from calling the setter and afterChange again.
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
    ui_->chkLiveResults->setEnabled(editor_.liveResultsEnabled());
    {
        const QSignalBlocker block(ui_->spnMultiThreads);
        ui_->spnMultiThreads->setValue(v.multiThreads);
    }
    ui_->lblThreadsMessage->setText(fromStd(editor_.message()));
    // OK is enabled when either editor has something to write.
    ui_->btnOK->setEnabled(editor_.okEnabled() || backend_.changed());
}

void SettingsDialog::showNetwork() {
    const NetworkChoice& choice = backend_.choice();
    // Worked cases: kind Live selects the live radio; otherwise an empty labDir selects the demo
    // lab, and a path such as /tmp/lab selects the lab folder.
    QRadioButton* checked = choice.kind == NetworkKind::Live ? ui_->rbLiveNetwork
                            : choice.labDir.empty()          ? ui_->rbDemoLab
                                                             : ui_->rbLabFolder;
    for (QRadioButton* radio : {ui_->rbDemoLab, ui_->rbLabFolder, ui_->rbLiveNetwork}) {
        const QSignalBlocker block(radio);
        radio->setChecked(radio == checked);
    }
    const QSignalBlocker block(ui_->edtLabFolder);
    ui_->edtLabFolder->setText(fromStd(choice.labDir));
    ui_->edtLabFolder->setEnabled(checked == ui_->rbLabFolder);
    ui_->btnBrowseLabFolder->setEnabled(checked == ui_->rbLabFolder);
    const QSignalBlocker blockSigning(ui_->chkAllowUnsignedSmb);
    ui_->chkAllowUnsignedSmb->setChecked(backend_.allowUnsignedSmb());
}

void SettingsDialog::networkControlsChanged() {
    // A default NetworkChoice stands for the demo lab: only the lab folder radio fills labDir, and
    // only the live radio sets the kind.
    NetworkChoice choice;
    if (ui_->rbLiveNetwork->isChecked()) {
        choice.kind = NetworkKind::Live;
    } else if (ui_->rbLabFolder->isChecked()) {
        choice.labDir = ui_->edtLabFolder->text().toStdString();
    }
    backend_.setChoice(choice);
    ui_->edtLabFolder->setEnabled(ui_->rbLabFolder->isChecked());
    ui_->btnBrowseLabFolder->setEnabled(ui_->rbLabFolder->isChecked());
    showValues();
}

void SettingsDialog::chooseLabFolder() {
    const QString folder = QFileDialog::getExistingDirectory(this, {}, ui_->edtLabFolder->text());
    // An empty name means the folder picker was cancelled, so the field and choice stay as they
    // were.
    if (folder.isEmpty()) return;
    ui_->edtLabFolder->setText(folder);
    // setText does not emit textEdited, so the change is passed on explicitly.
    networkControlsChanged();
}

void SettingsDialog::showOwnLogon() {
    std::string problem;
    // Re-reads the stored account each time; problem is filled when the file cannot be read, and
    // the label then reports that instead of an account.
    ownLogonAccount_ = LiveLogonAccount(dataDir_, problem);
    QString text;
    if (!problem.empty())
        text = QStringLiteral("Own logon: cannot be read (%1)").arg(fromStd(problem));
    else if (ownLogonAccount_.empty())
        text = QStringLiteral("Own logon: none (every computer needs an alternate credential)");
    else
        text = QStringLiteral("Own logon: ") + fromStd(ownLogonAccount_);
    ui_->lblOwnLogon->setText(text);
    // An unreadable file can be removed too.
    ui_->btnClearOwnLogon->setEnabled(!ownLogonAccount_.empty() || !problem.empty());
}

void SettingsDialog::setOwnLogon() {
    OwnLogonDialog dialog(dataDir_, ownLogonAccount_, this);
    dialog.exec();
    // The logon dialog stores or removes the account itself, so the label is refreshed whatever
    // exec returned.
    showOwnLogon();
}

void SettingsDialog::clearOwnLogon() {
    std::string problem;
    if (!ClearLiveLogon(dataDir_, problem))
        zyn::ShowMessageDialog("Failed to remove the own logon:\r" + problem + "\r", "Own Logon", false, 2,
                               static_cast<int>(zyn::DialogIcon::Error));
    // Refreshed even after a failure, so the label and Clear button match what is actually stored.
    showOwnLogon();
}

void SettingsDialog::afterChange(bool pagesMayMove) {
    showValues();
    if (pagesMayMove) emit resultPagesChanged(editor_.resultPages());
}

void SettingsDialog::chooseEnumFile() {
    const QString current = ui_->edtEnumFileToLoad->text();
    // The picker starts in the folder of the current file, or in its default folder when the field
    // is empty.
    const QString file = QFileDialog::getOpenFileName(
        this, {}, current.isEmpty() ? QString() : QFileInfo(current).path(),
        engine::ui::DialogFilter(QString::fromLatin1(discovery::kEnumFileFilter)));
    if (file.isEmpty()) return;
    editor_.setEnumFileToLoad(file.toStdString());
    afterChange(false);
}

void SettingsDialog::okAndClose() {
    // A failure to write is told by the editor; the dialog closes either way.
    editor_.ok(store_);
    // Written after the settings; the network choice takes effect only at the next start, as
    // networkChoice() is read then.
    backend_.ok(store_);
    // Redraws the values and OK state after writing, before the dialog closes.
    showValues();
    accept();
}

void SettingsDialog::cancelAndClose() {
    editor_.cancel();
    // Re-reading from the store drops any unsaved network choice, and showNetwork redraws that
    // page to match.
    backend_.open(store_);
    showNetwork();
    // Passes true because restoring the settings can bring back different result pages, which the
    // main window must follow.
    afterChange(true);
    reject();
}

}  // namespace qs::app::ui
