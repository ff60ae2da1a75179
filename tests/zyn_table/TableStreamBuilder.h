/*
 * Builds a binary table stream in memory through chained calls. Most calls append a one-byte type
 * tag and then the value's little-endian payload, so tests can spell out exact bytes; raw, byte
 * and le32 append without a tag. Every method returns the builder, and bytes() exposes what has
 * been built. Nothing is checked, so malformed streams can be built as easily as valid ones.
 */
#pragma once
// Writes binary table streams value by value, independently of the code under test,
// so tests can state the expected bytes and craft old or broken files.

#include <cstdint>
#include <string>
#include <string_view>

namespace qs::test {

class TableStreamBuilder {
public:
    TableStreamBuilder& raw(std::string_view bytes) {
        out_.append(bytes);
        return *this;
    }
    TableStreamBuilder& byte(int b) {
        out_ += static_cast<char>(b);
        return *this;
    }
    TableStreamBuilder& signature() { return raw("TPF0"); }
    TableStreamBuilder& list() { return byte(1); }
    TableStreamBuilder& end() { return byte(0); }
    TableStreamBuilder& boolean(bool v) { return byte(v ? 9 : 8); }
    // Masks to the low byte, so -1 is written as tag 2 followed by 0xFF.
    TableStreamBuilder& int8(int v) { return byte(2).byte(v & 0xFF); }
    // Low byte first: 300 (0x012C) becomes 3, 0x2C, 0x01.
    TableStreamBuilder& int16(int v) { return byte(3).byte(v & 0xFF).byte((v >> 8) & 0xFF); }
    TableStreamBuilder& int32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return byte(4).le32(u);
    }
    // Bare four-byte little-endian value with no tag; int32, longStr and utf8 put their own tag in
    // front of it.
    TableStreamBuilder& le32(std::uint32_t u) {
        return byte(u & 0xFF).byte((u >> 8) & 0xFF).byte((u >> 16) & 0xFF).byte((u >> 24) & 0xFF);
    }
    TableStreamBuilder& str(std::string_view s) {  // tag 6
        // The length takes a single byte after the tag, unlike longStr and utf8, which use four.
        byte(6).byte(static_cast<int>(s.size()));
        return raw(s);
    }
    TableStreamBuilder& longStr(std::string_view s) {  // tag 12
        byte(12).le32(static_cast<std::uint32_t>(s.size()));
        return raw(s);
    }
    TableStreamBuilder& utf8(std::string_view s) {  // tag 20
        byte(20).le32(static_cast<std::uint32_t>(s.size()));
        return raw(s);
    }
    TableStreamBuilder& extended(std::string_view tenBytes) { return byte(5).raw(tenBytes); }
    // One field definition entry of version 251.
    TableStreamBuilder& fieldDef(std::string_view name, std::string_view type, int size, int width) {
        str(name).str(type);
        // Values below 128 use the one-byte integer form and larger ones the two-byte form, so a
        // size of 200 is written with tag 3.
        size < 128 ? int8(size) : int16(size);
        str(name).str("");
        width < 128 ? int8(width) : int16(width);
        return boolean(false).boolean(false).str("Data").str("");
    }
    const std::string& bytes() const { return out_; }

private:
    std::string out_;
};

}  // namespace qs::test
