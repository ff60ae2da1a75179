#pragma once
// The decoded content of one shell link: what the shortcut engine and the command line
// set. ShellLinkWriter turns it into the on-disk bytes.

#include <cstdint>
#include <string>

namespace qs::engine {

struct ShellLink {
    // Texts are UTF-8 and are stored as written: environment variables such as %windir%
    // stay unexpanded for the shell of the computer where the link is used.
    std::string targetPath;  // as the target computer sees it (C:\..., \\server\share\..., %var%\...)
    std::string arguments;
    std::string workingDirectory;  // empty: the target's directory with its trailing backslash
    std::string description;
    std::string iconLocation;  // empty: the target itself
    std::int32_t iconIndex = 0;
    std::uint32_t showCommand = 1;  // a window show value: 1 normal, 2 or 7 minimized, 3 maximized
    std::uint16_t hotKey = 0;       // low byte the key, high byte the modifiers; 0 for none
    bool targetIsDirectory = false;
    // The folder that will hold the link, as the target computer sees it (C:\Users\jo\Desktop).
    // When it is on the target's drive the link also records the target relative to it, which
    // keeps the link working when the whole drive is mounted under another letter.
    std::string linkFolder;
};

}  // namespace qs::engine
