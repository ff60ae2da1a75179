// Texts that reach the library from remote registries and from typed input: SID texts,
// machine names, version texts and %VARIABLE% references. None may crash the library, a SID
// that parses must read back to itself, and expansion must always end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "zyn/MachineName.h"
#include "zyn/OsKind.h"
#include "zyn/SecurityId.h"
#include "zyn/UserProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    using namespace qs::zyn;

    Sid sid;
    if (StringToSid(text, sid)) {
        std::string back;
        if (!SidToString(sid, back)) __builtin_trap();
        Sid again;
        if (!StringToSid(back, again) || !(again == sid)) __builtin_trap();
        std::uint32_t rid = 0;
        (void)SidRid(sid, rid);
        (void)SidIsOfClass(sid, acAdministrators);
    }
    (void)IsUserSidString(text, true);
    (void)OsKindFromVersion(text);
    if (IsSafeMachineName(text) && IncludeUncPrefix(text).find('\\', 2) != std::string::npos)
        __builtin_trap();

    VariableList variables;
    variables.Add("%SYSTEMROOT%", "C:\\WINDOWS");
    variables.Add("%SELF%", "%SELF%x");
    variables.Add("%TEMP%", "%SYSTEMROOT%\\Temp");
    std::string expanded = text;
    (void)ExpandVariables(expanded, variables);
    return 0;
}
