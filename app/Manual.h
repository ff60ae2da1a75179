#pragma once
// Where the user manual is read from. It ships with the program like the demo lab: in
// ../share/quillsend/manual beside an installed executable, or "manual" in the program's own
// folder for a portable copy; a build run from its tree reads the source tree's docs/manual,
// so the manual a developer edits is the one the help window shows.

#include <filesystem>

namespace qs::app {

// The manual's file of contents; the folder that holds it is the manual.
inline constexpr const char* kManualIndexFile = "index.md";

// The folder of the manual's pages (it holds kManualIndexFile), or the source tree's folder
// when no shipped copy is found.
std::filesystem::path BuiltInManual();

}  // namespace qs::app
