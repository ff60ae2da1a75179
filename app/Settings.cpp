/*
 * Reads, writes and edits the eleven string settings through one constant table, with
 * booleanMember mapping each boolean name to its SettingsValues member. readSettings fills values
 * in table order and stops at the first bad value; writeNamed creates the key and writes stored
 * texts. SettingsInForce guards the current values with a mutex, and SettingsEditor applies each
 * change to it at once, keeping what open() saw for cancel().
 */
#include "app/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/formats/AsciiCase.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"

namespace qs::app {

namespace {

using platform::HKey;
using platform::Status;

// Reading and writing follow this order. kSettingCount must equal the entry count, and each
// Boolean entry needs a row in booleanMember, because callers dereference its result unchecked.
constexpr std::array<SettingInfo, kSettingCount> kTable{{
    {"EnumFileToLoad", SettingKind::Text},
    {"EnableWorkDomainCheck", SettingKind::Boolean},
    {"AlwaysPing", SettingKind::Boolean},
    {"CheckForAdminPrivilege", SettingKind::Boolean},
    {"CheckForRRSRunning", SettingKind::Boolean},
    {"SkipAdminAssureRights", SettingKind::Boolean},
    {"UseAltCredentials", SettingKind::Boolean},
    {"StartRegistryService", SettingKind::Boolean},
    {"LiveResults", SettingKind::Boolean},
    {"MultiThreads", SettingKind::Integer},
    {"FollowServerFolders", SettingKind::Boolean},
}};

// The boolean a value name stands for; null for the text and the thread count.
bool SettingsValues::*booleanMember(std::string_view name) {
    // Names match without regard to case, so a name typed in any case on the command line still
    // finds its member.
    static constexpr std::pair<const char*, bool SettingsValues::*> kMembers[] = {
        {"EnableWorkDomainCheck", &SettingsValues::enableWorkDomainCheck},
        {"AlwaysPing", &SettingsValues::alwaysPing},
        {"CheckForAdminPrivilege", &SettingsValues::checkForAdminPrivilege},
        {"CheckForRRSRunning", &SettingsValues::checkForRRSRunning},
        {"SkipAdminAssureRights", &SettingsValues::skipAdminAssureRights},
        {"UseAltCredentials", &SettingsValues::useAltCredentials},
        {"StartRegistryService", &SettingsValues::startRegistryService},
        {"LiveResults", &SettingsValues::liveResults},
        {"FollowServerFolders", &SettingsValues::followServerFolders},
    };
    for (const auto& [memberName, member] : kMembers)
        if (platform::equalsNoCase(name, memberName)) return member;
    return nullptr;
}

// String data normally ends in a NUL; everything from the first NUL on is cut, so the bytes 1, 2,
// NUL give "12".
std::string stringData(const platform::RegValue& value) {
    std::string text(value.data.begin(), value.data.end());
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// Only non-string types reach here, because readSettings accepts REG_SZ and REG_EXPAND_SZ before
// calling it.
const char* typeName(std::uint32_t type) {
    switch (type) {
        case platform::kRegNone:
            return "REG_NONE";
        case platform::kRegBinary:
            return "REG_BINARY";
        case platform::kRegDword:
            return "REG_DWORD";
        case platform::kRegDwordBigEndian:
            return "REG_DWORD_BIG_ENDIAN";
        case platform::kRegLink:
            return "REG_LINK";
        case platform::kRegMultiSz:
            return "REG_MULTI_SZ";
        case platform::kRegQword:
            return "REG_QWORD";
        default:
            return "an unknown type";
    }
}

// Must name the same key as kSettingsKey for the failure messages to point at the right place.
constexpr const char* kKeyPathText = "HKEY_CURRENT_USER\\Software\\Quillsend\\Settings\\";

}  // namespace

// Differs from the member defaults: readSettings starts from it once the key exists, so values not
// reached before a failure read as off, with one thread.
SettingsValues SettingsValues::designState() {
    SettingsValues v;
    v.enableWorkDomainCheck = v.alwaysPing = v.checkForAdminPrivilege = v.checkForRRSRunning = false;
    v.skipAdminAssureRights = v.useAltCredentials = v.startRegistryService = v.liveResults = false;
    v.followServerFolders = false;
    v.multiThreads = 1;
    return v;
}

const std::array<SettingInfo, kSettingCount>& settingsTable() {
    return kTable;
}

const SettingInfo* findSetting(std::string_view name) {
    for (const SettingInfo& info : kTable)
        if (platform::equalsNoCase(info.name, name)) return &info;
    return nullptr;
}

std::string settingText(const SettingsValues& values, std::string_view name) {
    const SettingInfo* info = findSetting(name);
    if (!info) return {};
    switch (info->kind) {
        case SettingKind::Text:
            return values.enumFileToLoad;
        case SettingKind::Integer:
            return std::to_string(values.multiThreads);
        case SettingKind::Boolean:
            // Never null here, because each Boolean entry of kTable has a row in booleanMember.
            return values.*booleanMember(info->name) ? "1" : "0";
    }
    return {};
}

// Examples: " $1F" gives 31, "-0x10" gives -16, and "12a" or "" gives the default.
int settingInteger(std::string_view text, int defaultValue) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Nothing left after blanks, sign or prefix, as in "-" or "$", gives the default.
    if (i >= text.size()) return defaultValue;
    std::uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // Parsed unsigned so the sign is applied afterwards; trailing text leaves end short of last
    // and gives the default.
    const auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last) return defaultValue;
    // With a 32-bit int the negative limit is one larger: "-2147483648" fits, "2147483648" does
    // not.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    if (magnitude > static_cast<std::uint64_t>(limit)) return defaultValue;
    // Negated in 64 bits, so the smallest int comes out without overflow.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

int clampThreads(int threads) {
    return std::clamp(threads, kMinThreads, kMaxThreads);
}

std::string threadsMessage(int threads) {
    return threads >= 6 ? "Having over 5. active threads can cause performance issue, Live results disabled."
                        : "";
}

ResultPages resultPagesFor(bool liveResults, int threads) {
    // Example: (true, 1) gives only the live page; (true, 3) gives only the multi-tasking page.
    return ResultPages{.liveResults = liveResults && threads <= 1, .multiTaskingResults = threads > 1};
}

ResultPages startupResultPages(bool liveResults, int threads) {
    ResultPages pages = resultPagesFor(liveResults, threads);
    // Only the live page is overridden: (true, 3) gives both pages at start.
    pages.liveResults = liveResults;
    return pages;
}

// Example: a text of "a b.txt" in quotes followed by more words gives a b.txt; a quote that never
// closes leaves the text unchanged.
std::string unquoteFileName(std::string_view text) {
    if (text.empty() || text.front() != '"') return std::string(text);
    const std::size_t close = text.find('"', 1);
    if (close == std::string_view::npos) return std::string(text);
    return std::string(text.substr(1, close - 1));
}

// A new setting reaches an action run only if it is copied here.
engine::RunSettings toRunSettings(const SettingsValues& v) {
    engine::RunSettings run;
    run.enableWorkDomainCheck = v.enableWorkDomainCheck;
    run.alwaysPing = v.alwaysPing;
    run.checkForAdminPrivilege = v.checkForAdminPrivilege;
    run.checkForRRSRunning = v.checkForRRSRunning;
    run.skipAdminAssureRights = v.skipAdminAssureRights;
    run.useAltCredentials = v.useAltCredentials;
    run.startRegistryService = v.startRegistryService;
    run.liveResults = v.liveResults;
    run.multiThreads = v.multiThreads;
    run.followServerFolders = v.followServerFolders;
    return run;
}

std::string readFailedMessage() {
    return std::string("Unable to read settings from Registry\r") + kKeyPathText + "\r";
}

std::string writeFailedMessage() {
    return std::string("Error writing to Registry\r") + kKeyPathText + "\r";
}

SettingsReadResult readSettings(platform::Registry& store) {
    SettingsReadResult result;
    HKey key = 0;
    const Status opened = store.openKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyRead, key);
    // Either not-found code means a first start: member defaults, not the design state, and a
    // worker limit of 1.
    if (opened == platform::kErrorFileNotFound || opened == platform::kErrorPathNotFound) {
        result.takenWorkerLimit = result.values.multiThreads;
        return result;  // first start: the defaults, nothing written
    }
    result.values = SettingsValues::designState();
    // A key that exists but cannot be opened leaves takenWorkerLimit at 0, which workerLimit()
    // raises to 1.
    if (opened != 0) {
        result.ok = false;
        result.failedReason = "the key cannot be opened: " + zyn::SystemMessageText(opened);
        return result;
    }

