// "Live Update" as a user drives it: the fields with their defaults, OK writing the values to the
// user's store (the password sealed) and handing them to the updater, Cancel putting back,
// "Default" writing nothing, Esc keeping the changes unwritten and unapplied.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/LiveUpdateSettings.h"
#include "app/UserRegistry.h"
#include "app/ui/LiveUpdateSettingsDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::app::LiveUpdateFields;
using qs::app::LiveUpdateSettingsInForce;
using qs::app::readLiveUpdateSettings;
using qs::app::UserRegistry;
using qs::app::ui::LiveUpdateSettingsDialog;
using qs::platform::host::ProxyMode;
using qs::platform::host::SecretStoreOptions;
using qs::platform::host::UserSecrets;
using qs::test::child;

namespace {

// The fields in the order of the dialog, with their captions and defaults.
struct Field {
    // Object name of the line edit.
    const char* edit;
    // Object name of the label beside it.
    const char* label;
    const char* caption;
    const char* defaultText;
};
// The same table drives the check of defaults on first show and the check after Default.
const Field kTextFields[] = {
    {"edtHttpUsername", "lblHttpUsername", "HTTP Username", ""},
    {"edtHttpPassword", "lblHttpPassword", "HTTP Password", ""},
    {"edtProxyByPass", "lblProxyByPass", "Proxy By Pass", "127.0.0.1;"},
    {"edtProxyPort", "lblProxyPort", "Proxy Port", "8080"},
    {"edtProxyServer", "lblProxyServer", "Proxy Server", ""},
    {"edtUpdateAddress", "lblUpdateAddress", "Update Address", ""},
};

}  // namespace

class LiveUpdateSettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // A fresh temporary folder per test holds the store file and the credentials key. Resetting it
    // deletes both.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UserRegistry> store_;
    std::unique_ptr<UserSecrets> secrets_;
    std::unique_ptr<LiveUpdateSettingsInForce> settings_;
    std::unique_ptr<LiveUpdateSettingsDialog> dialog_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scopedPresenter_;

    std::filesystem::path storeFile() const {
        return std::filesystem::path(dir_->filePath("UserRegistry.reg").toStdString());
    }
    // The store file as text: UTF-16LE with a BOM, like regedit's, whose ASCII is every even byte.
    std::string storeText() const {
        // Worked example: bytes FF FE 5B 00 48 00 (BOM, '[' , 'H') give "[H". Starting at 2 skips
        // the BOM. Taking every even byte keeps the low byte of each UTF-16 unit.
        std::ifstream in(storeFile(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string utf16 = bytes.str();
        std::string text;
        for (std::size_t i = 2; i < utf16.size(); i += 2) text += utf16[i];
        return text;
    }
    // What a program started now would read.
    LiveUpdateFields stored() const {
        // A new UserRegistry on the same file reads what is on disk, not what the in-memory store_
        // holds.
        UserRegistry restarted(storeFile());
        return readLiveUpdateSettings(restarted, *secrets_).fields;
    }

    void start() {
        // Settings are loaded from store_ before the dialog is built on them. Tests that seed the
        // store do so before calling start().
        settings_ = std::make_unique<LiveUpdateSettingsInForce>(*store_, *secrets_);
        settings_->loadAtStart();
        dialog_ = std::make_unique<LiveUpdateSettingsDialog>(*settings_);
    }
    void openShown() {
        // prepare() is called before every show, so each opening goes through the same path as a
        // fresh one.
        dialog_->prepare();
        dialog_->show();
        // Waiting for exposure lets the key and mouse events that follow reach the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(*dialog_, name); }
    QComboBox* accessType() { return child<QComboBox>(*dialog_, "cbxProxyAccessType"); }
    void retype(const char* name, const QString& text) {
        // Focus, select all, Delete, then typing all go through key events. That way the field's
        // input rules apply, and an empty text just clears the field.
        QLineEdit* field = edit(name);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(*dialog_, button), Qt::LeftButton);
    }

    // Fills every field as a user would.
    void fillEveryField() {
        retype("edtHttpUsername", QStringLiteral("updates"));
        retype("edtHttpPassword", QStringLiteral("Pa55-word"));
        // Index 2 is atUseProxy, so the proxy fields take effect on OK.
        accessType()->setCurrentIndex(2);
        retype("edtProxyByPass", QStringLiteral("127.0.0.1;*.corp.example"));
        retype("edtProxyPort", QStringLiteral("3128"));
        retype("edtProxyServer", QStringLiteral("proxy.corp.example"));
        retype("edtUpdateAddress", QStringLiteral("https://updates.example/quillsend.json"));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        // Without a usable temporary folder nothing else in the test can work.
        QVERIFY(dir_->isValid());
        store_ = std::make_unique<UserRegistry>(storeFile());
        secrets_ = std::make_unique<UserSecrets>(
            SecretStoreOptions{.keyFile = dir_->filePath("config/credentials.key").toStdString()});
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scopedPresenter_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    void cleanup() {
        // The dialog is dropped before the settings it refers to, and the settings before the
        // store and secrets they use.
        dialog_.reset();
        settings_.reset();
        scopedPresenter_.reset();
        presenter_.reset();
        secrets_.reset();
        store_.reset();
        dir_.reset();
    }

    void showsItsCaptionsAndTheDefaultsWhenNothingIsStored() {
        start();
        openShown();
        QCOMPARE(dialog_->objectName(), QStringLiteral("MachineLiveUpdateSettings"));
        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Live Update"));
        QCOMPARE(child<QLabel>(*dialog_, "lblHeaderTitle")->text(), QStringLiteral("Live update - settings"));
        QCOMPARE(child<QLabel>(*dialog_, "lblHeaderText")->text(),
                 QStringLiteral("Assign your live update settings."));
        QCOMPARE(child<QLabel>(*dialog_, "lblTitle")->text(), QStringLiteral("Live Update - Settings"));
        for (const Field& f : kTextFields) {
            QCOMPARE(child<QLabel>(*dialog_, f.label)->text(), QString::fromUtf8(f.caption));
            QVERIFY2(edit(f.edit)->text() == QString::fromUtf8(f.defaultText), f.edit);
        }
        QCOMPARE(child<QLabel>(*dialog_, "lblProxyAccessType")->text(), QStringLiteral("Proxy Access Type"));
        QCOMPARE(accessType()->count(), 3);
        QCOMPARE(accessType()->itemText(0), QStringLiteral("atPreconfig"));
        QCOMPARE(accessType()->itemText(1), QStringLiteral("atDirect"));
        QCOMPARE(accessType()->itemText(2), QStringLiteral("atUseProxy"));
        QCOMPARE(accessType()->currentIndex(), 0);
        QCOMPARE(child<QPushButton>(*dialog_, "btnOk")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>(*dialog_, "btnCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(child<QPushButton>(*dialog_, "btnDefault")->text(), QStringLiteral("Default"));
        // The password is never shown.
        QCOMPARE(edit("edtHttpPassword")->echoMode(), QLineEdit::Password);

        // The updater was given the defaults at start, and nothing was written.
        QCOMPARE(settings_->connection().proxy.mode, ProxyMode::System);
        QCOMPARE(settings_->connection().proxy.port, 8080);
        QCOMPARE(settings_->connection().proxy.bypass, std::vector<std::string>{"127.0.0.1"});
        // Loading and showing the defaults must not create the store file or raise any message.
        QVERIFY(!std::filesystem::exists(storeFile()));
        QVERIFY(presenter_->requests().empty());
    }

    void okWritesTheValuesWithThePasswordSealedAndAppliesThem() {
        start();
        openShown();
        fillEveryField();
        // OK hides the dialog with an Accepted result.
        click("btnOk");
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));

        const LiveUpdateFields read = stored();
        QCOMPARE(read.httpUsername, std::string("updates"));
        QCOMPARE(read.httpPassword.reveal(), std::string_view("Pa55-word"));
        QCOMPARE(read.proxyAccessType, std::string("atUseProxy"));
        QCOMPARE(read.proxyByPass, std::string("127.0.0.1;*.corp.example"));
        QCOMPARE(read.proxyPort, std::string("3128"));
        QCOMPARE(read.proxyServer, std::string("proxy.corp.example"));
        QCOMPARE(read.updateAddress, std::string("https://updates.example/quillsend.json"));
        // The raw file must contain the settings key. The password must not appear in plain text,
        // only as a "sealed:v2:" value under HttpPassword.
        const std::string text = storeText();
        QVERIFY(text.find("[HKEY_CURRENT_USER\\Software\\Brakmoor\\LiveUpdateSettings]") !=
                std::string::npos);
        QVERIFY(text.find("Pa55-word") == std::string::npos);
        QVERIFY(text.find("\"HttpPassword\"=\"sealed:v2:") != std::string::npos);

        // OK also hands the values to the updater: atUseProxy becomes ProxyMode::Proxy and the
        // port text "3128" becomes the number 3128.
        const auto& connection = settings_->connection();
        QCOMPARE(connection.proxy.mode, ProxyMode::Proxy);
        QCOMPARE(connection.proxy.port, 3128);
        QCOMPARE(connection.proxy.server, std::string("proxy.corp.example"));
        QCOMPARE(connection.userName, std::string("updates"));
        QCOMPARE(connection.password.reveal(), std::string_view("Pa55-word"));
        QCOMPARE(connection.address, std::string("https://updates.example/quillsend.json"));

        // A later start reads them back into the fields.
        dialog_.reset();
        // The dialog is dropped first because start() replaces the settings it refers to. The
        // store is reopened from the file, as a later program start would do.
        store_ = std::make_unique<UserRegistry>(storeFile());
        start();
        openShown();
        QCOMPARE(edit("edtHttpPassword")->text(), QStringLiteral("Pa55-word"));
        QCOMPARE(accessType()->currentIndex(), 2);
        QCOMPARE(edit("edtProxyServer")->text(), QStringLiteral("proxy.corp.example"));
    }

    void defaultThenCancelLeavesTheStoreAndTheUpdaterAsTheyWere() {
        start();
        openShown();
        fillEveryField();
        click("btnOk");
        // This snapshot is what OK wrote. The store must still match it after Default and after
        // Cancel.
        const std::string before = storeText();

        openShown();
        // Default resets the fields to the table's defaults and the first access type, but keeps
        // the dialog open and writes nothing.
        click("btnDefault");
        QVERIFY(dialog_->isVisible());
        for (const Field& f : kTextFields)
            QVERIFY2(edit(f.edit)->text() == QString::fromUtf8(f.defaultText), f.edit);
        QCOMPARE(accessType()->currentIndex(), 0);
        QCOMPARE(storeText(), before);  // nothing is written until OK

        // Cancel hides the dialog and leaves both the file and the updater's proxy settings at
        // what OK set.
        click("btnCancel");
        QVERIFY(!dialog_->isVisible());
        QCOMPARE(storeText(), before);
        QCOMPARE(settings_->connection().proxy.mode, ProxyMode::Proxy);
        QCOMPARE(settings_->connection().proxy.port, 3128);
        // Cancel put the fields back.
        openShown();
        // The next opening shows the stored values again, not the defaults from Default.
        QCOMPARE(edit("edtProxyPort")->text(), QStringLiteral("3128"));
        QCOMPARE(edit("edtHttpUsername")->text(), QStringLiteral("updates"));
    }

    void escapeKeepsTheChangedFieldsUnwrittenAndUnapplied() {
        start();
        openShown();
        retype("edtProxyPort", QStringLiteral("9090"));
        accessType()->setCurrentIndex(1);
        // Esc hides the dialog without writing the store file or changing the updater's port and
        // mode.
        QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        QVERIFY(!dialog_->isVisible());
        QVERIFY(!std::filesystem::exists(storeFile()));
        QCOMPARE(settings_->connection().proxy.port, 8080);
        QCOMPARE(settings_->connection().proxy.mode, ProxyMode::System);

        // The fields kept the change: the next opening shows it, and OK then writes and applies it.
        openShown();
        // The edits typed before Esc are still in the fields. Pressing OK now stores 9090 and
        // applies Direct mode.
        QCOMPARE(edit("edtProxyPort")->text(), QStringLiteral("9090"));
        QCOMPARE(accessType()->currentIndex(), 1);
        click("btnOk");
        QCOMPARE(stored().proxyPort, std::string("9090"));
        QCOMPARE(settings_->connection().proxy.port, 9090);
        QCOMPARE(settings_->connection().proxy.mode, ProxyMode::Direct);
    }

    void emptyPortIsStoredEmptyAndGivesTheUpdater8080() {
        start();
        openShown();
        retype("edtProxyPort", QStringLiteral("3128"));
        click("btnOk");
        QCOMPARE(settings_->connection().proxy.port, 3128);

        openShown();
        // After clearing the field, "x1" is typed; the 'x' is refused and only "1" stays.
        retype("edtProxyPort", QString());
        QTest::keyClicks(edit("edtProxyPort"), QStringLiteral("x1"));  // only digits can be typed
        QCOMPARE(edit("edtProxyPort")->text(), QStringLiteral("1"));
        retype("edtProxyPort", QString());
        click("btnOk");
        // An empty port is stored as empty text, while the updater falls back to 8080.
        QCOMPARE(stored().proxyPort, std::string());
        QCOMPARE(settings_->connection().proxy.port, 8080);
    }

    void storedAccessTypeSelectsItsEntryOrTheFirst() {
        const struct {
            const char* stored;
            int index;
        } cases[] = {{"atDirect", 1}, {"atUseProxy", 2}, {"atPreconfig", 0}, {"direct", 0}, {"", 0}};
        for (const auto& c : cases) {
            LiveUpdateFields fields;
            fields.proxyAccessType = c.stored;
            // Each case is written through the settings writer. Then settings and dialog are
            // rebuilt so the stored value is read at start.
            QVERIFY(qs::app::writeLiveUpdateSettings(*store_, *secrets_, fields).ok);
            start();
            openShown();
            QVERIFY2(accessType()->currentIndex() == c.index, c.stored);
            // The dialog is dropped each round because the next start() replaces the settings it
            // refers to.
            dialog_.reset();
        }
    }

    void valueThatCannotBeReadIsToldAndTheRestKeepsTheDefaults() {
        // createKey returns 0 on success and fills key with the opened handle.
        qs::platform::HKey key = 0;
        QCOMPARE(store_->createKey(qs::platform::kHkeyCurrentUser, qs::app::kLiveUpdateKey,
                                   qs::platform::kKeyAllAccess, nullptr, key),
                 0u);
        const std::string user = "updates";
        // HttpUsername is stored as a string value with its terminating NUL byte, so it reads back
        // as "updates".
        qs::platform::RegValue name{qs::platform::kRegSz, {user.begin(), user.end()}};
        name.data.push_back(0);
        QCOMPARE(store_->setValue(key, "HttpUsername", name), 0u);
        // ProxyByPass is written as a four-byte DWORD, a type the text setting cannot be read
        // from.
        QCOMPARE(store_->setValue(key, "ProxyByPass",
                                  qs::platform::RegValue{qs::platform::kRegDword, {1, 0, 0, 0}}),
                 0u);
        store_->closeKey(key);

        start();
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t(1));
        QCOMPARE(requests[0].message,
                 std::string("Unable to read settings from Registry\r"
                             "HKEY_CURRENT_USER\\Software\\Brakmoor\\LiveUpdateSettings\r"));
        QCOMPARE(requests[0].caption, std::string("Unable To Read Settings From Registry"));
        QVERIFY(requests[0].remember);
        QCOMPARE(requests[0].icon, qs::zyn::DialogIcon::Error);
        openShown();
        QCOMPARE(edit("edtHttpUsername")->text(), QStringLiteral("updates"));
        QCOMPARE(edit("edtProxyByPass")->text(), QStringLiteral("127.0.0.1;"));
    }
};

QTEST_MAIN(LiveUpdateSettingsDialogTest)
#include "LiveUpdateSettingsDialogTest.moc"
