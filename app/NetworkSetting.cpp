/*
 * Reads, writes and edits the network choice (a lab, optionally with a folder, or the live
 * network) and the unsigned SMB switch, each stored as a string value under the settings key.
 * backendText and parseBackendText convert between a NetworkChoice and the stored text;
 * BackendEditor keeps the values as opened and as edited, and writes only what changed on OK.
 */
#include "app/NetworkSetting.h"

#include "app/Settings.h"
#include "platform/formats/AsciiCase.h"
#include "platform/formats/RegFile.h"
#include "zyn/Dialogs.h"

namespace qs::app {

namespace {

constexpr std::string_view kLabWord = "lab";
constexpr std::string_view kLabPrefix = "lab:";
constexpr std::string_view kLiveWord = "live";

}  // namespace

std::string backendText(const NetworkChoice& choice) {
    if (choice.kind == NetworkKind::Live) return std::string(kLiveWord);
    // An empty folder writes plain "lab", which parses back to the same choice.
    if (choice.labDir.empty()) return std::string(kLabWord);
    return std::string(kLabPrefix) + choice.labDir;
}

std::optional<NetworkChoice> parseBackendText(std::string_view text) {
    NetworkChoice choice;
    // Words compare without case; an empty text gives the same default-constructed choice as
    // "lab".
    if (text.empty() || platform::equalsNoCase(text, kLabWord)) return choice;
    if (platform::equalsNoCase(text, kLiveWord)) {
        choice.kind = NetworkKind::Live;
        return choice;
    }
    if (text.size() >= kLabPrefix.size() &&
        platform::equalsNoCase(text.substr(0, kLabPrefix.size()), kLabPrefix)) {
        // The folder keeps the text after "lab:" as written, with its case; "lab:" alone gives an
        // empty folder, the same as "lab".
        choice.labDir = std::string(text.substr(kLabPrefix.size()));
        return choice;
    }
    return std::nullopt;
}

BackendReadResult readBackendSetting(platform::Registry& store) {
    BackendReadResult result;
    platform::HKey key = 0;
    // A missing key or value gives the default choice with stored false and no error; only a wrong
    // type or an unknown text is reported.
    if (store.openKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyRead, key) != 0) return result;
    platform::RegValue value;
    const platform::Status status = store.queryValue(key, kBackendValue, value);
    store.closeKey(key);
    if (status != 0) return result;
    if (value.type != platform::kRegSz && value.type != platform::kRegExpandSz) {
        result.error =
            std::string(kBackendValue) + " is not stored as a string; the built-in demo lab is used";
        return result;
    }
    const std::string text = platform::regText(value);
    if (const auto choice = parseBackendText(text)) {
        result.choice = *choice;
        result.stored = true;
        return result;
    }
    result.error = std::string(kBackendValue) + " \"" + text +
                   "\" names no network (lab, lab:FOLDER or live); the built-in demo lab is used";
    return result;
}

platform::Status writeBackendSetting(platform::Registry& store, const NetworkChoice& choice) {
    platform::HKey key = 0;
    const platform::Status created =
        store.createKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyAllAccess, nullptr, key);
    if (created != 0) return created;
    const platform::Status status =
        store.setValue(key, kBackendValue, platform::regString(backendText(choice)));
    store.closeKey(key);
    return status;
}

bool readAllowUnsignedSmb(platform::Registry& store) {
    platform::HKey key = 0;
    if (store.openKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyRead, key) != 0) return false;
    platform::RegValue value;
    const platform::Status status = store.queryValue(key, kAllowUnsignedSmbValue, value);
    store.closeKey(key);
    // Only an unmistakable "1" relaxes signing: a damaged value keeps the safe default.
    return status == 0 && (value.type == platform::kRegSz || value.type == platform::kRegExpandSz) &&
           platform::regText(value) == "1";
}

platform::Status writeAllowUnsignedSmb(platform::Registry& store, bool allow) {
    platform::HKey key = 0;
    const platform::Status created =
        store.createKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyAllAccess, nullptr, key);
    if (created != 0) return created;
    const platform::Status status =
        store.setValue(key, kAllowUnsignedSmbValue, platform::regString(allow ? "1" : "0"));
    store.closeKey(key);
    return status;
}

NetworkChoice startNetworkChoice(const std::string& networkOption, const std::string& labOption,
                                 const BackendReadResult& stored) {
    // Either command-line option overrides the stored choice entirely; the stored one is used only
    // when both options are empty.
    if (!networkOption.empty() || !labOption.empty()) return ParseNetworkChoice(networkOption, labOption);
    return stored.choice;
}

void BackendEditor::open(platform::Registry& store) {
    opened_ = readBackendSetting(store).choice;
    choice_ = opened_;
    openedAllowUnsigned_ = readAllowUnsignedSmb(store);
    allowUnsigned_ = openedAllowUnsigned_;
    changed_ = false;
}

void BackendEditor::setChoice(const NetworkChoice& choice) {
    choice_ = choice;
    noteChange();
}

void BackendEditor::setAllowUnsignedSmb(bool allow) {
    allowUnsigned_ = allow;
    noteChange();
}

void BackendEditor::noteChange() {
    // Compares the edits with the values read at open, so editing back to them clears changed_.
    changed_ = choice_.kind != opened_.kind || choice_.labDir != opened_.labDir ||
               allowUnsigned_ != openedAllowUnsigned_;
}

platform::Status BackendEditor::ok(platform::Registry& store) {
    // Nothing is written when nothing changed. The backend value is written on any change, the
    // unsigned SMB value only when it differs from the opened one.
    if (!changed_) return 0;
    platform::Status status = writeBackendSetting(store, choice_);
    if (status == 0 && allowUnsigned_ != openedAllowUnsigned_)
        status = writeAllowUnsignedSmb(store, allowUnsigned_);
    // On failure the opened values stay, so changed_ remains true and the next OK tries again.
    if (status != 0) {
        zyn::ShowMessageDialog(writeFailedMessage(), kWriteFailedCaption, false, 2,
                               static_cast<int>(zyn::DialogIcon::Error));
        return status;
    }
    opened_ = choice_;
    openedAllowUnsigned_ = allowUnsigned_;
    changed_ = false;
    return 0;
}

}  // namespace qs::app
