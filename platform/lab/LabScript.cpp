/*
 * Keeps a lab's journal of calls, its scripted answers, its hooks and a few test settings, all
 * behind one mutex. Backends call handle: it journals the call while recording, returns the first
 * matching answer and counts down its uses, or else asks the hooks in order. active_ is an atomic
 * summary recomputed after each change to recording, answers or hooks. A thread-local depth lets
 * set-up code mark scopes as unscripted.
 */
#include "platform/lab/LabScript.h"

#include <algorithm>
#include <cctype>

#include "platform/formats/AsciiCase.h"

namespace qs::platform::lab {

namespace {

// Set-up scopes of the calling thread (they may nest).
thread_local int tUnscriptedDepth = 0;

// Strips leading backslashes and forward slashes; for example "\\PC01" becomes "PC01".
std::string_view withoutBackslashes(std::string_view name) {
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
    return name;
}

bool callMatches(std::string_view wanted, std::string_view call) {
    return wanted == LabScript::kAny || equalsNoCase(wanted, call);
}

// kAny matches everything. When a computer name was found it is compared; otherwise the raw
// machine name is compared after its leading slashes are stripped.
bool computerMatches(std::string_view wanted, std::string_view computer, std::string_view machine) {
    if (wanted == LabScript::kAny) return true;
    wanted = withoutBackslashes(wanted);
    if (!computer.empty()) return equalsNoCase(wanted, computer);
    return equalsNoCase(wanted, withoutBackslashes(machine));
}

}  // namespace

// Scopes nest: each object adds one to this thread's depth, and suppressed stays true while any of
// them is alive.
LabScript::Unscripted::Unscripted() {
    ++tUnscriptedDepth;
}
LabScript::Unscripted::~Unscripted() {
    --tUnscriptedDepth;
}

bool LabScript::suppressed() {
    return tUnscriptedDepth > 0;
}

// Callers hold mutex_, so the three fields it reads cannot change while the summary is computed.
void LabScript::updateActive() {
    active_.store(recording_ || !answers_.empty() || !hooks_.empty(), std::memory_order_release);
}

void LabScript::setRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    updateActive();
}

bool LabScript::recording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

std::vector<LabCall> LabScript::calls() const {
    std::lock_guard lock(mutex_);
    return journal_;
}

std::vector<LabCall> LabScript::calls(std::string_view call, std::string_view computer) const {
    std::lock_guard lock(mutex_);
    std::vector<LabCall> out;
    for (const auto& c : journal_) {
        if (callMatches(call, c.call) && computerMatches(computer, c.computer, c.machine)) out.push_back(c);
    }
    return out;
}

std::size_t LabScript::count(std::string_view call, std::string_view computer) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(journal_.begin(), journal_.end(), [&](const LabCall& c) {
        return callMatches(call, c.call) && computerMatches(computer, c.computer, c.machine);
    }));
}

void LabScript::clearCalls() {
    std::lock_guard lock(mutex_);
    journal_.clear();
}

// Calls with times of zero or less are ignored. Answers are tried in the order added, so an
// earlier one for the same call and computer shadows later ones until it is used up; answer(call,
// "PC01", 5, 2) answers the next two matching calls with 5.
void LabScript::answer(std::string_view call, std::string_view computer, Status status, int times) {
    if (times <= 0) return;
    std::lock_guard lock(mutex_);
    answers_.push_back({std::string(call), std::string(computer), status, times});
    updateActive();
}

std::size_t LabScript::unusedAnswers() const {
    std::lock_guard lock(mutex_);
    std::size_t left = 0;
    for (const auto& a : answers_) left += static_cast<std::size_t>(a.left);
    return left;
}

// Hooks are held by shared_ptr, so handle can copy the list and run the hooks after unlocking; a
// removeHook meanwhile does not destroy a hook that is running.
LabScript::HookId LabScript::addHook(Hook hook) {
    std::lock_guard lock(mutex_);
    const HookId id = nextHook_++;
    hooks_.emplace_back(id, std::make_shared<const Hook>(std::move(hook)));
    updateActive();
    return id;
}

void LabScript::removeHook(HookId id) {
    std::lock_guard lock(mutex_);
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](const auto& h) { return h.first == id; }),
                 hooks_.end());
    updateActive();
}

void LabScript::clearAnswers() {
    std::lock_guard lock(mutex_);
    answers_.clear();
    hooks_.clear();
    updateActive();
}

void LabScript::setLocalVersion(std::optional<OsVersionInfo> version) {
    std::lock_guard lock(mutex_);
    localVersion_ = version;
}

std::optional<OsVersionInfo> LabScript::localVersion() const {
    std::lock_guard lock(mutex_);
    return localVersion_;
}

// The computer is stored upper-cased without leading slashes; lookups compare both names
// case-insensitively.
void LabScript::hangServiceStops(std::string_view computer, std::string_view service) {
    std::lock_guard lock(mutex_);
    hangingStops_.emplace_back(toUpper(withoutBackslashes(computer)), std::string(service));
}

bool LabScript::serviceStopHangs(std::string_view computer, std::string_view service) const {
    std::lock_guard lock(mutex_);
    return std::any_of(hangingStops_.begin(), hangingStops_.end(), [&](const auto& h) {
        return equalsNoCase(h.first, withoutBackslashes(computer)) && equalsNoCase(h.second, service);
    });
}

// The call is journaled before any answer is chosen, so answered calls are recorded too. Scripted
// answers win over hooks. nullopt means nothing intervened and the backend carries on normally.
std::optional<Status> LabScript::handle(std::string_view call, std::string_view machine,
                                        std::string_view computer, std::string_view subject,
                                        std::string_view detail) {
    LabCall entry{std::string(call), std::string(machine), toUpper(computer), std::string(subject),
                  std::string(detail)};
    std::vector<std::shared_ptr<const Hook>> hooks;
    {
        std::lock_guard lock(mutex_);
        if (recording_) journal_.push_back(entry);
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (!callMatches(it->call, call) || !computerMatches(it->computer, entry.computer, machine))
                continue;
            const Status status = it->status;
            // Erasing here is safe for the loop because the function returns at once.
            if (--it->left == 0) {
                answers_.erase(it);
                updateActive();
            }
            return status;
        }
        // Hooks run in the order added; the first one that returns a status decides.
        for (const auto& [id, hook] : hooks_) hooks.push_back(hook);
    }
    // Outside the lock: a hook may take its time or read the journal.
    for (const auto& hook : hooks) {
        if (auto status = (*hook)(entry)) return status;
    }
    return std::nullopt;
}

}  // namespace qs::platform::lab
