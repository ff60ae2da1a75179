// The own logon for a live network as a user sets, shows and clears it from the settings
// dialog's Network page: stored at once in the data folder, the password sealed and never
// shown, failures told and nothing lost.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/LiveLogon.h"
#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "app/ui/OwnLogonDialog.h"
#include "app/ui/SettingsDialog.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::app::SettingsInForce;
using qs::app::UserRegistry;
using qs::app::ui::OwnLogonDialog;
using qs::app::ui::SettingsDialog;
using qs::test::child;

namespace {

// Expected label text while no logon is stored; several tests compare it exactly.
const QString kNone = QStringLiteral("Own logon: none (every computer needs an alternate credential)");
// A distinctive password, so that verifyPasswordNowhere can search for it in label texts, tooltips
// and recorded messages.
const char* const kPassword = "Pa55-word!";

// Each edit is cleared before typing, so a previous case's text never stays behind. Typing through
// keyClicks makes the dialog's own input handling run, such as upper-casing the domain.
void fill(OwnLogonDialog& dialog, const char* domain, const char* user, const char* password) {
    for (const auto& [name, text] :
         {std::pair{"edtDomain", domain}, {"edtUserName", user}, {"edtPassword", password}}) {
        auto* edit = child<QLineEdit>(dialog, name);
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
}

}  // namespace

class OwnLogonDialogTest : public QObject {
    Q_OBJECT

private:
    // Recreated in every init, so each test starts with an empty data folder and registry file.
    std::unique_ptr<QTemporaryDir> dir_;
    std::string dataDir_;
    std::unique_ptr<UserRegistry> store_;
    std::unique_ptr<SettingsInForce> settings_;
    std::unique_ptr<SettingsDialog> dialog_;
    // The scripted presenter records dialog requests instead of showing them, and the scoped
    // presenter installs it for the test. Together they let requests() list every message the code
    // asked for.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scopedPresenter_;

    // Where the stored logon lives in the data folder; tests check whether it exists after Clear.
    std::filesystem::path logonFile() const {
        return std::filesystem::path(dataDir_) / qs::app::kLiveLogonFileName;
    }

    QLabel* label() { return child<QLabel>(*dialog_, "lblOwnLogon"); }
    QPushButton* clearButton() { return child<QPushButton>(*dialog_, "btnClearOwnLogon"); }

