/*
 * Tests the alternate-credentials list end to end: each test gets a fresh directory with its own
 * user store, scripted dialog presenter and key file path, then adds or plants rows, saves them
 * through AlternateCredentials and either inspects the raw file bytes or loads them into a new
 * instance. The fixture's helpers also write files by hand: rows in the Base64 form, rows sealed
 * in the older form under a fixed key, or saved rows edited directly through MemTable. The
 * expectations cover the file layout and permissions, resealing of older rows at the next save,
 * the binding of a sealed password to its row and file, input rules, dialog texts, failing files
 * and stores, and lookups from several threads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "support/TestDirectory.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

using namespace qs::zyn;
using qs::platform::host::SecretStoreOptions;
using qs::platform::host::SecretText;
using qs::platform::host::UserSecrets;
namespace fs = std::filesystem;

namespace {

// Scripted presenter answers, consumed in push order; the second member set in kYesHide asks to
// switch the question off, which DialogMessagesAndQuestions relies on.
constexpr DialogOutcome kYes{DialogButton::Yes, false};
constexpr DialogOutcome kYesHide{DialogButton::Yes, true};
constexpr DialogOutcome kNo{DialogButton::No, false};

// Reads the whole file as raw bytes so a test can search for text that must or must not appear; a
// missing file gives an empty string.
std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Passwords as the previous version sealed them ("sealed:v1:", bound to nothing) under the
// key of writeFixtureKey().
constexpr const char* kOlderSealedRows[][2] = {
    {"older-sealed-pw",
     "sealed:v1:k:HQ6Tx2GT7mRuEmhsjQbRQ8nLb5egatrNuEKQSobfQURQuviLVBGFO8ABsRaJvDt6xDvpYDOA4FP4sTLdvGYA"},
    {"second-older-pw",
     "sealed:v1:k:HQ6Tx2GT7mT4cJedY4MqJbAKH5EoMByta/aGA6MKii9KeKGe2XTmFWWx5G7d+YxFDiq0XD6/izjN/ruzUt8Z"},
};

class AlternateCredentialsTest : public ::testing::Test {
protected:
    // Builds everything under a fresh directory: the data folder holding the credentials file
    // (acr_), a user store file, and a UserSecrets whose key file lies under config. The key file
    // itself is not written here; OlderBase64PasswordsAreReadAndSealedWhenNextSaved expects it to
    // stay absent after a load alone.
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-altcred");
        acr_ = (dir_ / "data" / kAltCredentialsFileName).string();
        fs::create_directories(dir_ / "data");
        userStore_.emplace(dir_ / "UserRegistry.reg");
        // The scoped store refers to the store built on the line before, so the two must be
        // created in this order.
        scopedStore_.emplace(*userStore_);
        scopedPresenter_.emplace(presenter_);
        secrets_.emplace(SecretStoreOptions{keyFile(), false});
    }
    // The scopes are released first, the reverse of SetUp, so the store and presenter are
    // uninstalled before the directory holding the store's file is removed.
    void TearDown() override {
        scopedPresenter_.reset();
        scopedStore_.reset();
        fs::remove_all(dir_);
    }

    fs::path keyFile() const { return dir_ / "config" / "Quillsend" / "credentials.key"; }

    // The key file of kOlderSealedRows: the bytes 0, 1, ..., 31.
    void writeFixtureKey() {
        fs::create_directories(keyFile().parent_path());
        std::string key;
        // c runs from 0 to 31, so the key is exactly 32 bytes, matching the fixture comment.
        for (char c = 0; c < 32; ++c) key += c;
        std::ofstream(keyFile(), std::ios::binary) << key;
        // replace clears every bit the stream's creation left, leaving owner read and write only.
        fs::permissions(keyFile(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }

    // Changes the stored rows of a file the way someone who can write it but cannot read the
    // key could: the program itself never writes such rows.
    void editFile(const std::function<void(MemTable&)>& change) {
        // Loads the saved file into a bare MemTable with the same fields, applies the change and
        // writes it back in the binary format without going through AlternateCredentials, so
        // nothing is opened or resealed; Load and Save results are not checked.
        MemTable table("tbAltCredentials");
        table.setFields(AltCredentialFields());
        LoadTableFromFile(table, acr_, TableFileFormat::Binary);
        change(table);
        SaveTableToFile(table, acr_, TableFileFormat::Binary);
    }
    static std::string stored(const MemTable& table, std::size_t row) {
        // Column 2 is Password (the field order is checked in
        // SavedFileKeepsTheFormatAndNoReadablePassword); the value is the stored text, sealed or
        // Base64, not the clear password.
        return std::get<std::string>(table.value(row, 2));
    }

    // A file as an older version wrote it: passwords in Base64.
    void writeOlderFile(const std::vector<std::array<std::string, 4>>& rows) {
        MemTable table("tbAltCredentials");
        auto fields = AltCredentialFields();
        // The Password field is widened to 150 so long Base64 text fits: an 80-character password
        // encodes to 108 characters, split 76 + CRLF + 32, so 110 in all.
        fields[2].size = 150;
        table.setFields(fields);
        // Row order is Domain, UserName, Password, Description; only the password is encoded.
        for (const auto& r : rows) table.appendRecord({r[0], r[1], EncodeBase64Password(r[2]), r[3]});
        SaveTableToFile(table, acr_, TableFileFormat::Binary);
    }

    fs::path dir_;
    std::string acr_;
    // Held in optionals because each needs dir_, which exists only once SetUp has run.
    std::optional<qs::app::UserRegistry> userStore_;
    std::optional<qs::platform::ScopedUserStore> scopedStore_;
    ScriptedDialogPresenter presenter_;
    std::optional<ScopedDialogPresenter> scopedPresenter_;
    std::optional<UserSecrets> secrets_;
};

}  // namespace

// Each saved password may appear only sealed: neither its clear text nor its Base64 may occur in
// the bytes, while the "sealed:v2:k:" prefix must; the domain is stored upper-cased.
TEST_F(AlternateCredentialsTest, SavedFileKeepsTheFormatAndNoReadablePassword) {
    const std::string password = "Tr0ub4dor&3-horse";
    {
        AlternateCredentials creds(*secrets_);
        ASSERT_EQ(creds.Add("workgroup", "admin", password, "lab machines").result, AltCredentialResult::Ok);
        ASSERT_EQ(creds.Add("CORP", "corp\\deploy", "second-secret", "").result, AltCredentialResult::Ok);
        ASSERT_TRUE(creds.Save(acr_)) << LastErrorText();
    }
    const std::string bytes = fileBytes(acr_);
    ASSERT_TRUE(LooksLikeBinaryTable(bytes));
    const TableDefinitions defs = ReadTableBinaryDefinitions(bytes);
    ASSERT_EQ(defs.fields.size(), 4u);
    EXPECT_EQ(defs.fields[0].name, "Domain");
    EXPECT_EQ(defs.fields[1].name, "UserName");
    EXPECT_EQ(defs.fields[2].name, "Password");
    EXPECT_EQ(defs.fields[3].name, "Description");
    for (const std::string& hidden : {password, EncodeBase64Password(password), std::string("second-secret"),
                                      EncodeBase64Password("second-secret")}) {
        EXPECT_EQ(bytes.find(hidden), std::string::npos) << hidden;
    }
    EXPECT_NE(bytes.find("sealed:v2:k:"), std::string::npos);
    EXPECT_NE(bytes.find("WORKGROUP"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(acr_.c_str(), &st), 0);
    // 0777 masks the permission bits; 0600 means read and write for the owner and nothing for
    // anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file is the user's only";

    // A second UserSecrets over the same key file must open what the first sealed.
    UserSecrets nextSession(SecretStoreOptions{keyFile(), false});
    AlternateCredentials loaded(nextSession);
    ASSERT_TRUE(loaded.Load(acr_));
    ASSERT_EQ(loaded.count(), 2u);
    // Domain lookup ignores case ("Workgroup" finds WORKGROUP) but needs the whole name: "WORK"
    // finds nothing.
    const auto found = loaded.FindCredential("Workgroup");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->domain, "WORKGROUP");
    EXPECT_EQ(found->userName, "admin");
    EXPECT_EQ(found->password.reveal(), password);
    EXPECT_EQ(loaded.table().asString("Domain"), "WORKGROUP")
        << "the cursor is on the first row after a load";
    EXPECT_FALSE(loaded.FindCredential("WORK").has_value());
}

TEST_F(AlternateCredentialsTest, OlderBase64PasswordsAreReadAndSealedWhenNextSaved) {
    const std::string longPassword(80, 'p');  // more than 57 characters: two Base64 lines
    writeOlderFile({{"OLDDOM", "olduser", "older-secret", ""}, {"LONGDOM", "u", longPassword, "long"}});
    // The hand-written file really holds the Base64 text before the list touches it.
    ASSERT_NE(fileBytes(acr_).find(EncodeBase64Password("older-secret")), std::string::npos);

    AlternateCredentials creds(*secrets_);
    ASSERT_TRUE(creds.Load(acr_));
    EXPECT_EQ(creds.FindCredential("olddom")->password.reveal(), "older-secret");
    EXPECT_EQ(creds.FindCredential("LONGDOM")->password.reveal(), longPassword);
    // PasswordStorage reports per row how its password is kept; row 0 is still Base64 until saved.
    EXPECT_EQ(creds.PasswordStorage(0), "Base64 (older form, sealed at the next save)");
    EXPECT_FALSE(fs::exists(keyFile())) << "reading the list reaches no secret store";
    ASSERT_TRUE(creds.Save(acr_));
    // After Save the in-memory row holds the sealed form, not only the file.
    EXPECT_TRUE(IsSealedPassword(std::get<std::string>(creds.table().value(0, 2))));
    const std::string bytes = fileBytes(acr_);
    EXPECT_EQ(bytes.find(EncodeBase64Password("older-secret")), std::string::npos);
    EXPECT_EQ(bytes.find("b2xkZXItc2VjcmV0"), std::string::npos);

    // Loading again opens the resealed 80-character password, so the two-line Base64 survived
    // being opened and sealed.
    AlternateCredentials again(*secrets_);
    ASSERT_TRUE(again.Load(acr_));
    EXPECT_EQ(again.FindCredential("LONGDOM")->password.reveal(), longPassword);
}

TEST_F(AlternateCredentialsTest, OlderSealedPasswordsAreReadAndSealedAnewWhenNextSaved) {
    // The fixture key must exist before loading so the v1-sealed row can be opened.
    writeFixtureKey();
    MemTable older("tbAltCredentials");
    older.setFields(AltCredentialFields());
    older.appendRecord({"OLDSEAL", "u1", kOlderSealedRows[0][1], ""});
    older.appendRecord({"OLDB64", "u2", EncodeBase64Password("b64-pw"), ""});
    SaveTableToFile(older, acr_, TableFileFormat::Binary);

    AlternateCredentials creds(*secrets_);
    ASSERT_TRUE(creds.Load(acr_));
    // False for this file, which mixes a v1-sealed row and a Base64 row; the Save below turns it
    // true.
    EXPECT_FALSE(creds.InCurrentForm());
    EXPECT_EQ(creds.PasswordStorage(0),
              "sealed in the older form (key file " + keyFile().string() + "), sealed anew at the next save");
    EXPECT_EQ(creds.FindCredential("oldseal")->password.reveal(), kOlderSealedRows[0][0]);
    ASSERT_TRUE(creds.Save(acr_));
    EXPECT_TRUE(creds.InCurrentForm());
    const std::string bytes = fileBytes(acr_);
    // After the save neither the older sealed prefix nor the Base64 text is left in the file.
    EXPECT_EQ(bytes.find(kOlderSealedPasswordPrefix), std::string::npos);
    EXPECT_EQ(bytes.find(EncodeBase64Password("b64-pw")), std::string::npos);

    UserSecrets nextSession(SecretStoreOptions{keyFile(), false});
    AlternateCredentials again(nextSession);
    ASSERT_TRUE(again.Load(acr_));
    EXPECT_TRUE(again.InCurrentForm());
    EXPECT_EQ(again.FindCredential("OLDSEAL")->password.reveal(), kOlderSealedRows[0][0]);
    EXPECT_EQ(again.FindCredential("OLDB64")->password.reveal(), "b64-pw");
    // Row 1, Base64 before, now reports the current sealed form and the key file path.
    EXPECT_EQ(again.PasswordStorage(1), "sealed (key file " + keyFile().string() + ")");
}

// Each case edits a saved two-row file directly and expects the looked-up row to be Unreadable,
// with the "sealed for another entry or file" reason and an empty password, so a sealed value
// opens only with its own domain, user and file kind.
TEST_F(AlternateCredentialsTest, ASealedPasswordOpensOnlyInTheRowAndFileItWasSealedFor) {
    std::string ownLogonSealed;
    {
        // CredentialFile::OwnLogon seals for a different file; its sealed text is planted into the
        // list file by one of the cases below.
        AlternateCredentials ownLogon(*secrets_, CredentialFile::OwnLogon);
        ASSERT_EQ(ownLogon.Add("CORP", "admin", "own-logon-pw", "").result, AltCredentialResult::Ok);
        ownLogonSealed = std::get<std::string>(ownLogon.table().value(0, 2));
        SecretText opened;
        // OpenPassword answers a false value when it opens the row, filling `opened`.
        ASSERT_FALSE(ownLogon.OpenPassword(0, opened));
        EXPECT_EQ(opened.reveal(), "own-logon-pw") << "it opens in its own file";
    }
    const auto saveTwoRows = [&] {
        AlternateCredentials creds(*secrets_);
        ASSERT_EQ(creds.Add("CORP", "admin", "corp-admin-pw", "").result, AltCredentialResult::Ok);
        ASSERT_EQ(creds.Add("LAB", "tech", "lab-tech-pw", "").result, AltCredentialResult::Ok);
        ASSERT_TRUE(creds.Save(acr_));
    };
    struct Case {
        const char* what;
        const char* domain;  // the row looked up afterwards
        std::function<void(MemTable&)> change;
    } cases[] = {
        {"another row's password", "LAB", [](MemTable& t) { t.setValue(1, 2, stored(t, 0)); }},
        {"the row's user changed", "CORP", [](MemTable& t) { t.setValue(0, 1, std::string("evil")); }},
        {"the row's domain changed", "EVIL", [](MemTable& t) { t.setValue(0, 0, std::string("EVIL")); }},
        {"the own logon's password", "CORP", [&](MemTable& t) { t.setValue(0, 2, ownLogonSealed); }},
        {"a cipher byte altered", "CORP",
         [](MemTable& t) {
             std::string text = stored(t, 0);
             // Flips one character ten from the end between 'A' and 'B', so it always differs
             // while the prefix stays intact; the result must fail to open.
             text[text.size() - 10] = text[text.size() - 10] == 'A' ? 'B' : 'A';
             t.setValue(0, 2, text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a freshly saved file, so no case's edit carries into the next.
        saveTwoRows();
        editFile(c.change);
        AlternateCredentials creds(*secrets_);
        ASSERT_TRUE(creds.Load(acr_));
        const AltCredentialLookup lookup = creds.LookupCredential(c.domain);
        EXPECT_EQ(lookup.status, AltCredentialLookup::Status::Unreadable);
        EXPECT_NE(lookup.reason.find("sealed for another entry or file"), std::string::npos) << lookup.reason;
        EXPECT_TRUE(lookup.credential.password.empty());
    }
}

// In a file whose rows are in the current form, planted older rows are refused: the Base64 row
// needs no key and the fixture key could open the v1 row, yet both stay Unreadable with an "older
// form" reason.
TEST_F(AlternateCredentialsTest, AnOlderRowInAFileSavedInTheCurrentFormIsRefused) {
    writeFixtureKey();
    {
        AlternateCredentials creds(*secrets_);
        ASSERT_EQ(creds.Add("CORP", "admin", "corp-admin-pw", "").result, AltCredentialResult::Ok);
        ASSERT_TRUE(creds.Save(acr_));
    }
    editFile([](MemTable& t) {
        t.appendRecord({"B64", "u", EncodeBase64Password("planted"), ""});
        t.appendRecord({"V1", "u", kOlderSealedRows[1][1], ""});
    });
    // The planted bytes are kept to compare against the file after the next save.
    const std::string planted = fileBytes(acr_);

    AlternateCredentials creds(*secrets_);
    ASSERT_TRUE(creds.Load(acr_));
    EXPECT_TRUE(creds.InCurrentForm());
    EXPECT_EQ(creds.FindCredential("CORP")->password.reveal(), "corp-admin-pw");
    for (const char* domain : {"B64", "V1"}) {
        SCOPED_TRACE(domain);
        const AltCredentialLookup lookup = creds.LookupCredential(domain);
        EXPECT_EQ(lookup.status, AltCredentialLookup::Status::Unreadable);
        EXPECT_NE(lookup.reason.find("older form"), std::string::npos) << lookup.reason;
    }
    EXPECT_EQ(creds.PasswordStorage(1),
              "refused (an older form in a file saved in the current one; enter it again)");
    ASSERT_TRUE(creds.Save(acr_));
    // A refused row is written back untouched, so the saved file is byte-identical to the planted
    // one.
    EXPECT_EQ(fileBytes(acr_), planted) << "a refused row is neither opened nor sealed anew";
    // Typing the password again through Edit replaces the refused row, which then opens.
    ASSERT_EQ(creds.Edit(1, "u", "typed-again", "").result, AltCredentialResult::Ok);
    EXPECT_EQ(creds.FindCredential("B64")->password.reveal(), "typed-again");
}

// Checks the Base64 helpers against padding cases, a two-byte UTF-8 character, and line splitting
// at 76 characters.
TEST_F(AlternateCredentialsTest, Base64FormOfOlderFiles) {
    struct Case {
        std::string clear;
        std::string stored;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"p\xC3\xA4ss", "cMOkc3M="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeBase64Password(c.clear), c.stored);
        EXPECT_EQ(DecodeBase64Password(c.stored).reveal(), c.clear);
    }
    // 57 bytes are 19 groups of three, encoding to exactly 76 characters: one full line, no break.
    const std::string one = EncodeBase64Password(std::string(57, 'a'));
    EXPECT_EQ(one.size(), 76u);
    EXPECT_EQ(one.find('\r'), std::string::npos) << "57 characters fit one line";
    // 58 bytes give 76 characters, CRLF, then 4 characters for the last byte with padding: 82 in
    // all.
    const std::string two = EncodeBase64Password(std::string(58, 'a'));
    ASSERT_EQ(two.size(), 76u + 2 + 4);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_NE(two.back(), '\n') << "no line end after the last line";

    // Line breaks, padding and other stray characters are skipped.
    EXPECT_EQ(DecodeBase64Password(two).reveal(), std::string(58, 'a'));
    // With the CRLF removed the text must decode to the same password.
    std::string flat = two;
    flat.erase(76, 2);
    EXPECT_EQ(DecodeBase64Password(flat).reveal(), DecodeBase64Password(two).reveal());
    // The newline, the '*' and the trailing padding are skipped, leaving foobar.
    EXPECT_EQ(DecodeBase64Password("Zm9v\nYm*Fy==").reveal(), "foobar");
    // Base64 text must not be taken for a sealed password.
    EXPECT_FALSE(IsSealedPassword(two));
}

// Focus in the cases lands on the last empty required field in the order domain, user, password;
// duplicate domains are found regardless of case; 111 characters are accepted and 112 are too
// long.
TEST_F(AlternateCredentialsTest, AddAndEditRules) {
    AlternateCredentials creds(*secrets_);
    ASSERT_EQ(creds.Add("WORK", "ann", "pw", "").result, AltCredentialResult::Ok);
    struct Case {
        const char* domain;
        const char* user;
        std::string password;
        AltCredentialResult result;
        AltCredentialField focus;
    } cases[] = {
        {"", "u", "p", AltCredentialResult::FillRequiredFields, AltCredentialField::Domain},
        {"", "", "p", AltCredentialResult::FillRequiredFields, AltCredentialField::UserName},
        {"", "", "", AltCredentialResult::FillRequiredFields, AltCredentialField::Password},
        {"D", "u", "", AltCredentialResult::FillRequiredFields, AltCredentialField::Password},
        {"work", "bob", "p", AltCredentialResult::DomainExists, AltCredentialField::Domain},
        {"WORK", "bob", "p", AltCredentialResult::DomainExists, AltCredentialField::Domain},
        {"D", "u", std::string(112, 'x'), AltCredentialResult::TooLong, AltCredentialField::Password},
        {"D", "u", std::string(111, 'x'), AltCredentialResult::Ok, AltCredentialField::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.domain) + "/" + c.user + "/" + std::to_string(c.password.size()));
        const AltCredentialOutcome outcome = creds.Add(c.domain, c.user, c.password, "");
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.field, c.focus);
        // The reason must never contain the password; for an empty one a control character is
        // searched instead, since finding an empty string would always succeed at position 0.
        EXPECT_EQ(outcome.reason.find(c.password.empty() ? "\x01" : c.password), std::string::npos);
    }
    // Only the 111-character case was added besides WORK, so two rows.
    EXPECT_EQ(creds.count(), 2u);
    EXPECT_EQ(creds.FindCredential("d")->password.reveal(), std::string(111, 'x'));
    // Even the longest accepted password's sealed text must fit the Password field.
    EXPECT_LE(std::get<std::string>(creds.table().value(1, 2)).size(), kAltPasswordFieldSize)
        << "the longest password's sealed form fits its field";

    ASSERT_EQ(creds.Edit(0, "carol", "new-pw", "changed").result, AltCredentialResult::Ok);
    const auto edited = creds.FindCredential("WORK");
    // Edit takes no domain, so row 0 keeps WORK.
    EXPECT_EQ(edited->domain, "WORK") << "the domain of a row stays";
    EXPECT_EQ(edited->userName, "carol");
    EXPECT_EQ(edited->password.reveal(), "new-pw");
    EXPECT_EQ(std::get<std::string>(creds.table().value(0, 3)), "changed");
    EXPECT_EQ(creds.Edit(0, "", "x", "").result, AltCredentialResult::FillRequiredFields);
    // Row 7 is out of range for a two-row list.
    EXPECT_EQ(creds.Edit(7, "u", "x", "").result, AltCredentialResult::NoSuchRow);
}

TEST_F(AlternateCredentialsTest, DialogMessagesAndQuestions) {
    AlternateCredentials creds(*secrets_);
    // Missing domain: the dialog stays open with focus on Domain and the presenter shows a
    // message.
    auto r = creds.SubmitAddDialog("", "user", "pw", "");
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.focus, AltCredentialField::Domain);
    ASSERT_TRUE(creds.SubmitAddDialog("work", "user", "pw", "").close);
    r = creds.SubmitAddDialog("Work", "other", "pw", "");
    EXPECT_FALSE(r.close);
    // Only the two refusals show a message; the successful add shows none, and each text ends in
    // "\r".
    auto requests = presenter_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].message, "Please fill required fields!\r");
    EXPECT_EQ(requests[0].caption, "Fill Required Fields");
    EXPECT_TRUE(requests[0].remember);
    EXPECT_EQ(requests[0].icon, DialogIcon::Error);
    EXPECT_EQ(requests[1].message, "Domain/Workgroup already exist!\r");
    EXPECT_EQ(requests[1].caption, "Domain Or Workgroup already Exist");
    EXPECT_TRUE(creds.EditEnabled());

    // Answering No keeps the row.
    presenter_.push(kNo);
    EXPECT_FALSE(creds.DeleteWithQuestion(0));
    EXPECT_EQ(creds.count(), 1u);
    presenter_.push(kYesHide);  // deletes, and switches the question off
    ASSERT_TRUE(creds.SubmitAddDialog("OTHER", "user", "pw", "").close);
    // Answered by the kYesHide pushed above, deleting row 0 and leaving OTHER.
    EXPECT_TRUE(creds.DeleteWithQuestion(0));
    EXPECT_EQ(creds.count(), 1u);
    EXPECT_FALSE(creds.DeleteWithQuestion(0)) << "a question switched off answers 2, which never deletes";
    EXPECT_EQ(creds.count(), 1u);
    requests = presenter_.requests();
    EXPECT_EQ(requests.back().message, "Do you want to delete selected item?\r");
    EXPECT_EQ(requests.back().caption, "Delete Items");

    // No keeps the list; Yes clears it and leaves editing disabled.
    presenter_.push(kNo);
    EXPECT_FALSE(creds.ClearWithQuestion());
    presenter_.push(kYes);
    EXPECT_TRUE(creds.ClearWithQuestion());
    EXPECT_EQ(presenter_.requests().back().message, "Do you want to clear all items?\r");
    EXPECT_EQ(creds.count(), 0u);
    EXPECT_FALSE(creds.EditEnabled());
}

TEST_F(AlternateCredentialsTest, MissingAndUnreadableFiles) {
    AlternateCredentials creds(*secrets_);
    // A missing file loads as an empty list and reports success.
    EXPECT_TRUE(creds.Load(acr_)) << "no file yet: an empty list";
    EXPECT_EQ(creds.count(), 0u);

    // Writes bytes that cannot be parsed as a table file.
    std::ofstream(acr_, std::ios::binary) << "TPF0\x04garbage";
    ASSERT_TRUE(creds.Add("A", "u", "p", "").result == AltCredentialResult::Ok);
    // A failed load empties the list, dropping even the row added before it, and the error text
    // names the file.
    EXPECT_FALSE(creds.Load(acr_));
    EXPECT_EQ(creds.count(), 0u) << "nothing half-loaded";
    EXPECT_NE(LastErrorText().find("AlternateCredentials.acr"), std::string::npos);
    ASSERT_EQ(creds.Add("B", "u", "p", "").result, AltCredentialResult::Ok);
    // Saving over the unreadable file first moves it aside: exactly one "corrupt-" copy with the
    // same bytes.
    ASSERT_TRUE(creds.Save(acr_));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / "data")) {
        if (entry.path().filename().string().starts_with("AlternateCredentials.acr.corrupt-")) {
            ++kept;
            EXPECT_EQ(fileBytes(entry.path()), std::string("TPF0\x04garbage"));
        }
    }
    EXPECT_EQ(kept, 1) << "the unreadable file is kept aside, not overwritten";
    AlternateCredentials reloaded(*secrets_);
    ASSERT_TRUE(reloaded.Load(acr_));
    EXPECT_TRUE(reloaded.FindCredential("B").has_value());

    // A directory at the target path makes Save fail.
    fs::create_directories(dir_ / "data" / "blocked.acr");
    EXPECT_FALSE(reloaded.Save((dir_ / "data" / "blocked.acr").string()));
}

TEST_F(AlternateCredentialsTest, APasswordThatCannotBeOpenedIsReportedWithoutItAndKeptAsStored) {
    {
        AlternateCredentials creds(*secrets_);
        ASSERT_EQ(creds.Add("LOST", "user", "lost-secret", "").result, AltCredentialResult::Ok);
        ASSERT_TRUE(creds.Save(acr_));
    }
    const std::string before = fileBytes(acr_);
    // Without the key file a new UserSecrets over the same path cannot open the sealed row.
    fs::remove(keyFile());

    UserSecrets fresh(SecretStoreOptions{keyFile(), false});
    AlternateCredentials creds(fresh);
    ASSERT_TRUE(creds.Load(acr_));
    // LookupCredential still answers the user and names the domain in its reason, but never the
    // password.
    const AltCredentialLookup lookup = creds.LookupCredential("lost");
    EXPECT_EQ(lookup.status, AltCredentialLookup::Status::Unreadable);
    EXPECT_EQ(lookup.credential.userName, "user");
    EXPECT_NE(lookup.reason.find("LOST"), std::string::npos);
    EXPECT_EQ(lookup.reason.find("lost-secret"), std::string::npos);
    // Cleared so the check below sees only FindCredential's error.
    ClearLastError();
    EXPECT_FALSE(creds.FindCredential("LOST").has_value());
    EXPECT_NE(LastErrorText().find("cannot be opened"), std::string::npos);
    EXPECT_EQ(creds.LookupCredential("NONE").status, AltCredentialLookup::Status::NotFound);

    ASSERT_TRUE(creds.Save(acr_));
    // An unopenable password is saved back as stored, so the bytes do not change.
    EXPECT_EQ(fileBytes(acr_), before) << "a password that cannot be opened is written back as it was";
}

TEST_F(AlternateCredentialsTest, WithoutAStoreNothingNewIsStoredAndOlderPasswordsStayAsTheyWere) {
    writeOlderFile({{"OLDDOM", "olduser", "older-secret", ""}});
    // A UserSecrets with no key sources: nothing can be sealed, yet Base64 rows still read.
    UserSecrets none(std::vector<std::unique_ptr<qs::platform::host::KeySource>>{});
    AlternateCredentials creds(none);
    ASSERT_TRUE(creds.Load(acr_));
    EXPECT_EQ(creds.FindCredential("OLDDOM")->password.reveal(), "older-secret");
    // Adding fails with StoreFailed and leaves the count at one rather than storing the password
    // unsealed.
    const AltCredentialOutcome added = creds.Add("NEW", "u", "never-in-the-clear", "");
    EXPECT_EQ(added.result, AltCredentialResult::StoreFailed);
    EXPECT_EQ(creds.count(), 1u);
    ASSERT_TRUE(creds.Save(acr_));
    EXPECT_NE(fileBytes(acr_).find(EncodeBase64Password("older-secret")), std::string::npos);
    EXPECT_EQ(creds.PasswordStorage(0), "Base64 (older form, sealed at the next save)");

    // The presenter answers the failure message with Ok; the dialog closes anyway.
    presenter_.push(DialogOutcome{DialogButton::Ok, false});
    EXPECT_TRUE(creds.SubmitAddDialog("NEW", "u", "never-in-the-clear", "").close);
    EXPECT_EQ(presenter_.requests().back().caption, "Failed Save Alt-Credential Data");
}

// Three threads look up STAY while the main thread adds and deletes rows; any miss or wrong
// password counts in `wrong`, which must stay 0.
TEST_F(AlternateCredentialsTest, LookupsFromWorkersWhileTheListChanges) {
    AlternateCredentials creds(*secrets_);
    ASSERT_EQ(creds.Add("STAY", "u", "stay-pw", "").result, AltCredentialResult::Ok);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        workers.emplace_back([&] {
            while (!stop) {
                const auto found = creds.FindCredential("stay");
                if (!found || found->password.reveal() != "stay-pw") ++wrong;
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(creds.Add("D" + std::to_string(i), "u", "p", "").result, AltCredentialResult::Ok);
        // Each round adds a row and deletes row 1, so the list changes size under the readers
        // fifty times.
        ASSERT_TRUE(creds.Delete(1));
    }
    stop = true;
    for (auto& t : workers) t.join();
    EXPECT_EQ(wrong, 0);
}
