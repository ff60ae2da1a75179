#pragma once
// Where Quillsend keeps its data files ("Database" folder, Machines.nml,
// AlternateCredentials.acr, the log): the folder given on the command line, else the
// program's own folder when it takes files (portable use, as on Windows, and a build folder),
// else the user's data folder ($XDG_DATA_HOME/Quillsend, by default ~/.local/share/Quillsend).
// An installed program's folder never takes files, even where it could be written (root's
// /usr/bin): it is shared by every user and belongs to the package.

#include <stdexcept>
#include <string>

namespace qs::app {

class DataDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creates the folder when it does not exist yet; throws DataDirectoryError when it cannot.
std::string ResolveDataDirectory(const std::string& requested);

// The choice alone, without touching the disk; for tests and for showing the user.
// `programDirTakesFiles`: writable and not an installed program's folder.
std::string ChooseDataDirectory(const std::string& requested, const std::string& programPath,
                                bool programDirTakesFiles, const std::string& xdgDataHome,
                                const std::string& home);

// Whether the folder is the `bin` of an installed Quillsend: beside ../share/quillsend, where the
// package puts the demo lab.
bool IsInstalledProgramFolder(const std::string& programDir);

}  // namespace qs::app
