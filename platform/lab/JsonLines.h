#pragma once
// Lab files are JSON written by people, so every problem must point at a line. The JSON
// library does not keep positions, so this scanner walks the (already valid) text once
// and remembers the line of every value by its JSON pointer ("/services/2/state").

#include <string>
#include <unordered_map>

namespace qs::platform::lab {

class JsonLines {
public:
    explicit JsonLines(const std::string& text);
    // Line of the value at `pointer`, else of its nearest ancestor; 1 for the root.
    int lineOf(const std::string& pointer) const;
    // Whether the text holds a value at exactly `pointer`.
    bool has(const std::string& pointer) const { return lines_.count(pointer) > 0; }

private:
    std::unordered_map<std::string, int> lines_;
};

// Line of byte offset `offset` in `text` (1-based), for parse errors.
int lineAtOffset(const std::string& text, std::size_t offset);

}  // namespace qs::platform::lab
