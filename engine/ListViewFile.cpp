/*
 * Converts list lines to and from the list file's bytes, with file handling around that.
 * EncodeListViewFile writes each line with putU16, putI32 and putText, capping counts and texts at
 * what a 16-bit field holds. DecodeListViewFile walks the bytes with Reader, whose reads fail
 * instead of overrunning: first the counted lines, then whole wrapped blocks. SaveListViewFile and
 * LoadListViewFile map file-layer errors to ListViewFileError kinds.
 */
#include "engine/ListViewFile.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>

#include "platform/formats/TextEncoding.h"
#include "zyn/TableFile.h"

namespace qs::engine {

namespace {

namespace fs = std::filesystem;

// The largest value a u16 field holds; it caps both a text's byte length and a line's sub-item
// count.
constexpr std::size_t kMaxField = 0xFFFF;
// Lines a wrapped count stands for beyond what it shows.
constexpr std::size_t kCountWrap = 0x10000;

// Low byte first, and only the low 16 bits are kept, so callers must cap the value first: 300 is
// written as 2C 01.
void putU16(std::string& out, std::size_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void putI32(std::string& out, std::int32_t value) {
    // Going through uint32 writes the two's-complement bytes: -1 becomes FF FF FF FF.
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

void putText(std::string& out, const std::string& text) {
    std::string bytes = platform::utf8ToWindows1252(text, platform::UnassignedBytes::AsC1Controls);
    // The cut is made after conversion, so the limit counts the Windows-1252 bytes, not the UTF-8
    // input.
    if (bytes.size() > kMaxField) bytes.resize(kMaxField);
    putU16(out, bytes.size());
    out += bytes;
}

// Reads the stream; every read answers nothing once the bytes run out.
class Reader {
public:
    explicit Reader(std::string_view bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

    std::size_t position() const { return at_; }
    std::size_t remaining() const { return bytes_.size() - at_; }

    // A failed read leaves the position unchanged; a successful one moves past the field.
    std::optional<std::uint16_t> u16() {
        if (remaining() < 2) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += 2;
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }

    std::optional<std::int32_t> i32() {
        if (remaining() < 4) return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
        at_ += 4;
        const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) |
                                (static_cast<std::uint32_t>(p[3]) << 24);
        return static_cast<std::int32_t>(u);
    }

    std::optional<std::string> text() {
        const auto length = u16();
        // When the length field is present but its bytes are not, the two length bytes have
        // already been consumed.
        if (!length || remaining() < *length) return std::nullopt;
        const std::string_view raw = bytes_.substr(at_, *length);
        at_ += *length;
        return platform::windows1252ToUtf8(raw, platform::UnassignedBytes::AsC1Controls);
    }

    std::optional<ListViewLine> line() {
        const auto subItemCount = u16();
        const auto image = i32();
        if (!subItemCount || !image) return std::nullopt;
        auto caption = text();
        // Every sub-item takes at least its length field: a count the bytes cannot hold is cut
        // short here rather than allocated for.
        if (!caption || remaining() < 2u * *subItemCount) return std::nullopt;
        ListViewLine result{std::move(*caption), {}, *image};
        result.subItems.reserve(*subItemCount);
        for (std::uint16_t i = 0; i < *subItemCount; ++i) {
            auto item = text();
            if (!item) return std::nullopt;
            result.subItems.push_back(std::move(*item));
        }
        return result;
    }

private:
    std::string_view bytes_;
    std::size_t at_;
};

std::string baseName(std::string_view fileName) {
    // Both separators count, so "dir/a.lvf" and "dir\a.lvf" both give "a.lvf".
    const auto cut = fileName.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? fileName : fileName.substr(cut + 1));
}

}  // namespace

ListViewFileError::ListViewFileError(Kind kind, const std::string& text)
    : std::runtime_error(text), kind_(kind) {}

std::string EncodeListViewFile(const std::vector<ListViewLine>& lines) {
    std::string out(kListViewSignature);
    putU16(out, lines.size() % kCountWrap);
    for (const ListViewLine& line : lines) {
        const std::size_t subItems = std::min(line.subItems.size(), kMaxField);
        putU16(out, subItems);
        putI32(out, line.imageIndex);
        putText(out, line.caption);
        for (std::size_t i = 0; i < subItems; ++i) putText(out, line.subItems[i]);
    }
    return out;
}

DecodedListView DecodeListViewFile(std::string_view bytes, std::string_view fileName) {
    // substr never goes past the input, so a file shorter than the signature, even an empty one,
    // is reported as NotAList rather than failing here.
    if (bytes.substr(0, kListViewSignature.size()) != kListViewSignature)
        throw ListViewFileError(ListViewFileError::Kind::NotAList,
                                "\"" + baseName(fileName) + "\" is not a ListView file!");
    Reader reader(bytes, kListViewSignature.size());
    const auto count = reader.u16();
    if (!count)
        throw ListViewFileError(ListViewFileError::Kind::Unreadable,
                                "\"" + baseName(fileName) + "\" ends before its line count.");
    DecodedListView result;
    result.announcedCount = *count;
    // Example: 70,000 lines were written with the count 70,000 mod 65,536 = 4,464; those are read
    // here, and one wrapped block below supplies the other 65,536.
    for (std::size_t i = 0; i < *count; ++i) {
        auto line = reader.line();
        if (!line) {
            result.truncated = true;
            break;
        }
        result.lines.push_back(std::move(*line));
    }
    // A list of more than 65,535 lines was written with its count wrapped: what follows the
    // counted lines is then whole blocks of 65,536 more.
    while (!result.truncated && reader.remaining() > 0) {
        // The block is read from a copy, so a block that is not whole leaves reader at the end of
        // the lines already taken.
        Reader block = reader;
        std::vector<ListViewLine> more;
        for (std::size_t i = 0; i < kCountWrap; ++i) {
            auto line = block.line();
            if (!line) break;
            more.push_back(std::move(*line));
        }
        // A partial block is dropped entirely: none of its lines are added, and endOffset stays at
        // its start.
        if (more.size() != kCountWrap) break;
        std::move(more.begin(), more.end(), std::back_inserter(result.lines));
        reader = block;
    }
    result.endOffset = reader.position();
    return result;
}

void SaveListViewFile(const ListViewModel& list, const std::string& fileName) {
    try {
        zyn::WriteFileAtomically(fileName, EncodeListViewFile(list.lines()));
    } catch (const zyn::TableFileError& e) {
        throw ListViewFileError(ListViewFileError::Kind::Unwritable, e.what());
    }
}

DecodedListView LoadListViewFile(ListViewModel& list, const std::string& fileName) {
    std::error_code ec;
    // exists with an error code answers false when the query itself fails, so that case is also
    // reported as NotFound.
    if (!fs::exists(fs::path(fileName), ec))
        throw ListViewFileError(ListViewFileError::Kind::NotFound,
                                "File \"" + baseName(fileName) + "\" does not exist!");
    std::string bytes;
    try {
        bytes = zyn::ReadTableFileBytes(fileName);
    } catch (const zyn::TableFileError& e) {
        throw ListViewFileError(ListViewFileError::Kind::Unreadable, e.what());
    }
    DecodedListView decoded = DecodeListViewFile(bytes, fileName);
    // The lines are assigned only after decoding succeeds, so a throw above leaves the list as it
    // was.
    list.assign(decoded.lines);
    return decoded;
}

}  // namespace qs::engine