    // Member defaults fill values that are absent from an existing key.
    const SettingsValues defaults;
    for (const SettingInfo& info : kTable) {
        platform::RegValue value;
        const Status status = store.queryValue(key, info.name, value);
        std::optional<std::string> text;
        // Only the two string types pass; REG_EXPAND_SZ text is used without expansion.
        if (status == 0) {
            if (value.type != platform::kRegSz && value.type != platform::kRegExpandSz) {
                result.ok = false;
                result.failedValue = info.name;
                result.failedReason =
                    std::string(info.name) + " is stored as " + typeName(value.type) + ", not as a string";
                // break leaves the loop but still reaches the closeKey below.
                break;
            }
            text = stringData(value);
        } else if (status != platform::kErrorFileNotFound) {
            result.ok = false;
            result.failedValue = info.name;
            result.failedReason =
                std::string(info.name) + " cannot be read: " + zyn::SystemMessageText(status);
            break;
        }
        switch (info.kind) {
            case SettingKind::Text:
                result.values.enumFileToLoad = text.value_or(defaults.enumFileToLoad);
                break;
            case SettingKind::Integer:
                result.values.multiThreads =
                    clampThreads(text ? settingInteger(*text, defaults.multiThreads) : defaults.multiThreads);
                // Taken when read: a value after it that cannot be read does not take it back.
                result.takenWorkerLimit = result.values.multiThreads;
                break;
            case SettingKind::Boolean: {
                const bool fallback = defaults.*booleanMember(info.name);
                result.values.*booleanMember(info.name) =
                    text ? settingInteger(*text, fallback ? 1 : 0) != 0 : fallback;
                break;
            }
        }
    }
    store.closeKey(key);
    return result;
}

