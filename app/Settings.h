#pragma once
// The application settings: eleven values under HKEY_CURRENT_USER\Software\Quillsend\Settings in
// the real user's store (platform::userStore), every one a REG_SZ string. They are read once
// at start into the settings in force, which the settings window changes at once and the
// action run and the connection analysis read while they work; only OK writes them back.
//
// The rules of the settings window live here too (SettingsEditor): which result pages show,
// how the thread count and the live-results box pull on each other, Cancel and Esc. A window
// only shows the state; the command line changes settings through the same editor.

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/RunSettings.h"
#include "platform/Registry.h"

namespace qs::app {

inline constexpr const char* kSettingsKey = "Software\\Quillsend\\Settings";
inline constexpr int kMinThreads = 1;
inline constexpr int kMaxThreads = 30;

struct SettingsValues {
    std::string enumFileToLoad;
    bool enableWorkDomainCheck = false;
    bool alwaysPing = true;
    bool checkForAdminPrivilege = true;
    bool checkForRRSRunning = false;
    bool skipAdminAssureRights = true;
    bool useAltCredentials = true;
    bool startRegistryService = true;
    bool liveResults = true;
    int multiThreads = 1;
    // Folders redirected to a file server are followed, to servers of the computer's domain
    // only. Off: a user of a managed computer could otherwise point the administrator's work,
    // and the credentials offered with it, at a server of their choosing.
    bool followServerFolders = false;

    // What the window holds before anything is read: every box off, one thread.
    static SettingsValues designState();
    bool operator==(const SettingsValues&) const = default;
};

enum class SettingKind { Text, Boolean, Integer };

struct SettingInfo {
    const char* name;  // the registry value name
    SettingKind kind;
};

// The values in the order they are read and written (the newest last, so that a store written
// by an older version reads as it did).
inline constexpr std::size_t kSettingCount = 11;
const std::array<SettingInfo, kSettingCount>& settingsTable();
// The entry whose name matches without regard to case (as registry names do).
const SettingInfo* findSetting(std::string_view name);

// A value as it is stored: texts as they are, booleans "0"/"1", integers as decimal digits.
std::string settingText(const SettingsValues& values, std::string_view name);

// The stored text read as an integer: optional blanks and sign, decimal digits or a "$"/"0x"
// hexadecimal number; anything else (or a number out of range) gives the default.
int settingInteger(std::string_view text, int defaultValue);
// The thread count as the window's spin edit holds it: 1..30.
int clampThreads(int threads);

// "Having over 5. active threads ..." for 6 or more threads, else empty.
std::string threadsMessage(int threads);

// The results area: "Detailed Results" always shows; these two follow live results and the
// thread count.
struct ResultPages {
    bool liveResults = false;
    bool multiTaskingResults = false;
    bool operator==(const ResultPages&) const = default;
};
ResultPages resultPagesFor(bool liveResults, int threads);
// At start the rule above applies and then "Live Results" shows whenever live results are on.
ResultPages startupResultPages(bool liveResults, int threads);

// The file edit's rule for typed or chosen names: a text that starts with a double quote is
// replaced by what lies between its first two double quotes.
std::string unquoteFileName(std::string_view text);

engine::RunSettings toRunSettings(const SettingsValues& values);

// Texts of the two failures.
inline constexpr const char* kReadFailedCaption = "Failed To Read Settings";
inline constexpr const char* kWriteFailedCaption = "Failed To Write Settings";
std::string readFailedMessage();
std::string writeFailedMessage();

struct SettingsReadResult {
    // Values read before a failure keep what was read; the rest keep the design state.
    SettingsValues values;
    bool ok = true;
    std::string failedValue;   // the value that could not be read ("" for the key itself)
    std::string failedReason;  // why, for a log or the command line (never a value's content)
    // The thread count taken as the run's worker limit; 0 when reading failed before.
    int takenWorkerLimit = 0;
};

// Reading in table order. A missing key or value gives the default; a value of another type
// than a string, or a key that cannot be opened for another reason than absence, fails.
SettingsReadResult readSettings(platform::Registry& store);

struct SettingsWriteResult {
    bool ok = true;
    std::string failedValue;
    platform::Status status = 0;
};
// Writes the ten values in table order, creating the key; stops at the first failure (the
// values written before it stay written).
SettingsWriteResult writeSettings(platform::Registry& store, const SettingsValues& values);
// Writes one value only (repairing a value that could not be read without rewriting the
// others, which were not read either).
SettingsWriteResult writeSetting(platform::Registry& store, const SettingsValues& values,
                                 std::string_view name);

// The settings in force, shared by the window that edits them and the workers that read them.
class SettingsInForce {
public:
    SettingsInForce() = default;

    // Start: reads the store. A failure shows "Failed To Read Settings" (message dialog,
    // error icon) and leaves the values the reading rule gives.
    SettingsReadResult loadAtStart(platform::Registry& store);

    SettingsValues values() const;
    void assign(const SettingsValues& values);

    // The number of workers an action run may start at once: the thread count read at start.
    // It is at least 1 even when reading failed before the count was taken, so that a run
    // always makes progress and ends.
    int workerLimit() const;

    // One copy of the values in force for an action run to take at its start.
    engine::RunSettings runSettings() const;

private:
    mutable std::mutex mutex_;
    SettingsValues values_;
    int takenWorkerLimit_ = 0;
};

// The settings window's behaviour over the settings in force. Every change acts on the
// settings in force at once; OK writes them, Cancel restores what open() saw, close() (Esc or
// the close box) keeps the changes in force without writing them.
class SettingsEditor {
public:
    explicit SettingsEditor(SettingsInForce& settings) : settings_(settings) {}

    void open();
    bool okEnabled() const { return okEnabled_; }
    SettingsValues values() const { return settings_.values(); }

    void setEnumFileToLoad(std::string_view text);
    void setEnableWorkDomainCheck(bool on);
    void setAlwaysPing(bool on);
    void setCheckForAdminPrivilege(bool on);
    void setCheckForRRSRunning(bool on);
    void setSkipAdminAssureRights(bool on);
    void setUseAltCredentials(bool on);
    void setStartRegistryService(bool on);
    void setFollowServerFolders(bool on);
    // Refused (false) while the box is disabled by a thread count above 1.
    bool setLiveResults(bool on);
    // Clamped to 1..30. One thread switches live results on and enables the box; more
    // switch them off and disable it.
    void setMultiThreads(int threads);

    // For the command line: the value named as in the registry, from its stored text form
    // ("0"/"1" or "true"/"false" for booleans, 1..30 for the thread count). Answers an error
    // text for a bad name or value, nothing when the value was set.
    std::optional<std::string> setByName(std::string_view name, std::string_view text);

    bool liveResultsEnabled() const { return liveResultsEnabled_; }
    std::string message() const { return threadsMessage(values().multiThreads); }
    ResultPages resultPages() const;

    // Writes the values in force; a failure shows "Failed To Write Settings". The window
    // closes either way.
    SettingsWriteResult ok(platform::Registry& store);
    void cancel();
    void close() {}

private:
    template <typename Change>
    void change(Change&& apply);

    SettingsInForce& settings_;
    SettingsValues opened_;
    bool openedLiveEnabled_ = true;
    bool liveResultsEnabled_ = true;
    bool okEnabled_ = false;
};

}  // namespace qs::app
