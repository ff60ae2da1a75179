// "Alternate Credentials" and its add/edit dialog: the grid that never shows a password, the
// buttons that follow the list, the dialog's upper-case domain, required fields and duplicate
// refusal, editing that keeps the domain, the questions of Delete Item and Clear All, and what
// OK and Cancel leave in the file.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/Dialogs.h"
#include "zyn/ui/AlternateCredentialsAddDialog.h"
#include "zyn/ui/AlternateCredentialsWindow.h"

using qs::platform::host::SecretStoreOptions;
using qs::platform::host::SecretText;
using qs::platform::host::UserSecrets;
using qs::test::child;
using qs::zyn::AlternateCredentials;
using qs::zyn::DialogButton;
using qs::zyn::DialogOutcome;
using qs::zyn::ui::AlternateCredentialsAddDialog;
using qs::zyn::ui::AlternateCredentialsWindow;
namespace fs = std::filesystem;

namespace {

// Tests the alternate-credentials window and its add/edit dialog over an AlternateCredentials list
// backed by a UserSecrets key file in a fresh temporary folder. init builds the user registry, a
// scripted dialog presenter and the secrets store in order, and cleanup tears them down in
// reverse. Each scoped object installs the object it wraps for the test's length. The scripted
// presenter answers the window's questions from queued outcomes and records each request, so tests
// can check the exact message and caption. The helpers read stored fields and decrypted passwords
// straight from the list, which lets tests compare what is kept with what the grid shows.
constexpr DialogOutcome kYes{DialogButton::Yes, false};
// Yes with its second flag set, which the deletion test treats as turning the question off for
// later deletes.
constexpr DialogOutcome kYesHide{DialogButton::Yes, true};
constexpr DialogOutcome kNo{DialogButton::No, false};

// Reads one model cell as text in any role, so the test can check the display, edit and tooltip
// roles for a leaked password.
QString cell(QAbstractItemView* grid, int row, int column, int role = Qt::DisplayRole) {
    return grid->model()->index(row, column).data(role).toString();
}

}  // namespace

class AlternateCredentialsWindowTest : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> temp_;
    // The temporary folder's path as a filesystem path. The credentials file and key file are
    // placed under it.
    fs::path dir_;
    // The file the window writes on OK: data/ under the temporary folder, with the library's
    // credentials file name.
    std::string acr_;
    std::optional<qs::app::UserRegistry> userStore_;
    std::optional<qs::platform::ScopedUserStore> scopedStore_;
    std::optional<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::optional<qs::zyn::ScopedDialogPresenter> scopedPresenter_;
    std::optional<UserSecrets> secrets_;
    // The list under test. It is rebuilt on every init, so no test sees another's rows.
    std::optional<AlternateCredentials> creds_;

    // Decrypts the stored password for a row. A true result from OpenPassword is taken as failure
    // and gives a marker text instead of throwing.
    std::string password(std::size_t row) {
        SecretText plain;
        if (creds_->OpenPassword(row, plain)) return "<unreadable>";
        return std::string(plain.reveal());
    }
    // Only for text cells. std::get throws bad_variant_access if the cell holds another type.
    std::string field(std::size_t row, std::size_t column) {
        return std::get<std::string>(creds_->table().value(row, column));
    }

    // Fills the open add/edit dialog and presses its OK button.
    static void fillAndOk(AlternateCredentialsAddDialog& dialog, const char* domain, const char* user,
                          const char* pass, const char* description) {
        // A null domain leaves the field as it is, so a test can type it key by key and check the
        // upper-casing first.
        if (domain) child<QLineEdit>(dialog, "edDomain")->setText(QString::fromUtf8(domain));
        child<QLineEdit>(dialog, "edUserName")->setText(QString::fromUtf8(user));
        child<QLineEdit>(dialog, "edPassword")->setText(QString::fromUtf8(pass));
        child<QLineEdit>(dialog, "edDescription")->setText(QString::fromUtf8(description));
        child<QPushButton>(dialog, "btnOK")->click();
    }

