#pragma once
// Which lab folder a run works against. A lab named with --lab is used in place. Without
// one, the program works on its own copy of the built-in demo lab in the data directory
// (the built-in lab ships read-only with the program), made on first use and made anew by
// `quillsend-cli lab reset`.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/lab/LabNetwork.h"

namespace qs::app {

class LabSelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The read-only demo lab shipped with the program: "lab/demo" beside the executable or in
// ../share/quillsend/, else the source tree's copy.
std::filesystem::path BuiltInDemoLab();

// Folder of the working copy of the demo lab inside the data directory.
std::filesystem::path DemoLabCopy(const std::string& dataDir);

// The lab to use: labOption when given (must be a folder), else the demo copy, made when
// it does not exist yet. Throws LabSelectionError with a one-line reason.
std::filesystem::path ResolveLabDirectory(const std::string& labOption, const std::string& dataDir);

// Replaces the demo copy with a fresh copy of the built-in lab; answers its folder.
std::filesystem::path ResetDemoLabCopy(const std::string& dataDir);

// Opens the chosen lab. The latency of lab computers is scaled by the environment
// variable QS_LAB_LATENCY (a number; default 1, 0 answers at once).
std::unique_ptr<platform::lab::LabNetwork> OpenLab(const std::string& labOption, const std::string& dataDir);

}  // namespace qs::app
