// quillsend-cli settings show | set NAME VALUE | reset-dialogs
// The application settings in the user's own store, changed by the rules of the settings
// window: a set is the window opened, one control changed and OK pressed.

#include <nlohmann/json.hpp>

#include "app/NetworkSetting.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "cli/Command.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"

namespace qs::cli {

namespace {

using namespace qs::app;

// The message is the store path followed by the reason the read gave.
std::string readFailure(const SettingsReadResult& read) {
    return "Unable to read settings from Registry: HKEY_CURRENT_USER\\Software\\Quillsend\\Settings: " +
           read.failedReason;
}

// The failing value's name is appended when the write result names one. The system's text for the
// status ends the message.
std::string writeFailure(const SettingsWriteResult& written) {
    std::string text = "Error writing to Registry: HKEY_CURRENT_USER\\Software\\Quillsend\\Settings";
    if (!written.failedValue.empty()) text += "\\" + written.failedValue;
    return text + ": " + zyn::SystemMessageText(written.status);
}

void printValue(Context& ctx, const SettingsValues& values, const char* name) {
    ctx.out << name << "=" << settingText(values, name) << "\n";
}

// Values are printed even when the read fails, followed by the read error and kExitFailure.
void runShow(Context& ctx, bool asJson) {
    const SettingsReadResult read = readSettings(ctx.session->userStore());
    if (asJson) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        for (const SettingInfo& info : settingsTable()) {
            const std::string text = settingText(read.values, info.name);
            // Text settings become strings, and Boolean ones are true only for exactly "1". Any
            // other kind is written as the multiThreads number.
            if (info.kind == SettingKind::Text)
                j[info.name] = text;
            else if (info.kind == SettingKind::Boolean)
                j[info.name] = text == "1";
            else
                j[info.name] = read.values.multiThreads;
        }
        // The replace handler substitutes invalid UTF-8 instead of letting dump throw.
        ctx.out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        for (const SettingInfo& info : settingsTable()) printValue(ctx, read.values, info.name);
        const std::string message = threadsMessage(read.values.multiThreads);
        if (!message.empty()) ctx.out << message << "\n";
    }
    if (!read.ok) {
        ctx.err << readFailure(read) << "\n";
        ctx.exitCode = kExitFailure;
    }
}

// The live network's signing switch, beside the ten values as on the settings window's Network page.
void runSetAllowUnsignedSmb(Context& ctx, const std::string& text) {
    // Only the exact texts "0" and "1" are accepted.
    if (text != "0" && text != "1") {
        ctx.err << kAllowUnsignedSmbValue
                << " takes 0 (signing required) or 1 (servers that do not sign allowed)\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    // A status that converts to true is a failure, and it is reported with the value's full store
    // path.
    if (const platform::Status status = writeAllowUnsignedSmb(ctx.session->userStore(), text == "1")) {
        ctx.err << "Error writing to Registry: HKEY_CURRENT_USER\\Software\\Quillsend\\Settings\\"
                << kAllowUnsignedSmbValue << ": " << zyn::SystemMessageText(status) << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    ctx.out << kAllowUnsignedSmbValue << "=" << text << "\n";
    // The value goes to standard output and the warning to standard error.
    if (text == "1") ctx.err << "Warning: " << kUnsignedSmbWarning << "\n";
    ctx.exitCode = kExitOk;
}

void runSet(Context& ctx, const std::string& name, const std::string& text) {
    // This name is matched without case, before the settings table is searched.
    if (platform::equalsNoCase(name, kAllowUnsignedSmbValue)) return runSetAllowUnsignedSmb(ctx, text);
    platform::Registry& store = ctx.session->userStore();
    const SettingInfo* info = findSetting(name);
    // For an unknown name, the editor's own error for setByName is printed, using a scratch copy
    // so nothing is written.
    if (!info) {
        SettingsInForce scratch;
        ctx.err << *SettingsEditor(scratch).setByName(name, text) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }

    SettingsInForce settings;
    const SettingsReadResult read = readSettings(store);
    // The stored values are loaded and the editor opened before the snapshot, so before and after
    // differ only by the change itself.
    settings.assign(read.values);
    SettingsEditor editor(settings);
    editor.open();
    const SettingsValues before = settings.values();
    if (const auto error = editor.setByName(info->name, text)) {
        ctx.err << *error << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }

    SettingsWriteResult written;
    // After a clean read, every value is written.
    if (read.ok) {
        written = writeSettings(store, settings.values());
    } else if (platform::equalsNoCase(info->name, read.failedValue)) {
        // The value that could not be read is repaired on its own: the values after it were
        // not read, so writing them all would overwrite them with the window's blank state.
        written = writeSetting(store, settings.values(), info->name);
    } else {
        // Any other setting is refused while a value is unreadable, and the message names that
        // value so the user can set it first.
        ctx.err << readFailure(read) << "; set " << read.failedValue << " first\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    if (!written.ok) {
        ctx.err << writeFailure(written) << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }

    const SettingsValues after = settings.values();
    // The setting that was named is always printed. Any other setting whose text changed as a side
    // effect is printed too.
    for (const SettingInfo& s : settingsTable()) {
        if (platform::equalsNoCase(s.name, info->name) ||
            settingText(before, s.name) != settingText(after, s.name))
            printValue(ctx, after, s.name);
    }
    // The window's message line follows the thread count.
    if (info->kind == SettingKind::Integer && !editor.message().empty()) ctx.out << editor.message() << "\n";
    ctx.exitCode = kExitOk;
}

void runResetDialogs(Context& ctx) {
    ctx.session->userStore();  // installs the store the dialogs remember their answers in
    // Every remembered dialog answer is cleared, so those dialogs show again.
    zyn::ResetDialogsState();
    ctx.exitCode = kExitOk;
}

// One instance is shared by the show and set callbacks. Only the callback of the subcommand given
// reads it.
struct Options {
    bool json = false;
    std::string name;
    std::string value;
};

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto options = std::make_shared<Options>();
    CLI::App* settings = app.add_subcommand("settings", "Show or change the application settings");
    settings->require_subcommand(1);

    CLI::App* show = settings->add_subcommand("show", "Show the ten settings as NAME=VALUE lines");
    show->add_flag("--json", options->json, "Print one JSON object");
    show->callback([options, &ctx] { runShow(ctx, options->json); });

    // The NAME help lists the table's names, comma-separated, in table order.
    std::string names;
    for (const SettingInfo& info : settingsTable())
        names += (names.empty() ? "" : ", ") + std::string(info.name);
    CLI::App* set = settings->add_subcommand("set", "Change one setting (as OK in the settings window does)");
    set->add_option("NAME", options->name,
                    "The setting's registry name: " + names + "; or " + kAllowUnsignedSmbValue +
                        " (live network: 1 lets file sessions go without SMB signing)")
        ->required();
    set->add_option("VALUE", options->value,
                    "0 or 1 for the switches, 1 to 30 for MultiThreads, a file name for EnumFileToLoad")
        ->required();
    set->callback([options, &ctx] { runSet(ctx, options->name, options->value); });

    CLI::App* reset =
        settings->add_subcommand("reset-dialogs", "Show every dialog again (Reset Dialogs State)");
    reset->callback([&ctx] { runResetDialogs(ctx); });
});

}  // namespace

}  // namespace qs::cli
