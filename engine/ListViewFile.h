#pragma once
// The list file ("LVF") a results list is saved to and loaded from. Little-endian, no padding,
// texts in Windows-1252 without terminator:
//   "LVF", u16 line count (modulo 65536), then per line:
//   u16 sub-item count S, i32 image, u16 caption length, caption, S x (u16 length, bytes).
// Encoding and decoding work on bytes; the file functions add the file around them.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Results.h"

namespace qs::engine {

inline constexpr std::string_view kListViewSignature = "LVF";
inline constexpr const char* kListViewErrorTitle = "I/O Error";

// Why a list file was not loaded. what() is the message box text; the list stays as it was.
class ListViewFileError : public std::runtime_error {
public:
    enum class Kind { NotFound, NotAList, Unreadable, Unwritable };
    ListViewFileError(Kind kind, const std::string& text);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct DecodedListView {
    std::vector<ListViewLine> lines;
    std::uint16_t announcedCount = 0;  // the count the file gives
    // The file ended before its last announced line: `lines` holds the whole lines before that.
    bool truncated = false;
    // Offset of the first byte no line was read from.
    std::size_t endOffset = 0;
};

// The file's bytes. Texts are written in Windows-1252 (a character it lacks becomes "?"); a text
// longer than 65,535 bytes is cut there, as its length field allows no more.
std::string EncodeListViewFile(const std::vector<ListViewLine>& lines);

// Lines of the bytes. Throws ListViewFileError (NotAList) when the signature is missing and
// (Unreadable) when even the line count is missing. A file whose count wrapped (more than 65,535
// lines) is read completely when the bytes after the counted lines are whole blocks of 65,536
// lines; other bytes after the counted lines are ignored.
DecodedListView DecodeListViewFile(std::string_view bytes, std::string_view fileName = {});

// SaveListViewFile: writes every line of the list; the file is replaced only once it is
// completely written. Throws ListViewFileError (Unwritable).
void SaveListViewFile(const ListViewModel& list, const std::string& fileName);

// LoadListViewFile: replaces the list's lines by the file's. A missing file gives
// "File \"NAME\" does not exist!", a file without the signature "\"NAME\" is not a ListView
// file!" (NAME without its folder); in both cases the list keeps its lines. A short file loads
// the whole lines before its end and answers truncated.
DecodedListView LoadListViewFile(ListViewModel& list, const std::string& fileName);

}  // namespace qs::engine