namespace {

SettingsWriteResult writeNamed(platform::Registry& store, const SettingsValues& values,
                               const std::vector<const SettingInfo*>& which) {
    SettingsWriteResult result;
    HKey key = 0;
    const Status created =
        store.createKey(platform::kHkeyCurrentUser, kSettingsKey, platform::kKeyAllAccess, nullptr, key);
    // A key that cannot be created fails with an empty failedValue, as a key-level failure.
    if (created != 0) return {false, "", created};
    for (const SettingInfo* info : which) {
        const std::string text = settingText(values, info->name);
        platform::RegValue value{platform::kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
        // The terminating NUL is part of the stored bytes, as REG_SZ data carries it.
        value.data.push_back(0);
        const Status status = store.setValue(key, info->name, value);
        if (status != 0) {
            result = {false, info->name, status};
            break;
        }
    }
    // The key is closed after a failed write as well as on success.
    store.closeKey(key);
    return result;
}

}  // namespace

SettingsWriteResult writeSettings(platform::Registry& store, const SettingsValues& values) {
    std::vector<const SettingInfo*> all;
    for (const SettingInfo& info : kTable) all.push_back(&info);
    return writeNamed(store, values, all);
}

SettingsWriteResult writeSetting(platform::Registry& store, const SettingsValues& values,
                                 std::string_view name) {
    const SettingInfo* info = findSetting(name);
    // An unknown name fails with an invalid-parameter status without touching the store.
    if (!info) return {false, std::string(name), platform::kErrorInvalidParameter};
    return writeNamed(store, values, {info});
}

SettingsReadResult SettingsInForce::loadAtStart(platform::Registry& store) {
    SettingsReadResult result = readSettings(store);
    {
        std::lock_guard lock(mutex_);
        values_ = result.values;
        takenWorkerLimit_ = result.takenWorkerLimit;
    }
    // The dialog is shown after the lock is released, so values() and workerLimit() are not held
    // up by it.
    if (!result.ok) zyn::ShowMessageDialog(readFailedMessage(), kReadFailedCaption, false, 2, 3);
    return result;
}

SettingsValues SettingsInForce::values() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void SettingsInForce::assign(const SettingsValues& values) {
    std::lock_guard lock(mutex_);
    values_ = values;
}

int SettingsInForce::workerLimit() const {
    std::lock_guard lock(mutex_);
    return std::max(1, takenWorkerLimit_);
}

engine::RunSettings SettingsInForce::runSettings() const {
    // values() copies under the lock, so a run's settings come from one snapshot.
    return toRunSettings(values());
}

void SettingsEditor::open() {
    // Saves the values in force and the box state so that cancel() can restore both.
    opened_ = settings_.values();
    openedLiveEnabled_ = liveResultsEnabled_;
    okEnabled_ = false;
}

template <typename Change>
void SettingsEditor::change(Change&& apply) {
    SettingsValues v = settings_.values();
    const SettingsValues before = v;
    apply(v);
    if (v == before) return;
    settings_.assign(v);
    okEnabled_ = true;
}

void SettingsEditor::setEnumFileToLoad(std::string_view text) {
    change([&](SettingsValues& v) { v.enumFileToLoad = unquoteFileName(text); });
}
void SettingsEditor::setEnableWorkDomainCheck(bool on) {
    change([&](SettingsValues& v) { v.enableWorkDomainCheck = on; });
}
void SettingsEditor::setAlwaysPing(bool on) {
    change([&](SettingsValues& v) { v.alwaysPing = on; });
}
void SettingsEditor::setCheckForAdminPrivilege(bool on) {
    change([&](SettingsValues& v) { v.checkForAdminPrivilege = on; });
}
void SettingsEditor::setCheckForRRSRunning(bool on) {
    change([&](SettingsValues& v) { v.checkForRRSRunning = on; });
}
void SettingsEditor::setSkipAdminAssureRights(bool on) {
    change([&](SettingsValues& v) { v.skipAdminAssureRights = on; });
}
void SettingsEditor::setUseAltCredentials(bool on) {
    change([&](SettingsValues& v) { v.useAltCredentials = on; });
}
void SettingsEditor::setStartRegistryService(bool on) {
    change([&](SettingsValues& v) { v.startRegistryService = on; });
}

void SettingsEditor::setFollowServerFolders(bool on) {
    change([&](SettingsValues& v) { v.followServerFolders = on; });
}

bool SettingsEditor::setLiveResults(bool on) {
    if (!liveResultsEnabled_) return false;
    change([&](SettingsValues& v) { v.liveResults = on; });
    return true;
}

void SettingsEditor::setMultiThreads(int threads) {
    // Clamping first turns 0 into 1 and 40 into 30; an unchanged count returns early and leaves
    // live results and the box alone.
    threads = clampThreads(threads);
    if (threads == settings_.values().multiThreads) return;
    // Box and value move together: 3 threads switch live results off and disable the box, and
    // going back to 1 switches them on.
    liveResultsEnabled_ = threads == 1;
    change([&](SettingsValues& v) {
        v.multiThreads = threads;
        v.liveResults = threads == 1;
    });
}

std::optional<std::string> SettingsEditor::setByName(std::string_view name, std::string_view text) {
    const SettingInfo* info = findSetting(name);
    if (!info) {
        std::string known;
        // Lists every known name, separated by commas, so the user sees the choices.
        for (const SettingInfo& s : kTable) known += (known.empty() ? "" : ", ") + std::string(s.name);
        return "unknown setting '" + std::string(name) + "' (one of: " + known + ")";
    }
    switch (info->kind) {
        case SettingKind::Text:
            setEnumFileToLoad(text);
            return std::nullopt;
        case SettingKind::Integer: {
            int threads = 0;
            // Unlike settingInteger, only plain decimal digits with an optional minus pass: "$1F"
            // and " 5" are rejected, and "-3" fails the range check.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), threads);
            if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
                threads < kMinThreads || threads > kMaxThreads)
                return std::string(info->name) + " takes a whole number from 1 to 30, not '" +
                       std::string(text) + "'";
            setMultiThreads(threads);
            return std::nullopt;
        }
        case SettingKind::Boolean: {
            bool on = false;
            // Case is ignored for the words, so "TRUE" and "False" pass while "yes" or "2" are
            // errors.
            if (text == "1" || platform::equalsNoCase(text, "true"))
                on = true;
            else if (!(text == "0" || platform::equalsNoCase(text, "false")))
                return std::string(info->name) + " takes 0 or 1 (or false/true), not '" + std::string(text) +
                       "'";
            const std::string_view field = info->name;
            // LiveResults goes through setLiveResults so that the thread-count rule still holds.
            if (platform::equalsNoCase(field, "LiveResults")) {
                if (!setLiveResults(on))
                    return "LiveResults cannot be changed while more than one thread is active";
                return std::nullopt;
            }
            // Never null here, because LiveResults was handled above and every other Boolean name
            // has a row.
            change([&](SettingsValues& v) { v.*booleanMember(field) = on; });
            return std::nullopt;
        }
    }
    return std::nullopt;
}

ResultPages SettingsEditor::resultPages() const {
    const SettingsValues v = values();
    return resultPagesFor(v.liveResults, v.multiThreads);
}

SettingsWriteResult SettingsEditor::ok(platform::Registry& store) {
    // Writes all eleven values, changed or not.
    const SettingsWriteResult result = writeSettings(store, settings_.values());
    if (!result.ok) zyn::ShowMessageDialog(writeFailedMessage(), kWriteFailedCaption, false, 2, 3);
    okEnabled_ = false;
    return result;
}

void SettingsEditor::cancel() {
    // Restores the values seen at open(), undoing every change made since, including those made
    // through setByName.
    settings_.assign(opened_);
    liveResultsEnabled_ = openedLiveEnabled_;
    okEnabled_ = false;
}

}  // namespace qs::app
