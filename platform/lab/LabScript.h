#pragma once
// What a test or a rehearsal can see and steer of a running lab, beyond its folder:
//
//   - a journal of the calls that reach the lab, to count them or to see what they asked for
//     ("no RegConnectRegistry reached PC01", "the second lookup asked for .\PC01\jdoe");
//   - scripted answers: "the next 2 RegQueryValueEx on PC01 answer 1722";
//   - hooks that decide the answer of any call they choose;
//   - two behaviours a lab folder cannot describe: the local computer reporting another
//     Windows family, and services that hang while they stop.
//
//   auto& script = lab.script();                       // LabNetwork::script()
//   script.setRecording(true);
//   script.answer("OpenSCManager", "PC01", 5);         // once
//   ... the code under test ...
//   EXPECT_EQ(script.count("RegConnectRegistry", "PC01"), 0u);
//
// Every member may be called from any thread while workers run calls. Answers and hooks
// change nothing in the lab: a scripted call answers its code at once, without latency,
// and leaves its outputs empty (so an answer of 0 is a success that brings nothing, the way
// a misbehaving server can answer). The journal keeps every call while recording is on and
// grows without bound: it is meant for tests and short rehearsals.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LocalSystem.h"
#include "platform/Win32.h"

namespace qs::platform::lab {

// One call as it reached the lab. Names of calls are those of docs/lab-format.md
// ("failFirst"), plus LsaQueryInformationPolicy, RegQueryInfoKey, WNetCancelConnection2,
// WNetOpenEnum, WNetEnumResource, gethostbyname, gethostbyaddr and Sleep.
//
//   call                              machine            subject             detail
//   RegConnectRegistry                name as given      HKEY_LOCAL_MACHINE / HKEY_USERS
//   RegOpenKeyEx, RegCreateKeyEx,                        key path below the  RegCreateKeyEx: "security
//   RegDeleteKey, RegQueryInfoKey,                       root                descriptor: N bytes" when
//   RegEnumKeyEx, RegEnumValue                                               one is given; enumerations:
//                                                                            the index
//   RegQueryValueEx, RegSetValueEx,                      value name          key path below the root
//   RegDeleteValue
//   RegLoadKey, RegUnLoadKey                             key name            RegLoadKey: the hive file
//   OpenSCManager                     name as given
//   OpenService, StartService,                           service name        ControlService: the control
//   ControlService, QueryService…,
//   EnumDependentServices
//   Net…, LsaOpenPolicy               server as given    NetUser…: the user; NetGetDCName: the domain
//   LookupAccountName / …Sid          system as given    account name / SID text
//   WNetAddConnection2                remote name        user name ("" for   "default password", "empty
//                                                        the caller's own)   password" or "password"
//   WNetCancelConnection2             name as given
//   IcmpSendEcho                      address            -                   the payload's bytes
//   gethostbyname / gethostbyaddr     name / address
//   WmiConnect                        server as given    the query           the namespace
//   file calls (GetFileAttributes …)                     the path            CopyFile: the destination
//   Sleep (the local computer's)                         milliseconds
//
// Passwords never appear: only whether one was given.
struct LabCall {
    std::string call;
    std::string machine;   // the computer name or address the caller gave, where the call takes one
    std::string computer;  // the lab computer the call reaches, upper case; empty when none (name lookups
                           // reach the resolver, not a computer)
    std::string subject;
    std::string detail;
};

class LabScript {
public:
    // Matches every call, or every computer.
    static constexpr std::string_view kAny = "*";

    // A hook sees each call before the lab answers it; it answers a code to replace the call's
    // answer or nothing to let the lab answer. It runs on the calling worker's thread, without
    // the script's lock held, so it must be thread-safe itself; it may read the journal or
    // change answers and hooks (which apply from the next call on).
    using Hook = std::function<std::optional<Status>(const LabCall&)>;
    using HookId = std::uint64_t;