private slots:
    void init() {
        temp_.emplace();
        QVERIFY(temp_->isValid());
        dir_ = temp_->path().toStdString();
        fs::create_directories(dir_ / "data");
        // Its data folder is created above, so a save to this path can succeed.
        acr_ = (dir_ / "data" / qs::zyn::kAltCredentialsFileName).string();
        userStore_.emplace(dir_ / "UserRegistry.reg");
        scopedStore_.emplace(*userStore_);
        presenter_.emplace();
        scopedPresenter_.emplace(*presenter_);
        // The key file lives in a config folder under the temporary folder that is not created
        // here.
        secrets_.emplace(SecretStoreOptions{dir_ / "config" / "credentials.key", false});
        creds_.emplace(*secrets_);
    }

    void cleanup() {
        // Torn down in reverse of init, so nothing outlives an object it refers to.
        creds_.reset();
        secrets_.reset();
        scopedPresenter_.reset();
        presenter_.reset();
        scopedStore_.reset();
        userStore_.reset();
        temp_.reset();
    }

    void showsTheProgramsTextsAndTabOrder() {
        AlternateCredentialsWindow window(*creds_, acr_);
        QCOMPARE(window.windowTitle(), QStringLiteral("Alternate Credentials"));
        QCOMPARE(child<QLabel>(window, "lblHeaderTitle")->text(), QStringLiteral("Alternate Credentials"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("Manage program alternate credentials"));
        const std::pair<const char*, const char*> buttons[] = {{"btnAddNew", "Add New"},
                                                               {"btnEditItem", "Edit Item"},
                                                               {"btnDeleteItem", "Delete Item"},
                                                               {"btnClearAll", "Clear All"},
                                                               {"btnOK", "OK"},
                                                               {"btnCancel", "Cancel"}};
        for (const auto& [name, text] : buttons)
            QCOMPARE(child<QPushButton>(window, name)->text(), QString(text));
        const std::pair<const char*, const char*> items[] = {{"mniAddNew", "&Add New"},
                                                             {"mniEditItem", "&Edit Item"},
                                                             {"mniDeleteItem", "&Delete Item"},
                                                             {"mniClearAll", "&Clear All"}};
        for (const auto& [name, text] : items) QCOMPARE(child<QAction>(window, name)->text(), QString(text));
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdAltCredentials");
        const QStringList headers{"Domain/Workgroup", "Username", "Password", "Description"};
        for (int column = 0; column < headers.size(); ++column)
            QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);

        // std::nullopt opens the dialog to add a row, which the &Add caption on OK confirms.
        AlternateCredentialsAddDialog dialog(*creds_, std::nullopt);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add/Edit Alternate Credentials"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderTitle")->text(),
                 QStringLiteral("Add/Edit Alternate Credential"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderText")->text(),
                 QStringLiteral("Add/Edit alternate credential * required fields."));
        const std::pair<const char*, const char*> labels[] = {{"lblDomain", "* Domain/Workgroup"},
                                                              {"lblUserName", "* UserName"},
                                                              {"lblPassword", "* Password"},
                                                              {"lblDescription", "Description"}};
        for (const auto& [name, text] : labels) QCOMPARE(child<QLabel>(dialog, name)->text(), QString(text));
        QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("&Add"));
        QCOMPARE(child<QLineEdit>(dialog, "edPassword")->echoMode(), QLineEdit::Password);
        fillAndOk(dialog, nullptr, "u", "p", "");  // OK stays disabled: no domain
        QCOMPARE(creds_->count(), std::size_t{0});
        // With all three required fields filled, OK becomes enabled and so can take part in the
        // tab walk. A disabled widget would be skipped.
        child<QLineEdit>(dialog, "edDomain")->setText(QStringLiteral("D"));
        QCOMPARE(
            qs::test::tabOrder(dialog, "edDomain"),
            (QStringList{"edDomain", "edUserName", "edPassword", "edDescription", "btnOK", "btnCancel"}));
    }

    void okNeedsTheThreeRequiredFields() {
        AlternateCredentialsAddDialog dialog(*creds_, std::nullopt);
        QPushButton* ok = child<QPushButton>(dialog, "btnOK");
        QVERIFY(!ok->isEnabled());
        struct Case {
            const char* domain;
            const char* user;
            const char* pass;
            bool enabled;
        };
        // Description is not listed: OK depends only on domain, user name and password being
        // non-empty, and each case changes one of them.
        const Case cases[] = {{"D", "u", "p", true},
                              {"", "u", "p", false},
                              {"D", "", "p", false},
                              {"D", "u", "", false},
                              {"", "", "", false}};
        for (const Case& c : cases) {
            child<QLineEdit>(dialog, "edDomain")->setText(c.domain);
            child<QLineEdit>(dialog, "edUserName")->setText(c.user);
            child<QLineEdit>(dialog, "edPassword")->setText(c.pass);
            QCOMPARE(ok->isEnabled(), c.enabled);
        }
    }

    void addingShowsTheRowWithItsPasswordMaskedAndTheButtonsFollow() {
        AlternateCredentialsWindow window(*creds_, acr_);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdAltCredentials");
        // Focus starts in the grid. With no rows, only Add New is on.
        QVERIFY(grid->hasFocus());
        for (const char* name : {"btnEditItem", "btnDeleteItem", "btnClearAll"})
            QVERIFY(!child<QPushButton>(window, name)->isEnabled());
        QVERIFY(!child<QAction>(window, "mniEditItem")->isEnabled());
        QVERIFY(child<QPushButton>(window, "btnAddNew")->isEnabled());

        bool done = false;
        qs::test::whenShown<AlternateCredentialsAddDialog>(
            [](AlternateCredentialsAddDialog& dialog) {
                QLineEdit* domain = child<QLineEdit>(dialog, "edDomain");
                // Typed key by key so the field's upper-casing applies: "work" becomes "WORK",
                // which is the value stored.
                QTest::keyClicks(domain, QStringLiteral("work"));
                QCOMPARE(domain->text(), QStringLiteral("WORK"));
                fillAndOk(dialog, nullptr, "admin", "s3cr3t-Pass", "lab machines");
            },
            &done);
        child<QPushButton>(window, "btnAddNew")->click();
        QVERIFY(done);

        QCOMPARE(creds_->count(), std::size_t{1});
        QCOMPARE(field(0, 0), std::string("WORK"));
        QCOMPARE(password(0), std::string("s3cr3t-Pass"));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(grid, 0, 0), QStringLiteral("WORK"));
        QCOMPARE(cell(grid, 0, 1), QStringLiteral("admin"));
        QCOMPARE(cell(grid, 0, 3), QStringLiteral("lab machines"));
        // Neither the password, its stored form nor its length reaches the grid.
        QCOMPARE(cell(grid, 0, 2), QStringLiteral("********"));
        for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole})
            for (int column = 0; column < 4; ++column) {
                QVERIFY(!cell(grid, 0, column, role).contains(QStringLiteral("s3cr3t")));
                // field(0, 2) is the password cell as the list stores it. No role may show that
                // stored form either.
                QVERIFY(!cell(grid, 0, column, role).contains(QString::fromStdString(field(0, 2))));
            }
        for (const char* name : {"btnEditItem", "btnDeleteItem", "btnClearAll"})
            QVERIFY(child<QPushButton>(window, name)->isEnabled());
        QVERIFY(child<QAction>(window, "mniClearAll")->isEnabled());
        // The new row becomes the current one, which is why Edit and Delete turn on.
        QCOMPARE(window.currentRow(), std::optional<std::size_t>(0));
    }

    void anExistingDomainIsRefusedAndTheDialogKeepsWhatWasTyped() {
        QCOMPARE(creds_->Add("WORK", "admin", "first", "").result, qs::zyn::AltCredentialResult::Ok);
        AlternateCredentialsAddDialog dialog(*creds_, std::nullopt);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* domain = child<QLineEdit>(dialog, "edDomain");
        domain->setFocus();
        // Typed in lower case, this becomes WORK and clashes with the row added above.
        QTest::keyClicks(domain, QStringLiteral("work"));
        fillAndOk(dialog, nullptr, "other", "second", "x");

        QVERIFY(dialog.isVisible());
        // A refused add leaves the dialog open with no result set. The old row's password stays
        // "first".
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(creds_->count(), std::size_t{1});
        QCOMPARE(password(0), std::string("first"));
        QCOMPARE(domain->text(), QStringLiteral("WORK"));
        QCOMPARE(child<QLineEdit>(dialog, "edUserName")->text(), QStringLiteral("other"));
        QVERIFY(domain->hasFocus());
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        // The presenter saw exactly one request, and its message ends in a carriage return.
        QCOMPARE(requests[0].message, std::string("Domain/Workgroup already exist!\r"));
        QCOMPARE(requests[0].caption, std::string("Domain Or Workgroup already Exist"));
    }

    void editingKeepsTheDomainAndChangesTheRest() {
        QCOMPARE(creds_->Add("CORP", "deploy", "old-pass", "old").result, qs::zyn::AltCredentialResult::Ok);
        QCOMPARE(creds_->Add("WORK", "admin", "work-pass", "").result, qs::zyn::AltCredentialResult::Ok);
        AlternateCredentialsWindow window(*creds_, acr_);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractItemView* grid = child<QAbstractItemView>(window, "grdAltCredentials");
        // The middle of row 0's user cell is the point both clicks hit, and row 0 is CORP.
        const QRect first = grid->visualRect(grid->model()->index(0, 1));

        bool done = false;
        qs::test::whenShown<AlternateCredentialsAddDialog>(
            [](AlternateCredentialsAddDialog& dialog) {
                QLineEdit* domain = child<QLineEdit>(dialog, "edDomain");
                QCOMPARE(domain->text(), QStringLiteral("CORP"));
                // When editing, the domain field and its label are disabled, so the domain cannot
                // change. The password field is filled with the decrypted password.
                QVERIFY(!domain->isEnabled());
                QVERIFY(!child<QLabel>(dialog, "lblDomain")->isEnabled());
                QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("&Edit"));
                QCOMPARE(child<QLineEdit>(dialog, "edPassword")->text(), QStringLiteral("old-pass"));
                // The user name is stored as typed; unlike the domain, it is not upper-cased.
                fillAndOk(dialog, nullptr, "corp\\deploy2", "new-pass", "changed");
            },
            &done);
        // A double-click is the second press of a click on the same row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(done);

        QCOMPARE(creds_->count(), std::size_t{2});
        QCOMPARE(field(0, 0), std::string("CORP"));
        QCOMPARE(field(0, 1), std::string("corp\\deploy2"));
        QCOMPARE(password(0), std::string("new-pass"));
        QCOMPARE(field(0, 3), std::string("changed"));
        // Editing row 0 leaves row 1's password untouched.
        QCOMPARE(password(1), std::string("work-pass"));
        QCOMPARE(cell(grid, 0, 1), QStringLiteral("corp\\deploy2"));
    }

    void onlyTheDescriptionCanBeEditedInTheGrid() {
        QCOMPARE(creds_->Add("WORK", "admin", "pass", "before").result, qs::zyn::AltCredentialResult::Ok);
        AlternateCredentialsWindow window(*creds_, acr_);
        QAbstractItemModel* model = child<QAbstractItemView>(window, "grdAltCredentials")->model();
        for (int column = 0; column < 3; ++column) {
            QVERIFY(!(model->flags(model->index(0, column)) & Qt::ItemIsEditable));
            // The first three columns refuse setData, so the domain, user name and password cannot
            // be changed from the grid.
            QVERIFY(!model->setData(model->index(0, column), QStringLiteral("X"), Qt::EditRole));
        }
        QVERIFY(model->setData(model->index(0, 3), QStringLiteral("after"), Qt::EditRole));
        QCOMPARE(field(0, 3), std::string("after"));
        // A text the field cannot keep whole is refused instead of cut.
        QVERIFY(!model->setData(model->index(0, 3), QString(256, QLatin1Char('d')), Qt::EditRole));
        // The refused text leaves the earlier description in place.
        QCOMPARE(field(0, 3), std::string("after"));
        QCOMPARE(field(0, 0), std::string("WORK"));
        QCOMPARE(password(0), std::string("pass"));
    }

    void deleteAndClearChangeTheListOnlyOnYes() {
        struct Case {
            const char* command;  // a button, or "Del" for the key in the grid
            std::vector<DialogOutcome> answers;
            std::size_t left;
            const char* question;
        };
        // Each case sets a command and the presenter's queued answers, then checks how many rows
        // are left and which question was asked.
        const Case cases[] = {
            {"btnDeleteItem", {kYes}, 1, "Do you want to delete selected item?\r"},
            {"Del", {kYes}, 1, "Do you want to delete selected item?\r"},
            {"btnDeleteItem", {kNo}, 2, "Do you want to delete selected item?\r"},
            {"btnClearAll", {kYes}, 0, "Do you want to clear all items?\r"},
            {"btnClearAll", {kNo}, 2, "Do you want to clear all items?\r"},
        };
        for (const Case& c : cases) {
            // The list is rebuilt for every case with WORK at row 0 and CORP at row 1.
            creds_->Clear();
            QCOMPARE(creds_->Add("WORK", "admin", "a", "").result, qs::zyn::AltCredentialResult::Ok);
            QCOMPARE(creds_->Add("CORP", "deploy", "b", "").result, qs::zyn::AltCredentialResult::Ok);
            // A new presenter takes this case's answers. The scoped one is reset and built again
            // so that it refers to the new presenter.
            presenter_.emplace(c.answers);
            scopedPresenter_.reset();
            scopedPresenter_.emplace(*presenter_);
            AlternateCredentialsWindow window(*creds_, acr_);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QAbstractItemView* grid = child<QAbstractItemView>(window, "grdAltCredentials");
            // CORP is made current, so a single delete must leave WORK.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            if (std::string(c.command) == "Del")
                QTest::keyClick(grid, Qt::Key_Delete);
            else
                child<QPushButton>(window, c.command)->click();
            QCOMPARE(creds_->count(), c.left);
            QCOMPARE(grid->model()->rowCount(), static_cast<int>(c.left));
            const auto requests = presenter_->requests();
            QCOMPARE(requests.size(), std::size_t{1});
            QCOMPARE(requests[0].message, std::string(c.question));
            if (c.left == 1) QCOMPARE(field(0, 0), std::string("WORK"));  // the current row went
            // Clear All follows the row count: it is on while any row is left.
            QCOMPARE(child<QPushButton>(window, "btnClearAll")->isEnabled(), c.left > 0);
        }
    }

    void deletingTheLastRowDisablesTheCommandsAndASwitchedOffQuestionDeletesNothing() {
        QCOMPARE(creds_->Add("WORK", "admin", "a", "").result, qs::zyn::AltCredentialResult::Ok);
        QCOMPARE(creds_->Add("CORP", "deploy", "b", "").result, qs::zyn::AltCredentialResult::Ok);
        presenter_->push(kYesHide);  // deletes, and switches the question off
        AlternateCredentialsWindow window(*creds_, acr_);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // No row is chosen here, so the delete acts on the current row.
        child<QPushButton>(window, "btnDeleteItem")->click();
        QCOMPARE(creds_->count(), std::size_t{1});
        // The earlier answer turned the question off. With no question asked, the delete does
        // nothing.
        child<QPushButton>(window, "btnDeleteItem")->click();  // not asked any more: nothing goes
        QCOMPARE(creds_->count(), std::size_t{1});

        // Resetting the dialog state turns the question back on, so the next delete asks, takes
        // kYes and empties the list.
        qs::zyn::ResetDialogsState();
        presenter_->push(kYes);
        child<QPushButton>(window, "btnDeleteItem")->click();
        QCOMPARE(creds_->count(), std::size_t{0});
        // With the last row gone, every command that needs a row is off in both the buttons and
        // the menu. Add New stays on.
        for (const char* name : {"btnEditItem", "btnDeleteItem", "btnClearAll"})
            QVERIFY(!child<QPushButton>(window, name)->isEnabled());
        for (const char* name : {"mniEditItem", "mniDeleteItem", "mniClearAll"})
            QVERIFY(!child<QAction>(window, name)->isEnabled());
        QVERIFY(child<QPushButton>(window, "btnAddNew")->isEnabled());
    }

    void okWritesTheFileAndCancelKeepsChangesOnlyInMemory() {
        QCOMPARE(creds_->Add("WORK", "admin", "kept-pass", "").result, qs::zyn::AltCredentialResult::Ok);
        {
            AlternateCredentialsWindow window(*creds_, acr_);
            window.show();
            child<QPushButton>(window, "btnOK")->click();
            // OK saves the list to the file before accepting.
            QCOMPARE(window.result(), int(QDialog::Accepted));
        }
        QVERIFY(fs::exists(acr_));
        // This row is added after the save, and the window opened next is cancelled with Esc.
        QCOMPARE(creds_->Add("CORP", "deploy", "cancelled", "").result, qs::zyn::AltCredentialResult::Ok);
        {
            AlternateCredentialsWindow window(*creds_, acr_);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTest::keyClick(&window, Qt::Key_Escape);
            QVERIFY(!window.isVisible());
            QCOMPARE(window.result(), int(QDialog::Rejected));
        }
        // Cancel does not undo the row in memory. The lookup is by domain and ignores case: "corp"
        // finds CORP.
        QVERIFY(creds_->FindCredential("corp").has_value());  // the next connection uses it

        // A second list on the same secrets store reads the file. It has only the row saved by OK,
        // and the password decrypts with the same key.
        AlternateCredentials restarted(*secrets_);
        QVERIFY(restarted.Load(acr_));
        QCOMPARE(restarted.count(), std::size_t{1});
        const auto found = restarted.FindCredential("work");
        QVERIFY(found.has_value());
        QCOMPARE(std::string(found->password.reveal()), std::string("kept-pass"));
        QVERIFY(!restarted.FindCredential("CORP").has_value());
    }

    void aFailedSaveIsToldAndTheListStays() {
        QCOMPARE(creds_->Add("WORK", "admin", "pass", "").result, qs::zyn::AltCredentialResult::Ok);
        const std::string unwritable =
            (dir_ / "no-such-folder" / "sub" / "AlternateCredentials.acr").string();
        AlternateCredentialsWindow window(*creds_, unwritable);
        window.show();
        child<QPushButton>(window, "btnOK")->click();
        QVERIFY(!fs::exists(unwritable));
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].caption, std::string("Failed Save Alt-Credential Data"));
        // The failure message names the path that could not be written, and the row stays in
        // memory.
        QVERIFY(requests[0].message.find(unwritable) != std::string::npos);
        QCOMPARE(creds_->count(), std::size_t{1});
    }
};

QTEST_MAIN(AlternateCredentialsWindowTest)
#include "AlternateCredentialsWindowTest.moc"