    void openNetworkPage() {
        // The Network page is chosen before showing, and waiting for exposure lets later clicks
        // reach a visible window.
        dialog_->prepare(SettingsDialog::NetworkPage);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    // Reads the logon back through LoadLiveLogon so a test compares the stored password itself. On
    // failure it returns a marker holding the problem, so QCOMPARE prints why.
    std::string storedPassword() {
        std::string problem;
        const auto logon = qs::app::LoadLiveLogon(dataDir_, problem);
        if (!logon) return "<none: " + problem + ">";
        return std::string(logon->password.reveal());
    }

    // Clicks "Set Own Logon..." and runs `act` on the dialog it opens.
    void withOwnLogonDialog(std::function<void(OwnLogonDialog&)> act) {
        bool done = false;
        // done is checked after the click, so a dialog that never opened fails the test instead of
        // passing silently.
        qs::test::whenShown<OwnLogonDialog>(act, &done);
        QTest::mouseClick(child<QPushButton>(*dialog_, "btnSetOwnLogon"), Qt::LeftButton);
        QVERIFY(done);
    }

    // No label of either dialog shows the password, nor does any message.
    void verifyPasswordNowhere(QWidget& window, const char* password) {
        // Checks the text and tooltip of every label among the window's children.
        for (const QLabel* l : window.findChildren<QLabel*>()) {
            QVERIFY2(!l->text().contains(QString::fromUtf8(password)), qPrintable(l->objectName()));
            QVERIFY2(!l->toolTip().contains(QString::fromUtf8(password)), qPrintable(l->objectName()));
        }
        // Also checks the message of every request recorded so far.
        for (const qs::zyn::DialogRequest& r : presenter_->requests())
            QVERIFY2(r.message.find(password) == std::string::npos, r.message.c_str());
    }

private slots:
    void initTestCase() {
        // Sealed passwords go to a key file under a temporary configuration folder, never to
        // the user's own keyring or settings.
        static QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // With no session bus address the secret store cannot reach a desktop keyring, and the
        // next line chooses the key file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("QUILLSEND_SECRET_STORE", "keyfile");
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        dataDir_ = dir_->filePath(QStringLiteral("data")).toStdString();
        std::filesystem::create_directories(dataDir_);
        store_ = std::make_unique<UserRegistry>(
            std::filesystem::path(dir_->filePath("UserRegistry.reg").toStdString()));
        settings_ = std::make_unique<SettingsInForce>();
        // Settings are loaded from the registry before the SettingsDialog is built from them.
        settings_->loadAtStart(*store_);
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scopedPresenter_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
        dialog_ = std::make_unique<SettingsDialog>(*settings_, *store_, dataDir_);
    }

    void cleanup() {
        // Teardown runs in reverse order of creation. The dialog goes first, since it was built
        // from the settings, store and data folder released after it. The scoped presenter is
        // reset before the presenter it wraps.
        dialog_.reset();
        scopedPresenter_.reset();
        presenter_.reset();
        settings_.reset();
        store_.reset();
        dir_.reset();
    }

    void okNeedsAllThreeFieldsAndTheDomainIsUpperCasedAsTyped() {
        struct Case {
            const char* domain;
            const char* user;
            const char* password;
            bool ok;
        };
        // OK is enabled only when all three fields are non-empty, and a single space counts as a
        // password.
        const Case cases[] = {
            {"", "", "", false},         {"corp", "", "", false},  {"corp", "jdoe", "", false},
            {"corp", "", "x", false},    {"", "jdoe", "x", false}, {"corp", "jdoe", "x", true},
            {"corp", "jdoe", " ", true},
        };
        OwnLogonDialog dialog(dataDir_, {});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Own Logon"));
        QCOMPARE(child<QLineEdit>(dialog, "edtPassword")->echoMode(), QLineEdit::Password);
        auto* ok = child<QPushButton>(dialog, "btnOK");
        for (const Case& c : cases) {
            fill(dialog, c.domain, c.user, c.password);
            // Names the failing case, for example "corp|jdoe|" for the third row.
            const QByteArray what = QByteArray(c.domain) + "|" + c.user + "|" + c.password;
            QVERIFY2(ok->isEnabled() == c.ok, what);
        }
        // Typing "corp" gives "CORP". Moving the cursor to 2 and typing x gives "COXRP" with the
        // cursor at 3, so upper-casing does not throw the cursor to the end.
        auto* domain = child<QLineEdit>(dialog, "edtDomain");
        domain->clear();
        QTest::keyClicks(domain, QStringLiteral("corp"));
        domain->setCursorPosition(2);
        QTest::keyClicks(domain, QStringLiteral("x"));
        QCOMPARE(domain->text(), QStringLiteral("COXRP"));
        QCOMPARE(domain->cursorPosition(), 3);
    }

    void setShowsTheAccountAndClearRemovesIt() {
        openNetworkPage();
        // With nothing stored, Clear starts disabled and the tooltip says when a change takes
        // effect.
        QCOMPARE(label()->text(), kNone);
        QVERIFY(label()->toolTip().contains(QStringLiteral("next time a live network is opened")));
        QVERIFY(!clearButton()->isEnabled());

        withOwnLogonDialog([](OwnLogonDialog& d) {
            // With no stored logon the dialog opens with an empty domain, and OK closes it.
            QCOMPARE(child<QLineEdit>(d, "edtDomain")->text(), QString());
            fill(d, "corp", "jdoe", kPassword);
            QTest::mouseClick(child<QPushButton>(d, "btnOK"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        });

        // Stored at once, before and without the settings dialog's own OK.
        QCOMPARE(label()->text(), QStringLiteral("Own logon: CORP\\jdoe"));
        // Success records no message request, and the settings dialog is still open.
        QVERIFY(clearButton()->isEnabled());
        QCOMPARE(storedPassword(), std::string(kPassword));
        QVERIFY(presenter_->requests().empty());
        verifyPasswordNowhere(*dialog_, kPassword);
        QVERIFY(dialog_->isVisible());

        // Clear asks no confirmation, so no request is recorded, and it removes the logon file.
        QTest::mouseClick(clearButton(), Qt::LeftButton);
        QCOMPARE(label()->text(), kNone);
        QVERIFY(!clearButton()->isEnabled());
        QVERIFY(!std::filesystem::exists(logonFile()));
        QVERIFY(presenter_->requests().empty());
    }

    void setAgainKeepsTheAccountForANewPasswordAndCancelChangesNothing() {
        std::string problem;
        // Saved with the domain in lower case; the label below shows CORP, so the shown domain is
        // upper-cased.
        QVERIFY2(qs::app::SaveLiveLogon(dataDir_, "corp", "jdoe", "old-pass", problem), problem.c_str());
        // Written elsewhere (the command line) while the dialog was closed: the next opening shows it.
        openNetworkPage();
        QCOMPARE(label()->text(), QStringLiteral("Own logon: CORP\\jdoe"));

        withOwnLogonDialog([](OwnLogonDialog& d) {
            // Reopening fills in the domain and user but never the password, so OK stays disabled
            // until a new one is typed.
            QCOMPARE(child<QLineEdit>(d, "edtDomain")->text(), QStringLiteral("CORP"));
            QCOMPARE(child<QLineEdit>(d, "edtUserName")->text(), QStringLiteral("jdoe"));
            QCOMPARE(child<QLineEdit>(d, "edtPassword")->text(), QString());
            QVERIFY(!child<QPushButton>(d, "btnOK")->isEnabled());
            QTest::keyClicks(child<QLineEdit>(d, "edtPassword"), QStringLiteral("new-pass"));
            QTest::mouseClick(child<QPushButton>(d, "btnOK"), Qt::LeftButton);
        });
        QCOMPARE(storedPassword(), std::string("new-pass"));

        // Cancel and Esc leave the stored logon as it was.
        withOwnLogonDialog([](OwnLogonDialog& d) {
            // Different values are typed, so a logon changed by Cancel would show up in the checks
            // below.
            fill(d, "other", "someone", "typed");
            QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
        });
        withOwnLogonDialog([](OwnLogonDialog& d) {
            fill(d, "other", "someone", "typed");
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        });
        QCOMPARE(label()->text(), QStringLiteral("Own logon: CORP\\jdoe"));
        QCOMPARE(storedPassword(), std::string("new-pass"));
    }

    void aFailedSaveIsToldAndTheDialogKeepsWhatWasTyped() {
        // A data folder that is a file: nothing can be written into it.
        const std::string blocked = (std::filesystem::path(dataDir_) / "not-a-folder").string();
        // Creates a plain file named not-a-folder, which is then given to the dialog as its data
        // folder.
        std::ofstream(blocked) << "x";
        OwnLogonDialog dialog(blocked, {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        fill(dialog, "corp", "jdoe", kPassword);

        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);

        // The dialog stays open with result 0, neither accepted nor rejected, and keeps every
        // field as typed so the user can try again.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(child<QLineEdit>(dialog, "edtDomain")->text(), QStringLiteral("CORP"));
        QCOMPARE(child<QLineEdit>(dialog, "edtUserName")->text(), QStringLiteral("jdoe"));
        QCOMPARE(child<QLineEdit>(dialog, "edtPassword")->text(), QString::fromUtf8(kPassword));
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].caption, std::string("Own Logon"));
        QVERIFY(requests[0].icon == qs::zyn::DialogIcon::Error);
        // The reason comes after a \r line break and names the blocked path.
        QVERIFY2(requests[0].message.find("Failed to store the own logon") == 0, requests[0].message.c_str());
        // The reason, on its own line, names the place that could not be written.
        QVERIFY2(requests[0].message.find(":\rCannot save the own logon: ") != std::string::npos &&
                     requests[0].message.find("not-a-folder") != std::string::npos,
                 requests[0].message.c_str());
        verifyPasswordNowhere(dialog, kPassword);
        // The blocking file is still a regular file, so the failed save did not replace it.
        QVERIFY(std::filesystem::is_regular_file(blocked));
    }

    void anUnreadableLogonIsShownAndAFailedClearIsTold() {
        // A folder where the file belongs can be neither read nor removed as a file.
        std::filesystem::create_directories(logonFile() / "inside");
        openNetworkPage();
        // The label reports the read problem instead of none, and Clear stays enabled so the user
        // can still remove it.
        QVERIFY2(label()->text().startsWith(QStringLiteral("Own logon: cannot be read (")),
                 qPrintable(label()->text()));
        QVERIFY(clearButton()->isEnabled());

        QTest::mouseClick(clearButton(), Qt::LeftButton);

        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].caption, std::string("Own Logon"));
        QVERIFY(requests[0].icon == qs::zyn::DialogIcon::Error);
        QVERIFY2(requests[0].message.find("Failed to remove the own logon:\r") == 0,
                 requests[0].message.c_str());
        // The failed removal leaves the folder and its child untouched, and the label still shows
        // the read problem.
        QVERIFY(std::filesystem::exists(logonFile() / "inside"));
        QVERIFY(label()->text().startsWith(QStringLiteral("Own logon: cannot be read (")));

        // Once the obstacle is gone, Clear works and shows none.
        std::filesystem::remove(logonFile() / "inside");
        // Once the child is gone, Clear removes the empty folder at that path.
        QTest::mouseClick(clearButton(), Qt::LeftButton);
        QCOMPARE(label()->text(), kNone);
        QVERIFY(!std::filesystem::exists(logonFile()));
        // Still the one earlier request, so a successful Clear adds no message.
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
    }

    void tabOrder() {
        OwnLogonDialog own(dataDir_, {});
        // Filling the fields enables OK, because a disabled button is left out of the tab chain.
        fill(own, "corp", "jdoe", "x");
        QCOMPARE(qs::test::tabOrder(own, "edtDomain"),
                 (QStringList{"edtDomain", "edtUserName", "edtPassword", "btnOK", "btnCancel"}));

        std::string problem;
        // A stored logon enables Clear, so btnClearOwnLogon joins the chain.
        QVERIFY(qs::app::SaveLiveLogon(dataDir_, "CORP", "jdoe", "x", problem));
        dialog_->prepare(SettingsDialog::NetworkPage);
        // The radio buttons are one stop, on the chosen network.
        QCOMPARE(qs::test::tabOrder(*dialog_, "rbLiveNetwork"),
                 (QStringList{"rbLiveNetwork", "btnSetOwnLogon", "btnClearOwnLogon", "chkAllowUnsignedSmb",
                              "btnCancel", "pgcSettings"}));
    }
};

QTEST_MAIN(OwnLogonDialogTest)
#include "OwnLogonDialogTest.moc"