    LabScript() = default;
    LabScript(const LabScript&) = delete;
    LabScript& operator=(const LabScript&) = delete;

    // ---- the journal ---------------------------------------------------------------------
    void setRecording(bool on);
    bool recording() const;
    std::vector<LabCall> calls() const;
    // Calls named `call` (kAny: all) that reach `computer`; a computer matches the lab
    // computer a call reached or, for a call that reached none, the name or address it was
    // given (without leading backslashes). Letter case does not matter.
    std::vector<LabCall> calls(std::string_view call, std::string_view computer = kAny) const;
    std::size_t count(std::string_view call, std::string_view computer = kAny) const;
    void clearCalls();

    // ---- answers ---------------------------------------------------------------------------
    // The next `times` calls named `call` that reach `computer` (kAny: any) answer `status`
    // instead of doing their work. Answers are used in the order they were given, before
    // any hook is asked. For calls that answer an NTSTATUS (Lsa…) or an HRESULT (WmiConnect)
    // the Windows code is turned into its counterpart (5 access denied, else "RPC server
    // unavailable"); for IcmpSendEcho it is the IP status of a failed echo (0: an echo
    // answered at once); for Sleep anything but 0 ends the sleep early.
    void answer(std::string_view call, std::string_view computer, Status status, int times = 1);
    // How many scripted answers have not been used yet.
    std::size_t unusedAnswers() const;
    HookId addHook(Hook hook);
    // A hook removed while another thread runs it finishes that call.
    void removeHook(HookId id);
    // Forgets every answer and hook.
    void clearAnswers();

    // ---- behaviours a lab folder cannot describe --------------------------------------------
    // The local computer reports this version from GetVersionEx (for example a Windows 98
    // platform, to rehearse the paths a program takes there); nullopt: what its registry says.
    void setLocalVersion(std::optional<OsVersionInfo> version);
    std::optional<OsVersionInfo> localVersion() const;
    // From now on a stop of `service` on `computer` leaves it STOP_PENDING for good, with a
    // check point that never moves and a wait hint of 2 seconds: a service hanging in its
    // stop handler.
    void hangServiceStops(std::string_view computer, std::string_view service);
    bool serviceStopHangs(std::string_view computer, std::string_view service) const;

    // ---- for the lab's backends ------------------------------------------------------------
    // Records the call and answers it when an answer or a hook says so; nullopt to go on.
    std::optional<Status> onCall(std::string_view call, std::string_view machine, std::string_view computer,
                                 std::string_view subject = {}, std::string_view detail = {}) {
        if (!active_.load(std::memory_order_acquire) || suppressed()) return std::nullopt;
        return handle(call, machine, computer, subject, detail);
    }
    // True while anything could record or answer a call (so callers may skip building texts).
    bool active() const { return active_.load(std::memory_order_acquire) && !suppressed(); }

    // While one lives, the calls of its thread are neither recorded nor answered: a test's
    // own set-up (editing a computer's registry) stays out of what it checks.
    class Unscripted {
    public:
        Unscripted();
        ~Unscripted();
        Unscripted(const Unscripted&) = delete;
        Unscripted& operator=(const Unscripted&) = delete;
    };

private:
    struct Answer {
        std::string call;
        std::string computer;
        Status status = 0;
        int left = 0;
    };

    static bool suppressed();
    std::optional<Status> handle(std::string_view call, std::string_view machine, std::string_view computer,
                                 std::string_view subject, std::string_view detail);
    void updateActive();  // caller holds mutex_

    mutable std::mutex mutex_;
    std::atomic<bool> active_{false};
    bool recording_ = false;
    std::vector<LabCall> journal_;
    std::vector<Answer> answers_;
    std::vector<std::pair<HookId, std::shared_ptr<const Hook>>> hooks_;
    HookId nextHook_ = 1;
    std::optional<OsVersionInfo> localVersion_;
    std::vector<std::pair<std::string, std::string>> hangingStops_;  // upper-case computer, service
};

}  // namespace qs::platform::lab
