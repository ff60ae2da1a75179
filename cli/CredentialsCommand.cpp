// quillsend-cli credentials list | add --domain D --user U | delete --domain D
//                            | logon [--domain D --user U | --kerberos | --clear]
// The alternate credentials of AlternateCredentials.acr in the data folder, and the account
// that stands for the operator's own logon on a live network (LiveLogon.acr). A password is
// read from standard input (one line) or typed at a prompt without echo; it is never taken
// from the command line, where other users could see it, and never printed.

#include <filesystem>
#include <iomanip>
#include <nlohmann/json.hpp>

#include "app/LiveLogon.h"
#include "app/Session.h"
#include "cli/Command.h"
#include "cli/PasswordInput.h"
#include "platform/host/SecretStore.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"

namespace qs::cli {

namespace {

using platform::host::SecretText;
using platform::host::UserSecrets;
using zyn::AltCredentialResult;
using zyn::AlternateCredentials;

// Defaults to the alternate credentials file; runLogon passes the live logon file name instead.
// Both live under ctx.dataDir.
std::string fileName(const Context& ctx, const char* name = zyn::kAltCredentialsFileName) {
    return (std::filesystem::path(ctx.dataDir) / name).string();
}

// A cell that does not hold a string reads as an empty string.
std::string textOf(const zyn::MemTable& table, std::size_t row, std::size_t field) {
    const auto* text = std::get_if<std::string>(&table.value(row, field));
    return text ? *text : std::string();
}

// Loads the list; a file that cannot be read ends the command before anything could
// overwrite it.
bool load(Context& ctx, AlternateCredentials& creds, const std::string& file) {
    if (creds.Load(file)) return true;
    ctx.err << zyn::LastErrorText() << "\n";
    // Every caller returns at once on false, so this exit code is the command's final one.
    ctx.exitCode = kExitFailure;
    return false;
}

bool save(Context& ctx, AlternateCredentials& creds, const std::string& file) {
    if (creds.Save(file)) return true;
    // Callers save only after a change succeeded; on failure the change is reported but not kept.
    ctx.err << "Failed save alt-credential data: " << zyn::LastErrorText() << "\n";
    ctx.exitCode = kExitFailure;
    return false;
}

void runList(Context& ctx, bool asJson) {
    UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    AlternateCredentials creds(secrets);
    if (!load(ctx, creds, fileName(ctx))) return;
    const zyn::MemTable& table = creds.table();
    const std::size_t rows = creds.count();
    if (asJson) {
        // Only fields 0, 1 and 3 (domain, user, description) are printed, plus whatever
        // PasswordStorage reports for the row. An empty list prints "[]".
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (std::size_t r = 0; r < rows; ++r) {
            list.push_back({{"domain", textOf(table, r, 0)},
                            {"userName", textOf(table, r, 1)},
                            {"description", textOf(table, r, 3)},
                            {"password", creds.PasswordStorage(r)}});
        }
        // Indent of two spaces, non-ASCII kept as is, and invalid UTF-8 replaced instead of
        // throwing, so a bad byte in a stored name cannot abort the listing.
        ctx.out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        ctx.exitCode = kExitOk;
        return;
    }
    if (rows == 0) {
        ctx.out << "No alternate credentials.\n";
        ctx.exitCode = kExitOk;
        return;
    }
    // Columns start as wide as their headers (16 and 8) and only grow; a domain "CORP" keeps the
    // width 16.
    std::size_t domainWidth = std::string("Domain/Workgroup").size();
    std::size_t userWidth = std::string("Username").size();
    for (std::size_t r = 0; r < rows; ++r) {
        domainWidth = std::max(domainWidth, textOf(table, r, 0).size());
        userWidth = std::max(userWidth, textOf(table, r, 1).size());
    }
    auto line = [&](const std::string& domain, const std::string& user, const std::string& description,
                    const std::string& password) {
        ctx.out << std::left << std::setw(static_cast<int>(domainWidth)) << domain << "  "
                << std::setw(static_cast<int>(userWidth)) << user << "  " << description;
        // The bracket appears only for a non-empty password value, so the header line (passed "")
        // never has one. The two-space gap appears only when a description precedes it.
        if (!password.empty())
            ctx.out << (description.empty() ? "" : "  ") << "[password " << password << "]";
        ctx.out << "\n";
    };
    line("Domain/Workgroup", "Username", "Description", "");
    for (std::size_t r = 0; r < rows; ++r)
        line(textOf(table, r, 0), textOf(table, r, 1), textOf(table, r, 3), creds.PasswordStorage(r));
    ctx.exitCode = kExitOk;
}

// The password of a credential that is stored: on a terminal, typed twice.
bool readPassword(Context& ctx, SecretText& password) {
    // true asks for the double entry on a terminal. An empty problem text means a password was
    // read.
    const std::string problem = ReadPassword(ctx, password, true);
    if (problem.empty()) return true;
    ctx.err << problem << "\n";
    ctx.exitCode = kExitBadInput;
    return false;
}

void runAdd(Context& ctx, const std::string& domain, const std::string& user,
            const std::string& description) {
    UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    AlternateCredentials creds(secrets);
    // The file is loaded before the password is asked for, so an unreadable file fails without a
    // pointless prompt.
    if (!load(ctx, creds, fileName(ctx))) return;
    SecretText password;
    if (!readPassword(ctx, password)) return;
    const zyn::AltCredentialOutcome outcome = creds.Add(domain, user, password.reveal(), description);
    // Each non-Ok outcome returns before save, so the file on disk stays unchanged.
    switch (outcome.result) {
        case AltCredentialResult::Ok:
            break;
        case AltCredentialResult::FillRequiredFields:
            ctx.err << "Please fill required fields!\n";
            ctx.exitCode = kExitBadInput;
            return;
        case AltCredentialResult::DomainExists:
            ctx.err << "Domain/Workgroup already exist!\n";
            ctx.exitCode = kExitBadInput;
            return;
        case AltCredentialResult::TooLong:
            ctx.err << outcome.reason << "\n";
            ctx.exitCode = kExitBadInput;
            return;
        case AltCredentialResult::StoreFailed:
        case AltCredentialResult::NoSuchRow:
            ctx.err << "Failed save alt-credential data: " << outcome.reason << "\n";
            ctx.exitCode = kExitFailure;
            return;
    }
    if (!save(ctx, creds, fileName(ctx))) return;
    // Prints the Domain field as the table holds it after Add, not the typed argument.
    ctx.out << "Added the alternate credential for " << creds.table().asString("Domain") << "\n";
    ctx.exitCode = kExitOk;
}

void runDelete(Context& ctx, const std::string& domain) {
    UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    AlternateCredentials creds(secrets);
    if (!load(ctx, creds, fileName(ctx))) return;
    const auto row = creds.FindRow(domain);
    if (!row) {
        ctx.err << "No alternate credential for " << domain << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    // The stored spelling is copied before Delete removes the row it comes from.
    const std::string found = textOf(creds.table(), *row, 0);
    creds.Delete(*row);
    if (!save(ctx, creds, fileName(ctx))) return;
    ctx.out << "Deleted the alternate credential for " << found << "\n";
    ctx.exitCode = kExitOk;
}

// The own logon: shown, replaced (password as for add) or removed.
void runLogon(Context& ctx, const std::string& domain, const std::string& user, bool clear, bool kerberos) {
    std::string problem;
    // Checked in this order: kerberos, clear, show, then set. The CLI excludes keep --kerberos and
    // --clear apart from each other and from --domain/--user.
    if (kerberos) {
        if (!app::SaveKerberosLogon(ctx.dataDir, problem)) {
            ctx.err << "Failed to store the own logon: " << problem << "\n";
            ctx.exitCode = kExitFailure;
            return;
        }
        ctx.out << "Own logon: " << app::kKerberosLogonText << "\n";
        ctx.exitCode = kExitOk;
        return;
    }
    if (clear) {
        std::error_code ec;
        // Decided before clearing so the message reports the earlier state. The error_code
        // overload does not throw; an error counts as no file.
        const bool had = std::filesystem::exists(fileName(ctx, app::kLiveLogonFileName), ec) ||
                         app::LiveLogonIsKerberos(ctx.dataDir);
        if (!app::ClearLiveLogon(ctx.dataDir, problem)) {
            ctx.err << problem << "\n";
            ctx.exitCode = kExitFailure;
            return;
        }
        ctx.out << (had ? "Removed the own logon\n" : "No own logon was set\n");
        ctx.exitCode = kExitOk;
        return;
    }
    if (domain.empty() && user.empty()) {
        const std::string account = app::LiveLogonAccount(ctx.dataDir, problem);
        // A non-empty problem, not an empty account, marks failure; an empty account with no
        // problem means none is set.
        if (!problem.empty()) {
            ctx.err << problem << "\n";
            ctx.exitCode = kExitFailure;
            return;
        }
        if (account.empty())
            ctx.out << "No own logon: on a live network every computer needs an alternate credential\n";
        else
            ctx.out << "Own logon: " << account << "\n";
        ctx.exitCode = kExitOk;
        return;
    }
    // Exactly one of --domain and --user was given.
    if (domain.empty() || user.empty()) {
        ctx.err << "Give both --domain and --user (or --clear)\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    SecretText password;
    if (!readPassword(ctx, password)) return;
    if (!app::SaveLiveLogon(ctx.dataDir, domain, user, password.reveal(), problem)) {
        ctx.err << "Failed to store the own logon: " << problem << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    // Re-reads the account after saving, so the line shows the logon as stored.
    ctx.out << "Own logon: " << app::LiveLogonAccount(ctx.dataDir, problem) << "\n";
    ctx.exitCode = kExitOk;
}

// One options object shared by every credentials subcommand. It is held by shared_ptr so the bound
// fields outlive the registration lambda while the callbacks capture it.
struct Options {
    bool json = false;
    std::string domain;
    std::string user;
    std::string description;
    bool clear = false;
    bool kerberos = false;
};

// Evaluated during static initialisation, which registers the command before main parses.
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto options = std::make_shared<Options>();
    CLI::App* credentials = app.add_subcommand(
        "credentials", "Manage the alternate credentials (one user per domain or workgroup)");
    // Exactly one of list, add, delete or logon must be named.
    credentials->require_subcommand(1);

    CLI::App* list = credentials->add_subcommand("list", "List the credentials (passwords are never shown)");
    list->add_flag("--json", options->json, "Print a JSON array");
    list->callback([options, &ctx] { runList(ctx, options->json); });

    CLI::App* add = credentials->add_subcommand(
        "add", "Add a credential; the password is read from standard input or asked for without echo");
    add->add_option("--domain", options->domain, "Domain or workgroup (taken in upper case)")->required();
    add->add_option("--user", options->user, "User name presented to computers of that domain")->required();
    add->add_option("--description", options->description, "Free text");
    add->callback([options, &ctx] { runAdd(ctx, options->domain, options->user, options->description); });

    CLI::App* del = credentials->add_subcommand("delete", "Delete the credential of a domain or workgroup");
    del->add_option("--domain", options->domain, "Domain or workgroup (letter case does not matter)")
        ->required();
    del->callback([options, &ctx] { runDelete(ctx, options->domain); });

    CLI::App* logon = credentials->add_subcommand(
        "logon",
        "Show or set the account that stands for your own logon on a live network (Linux has none); "
        "the password is read as for add");
    // Both optional: giving neither shows the current logon, and giving only one is rejected in
    // runLogon.
    logon->add_option("--domain", options->domain, "The account's domain, or the computer that holds it");
    logon->add_option("--user", options->user, "The account's user name");
    logon->add_flag("--clear", options->clear, "Remove the own logon")
        ->excludes("--domain")
        ->excludes("--user");
    logon
        ->add_flag(
            "--kerberos", options->kerberos,
            "Your Kerberos ticket (the credential cache kinit fills) is the own logon; no password is stored")
        ->excludes("--domain")
        ->excludes("--user")
        ->excludes("--clear");
    logon->callback([options, &ctx] {
        runLogon(ctx, options->domain, options->user, options->clear, options->kerberos);
    });
});

}  // namespace

}  // namespace qs::cli
