// quillsend-cli: the Quillsend engine without windows.

#include <iostream>
#include <string>
#include <vector>

#include "cli/Program.h"
#include "platform/host/Memory.h"
#include "platform/host/SecretStore.h"

int main(int argc, char** argv) {
    // Before anything can hold a password: no core dump and no debugger of another process
    // may show one, even of a command that never opens the secret store itself.
    qs::platform::host::ProtectProcessSecrets();
    qs::platform::host::KeepFreedMemoryForReuse();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qs::cli::RunProgram(argv[0], args,
                               {.out = std::cout,
                                .err = std::cerr,
                                .errIsTerminal = qs::platform::host::IsTerminal(2),
                                .passwordInput = 0});
}
