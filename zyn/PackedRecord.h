#pragma once
// A table record's values in one block of memory, and the values it holds as they are handed
// out: FieldValue (owning) and FieldView (texts as views into the record). MemTable.h says why
// records are kept like this.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qs::zyn {

// Null, or the one form a field type keeps its value in:
//  bool for Boolean; int64 for integer types, LargeInt and (scaled by 10000) Currency/BCD;
//  double for Float and the date-time types; string for texts and blobs.
// Every function that takes a FieldValue takes the kept form as it is, so a value read from a
// table can always be written back. A Currency/BCD amount is given as a double or a text
// ("12.345"); an int64 for such a field is already in ten-thousandths.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// A value as a record holds it: a text is a view into the record, valid until the record
// changes or goes. Reading a view allocates nothing.
using FieldView = std::variant<std::monostate, bool, std::int64_t, double, std::string_view>;

FieldView ViewOf(const FieldValue& value);
FieldValue ValueOf(const FieldView& view);

// Thrown for misuse of the table (unknown field, no current record, value of the wrong kind).
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Memory for the blocks of a table's records, taken from the system in large pieces and given
// back all at once. A table's records go to and from memory in bulk: with a block of its own
// from the C library each, a load of 100,000 records spent a fifth of its time in malloc and
// free walking chunk headers spread over all of the table's memory.
class RecordArena {
public:
    RecordArena() = default;
    RecordArena(RecordArena&& other) noexcept;
    RecordArena& operator=(RecordArena&& other) noexcept;
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;
    ~RecordArena() = default;

    char* allocate(std::size_t size);
    // Every block given out is gone.
    void clear();
    std::size_t allocatedBytes() const { return allocated_; }

private:
    std::vector<std::unique_ptr<char[]>> pieces_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t nextPieceSize_ = 0;
    std::size_t allocated_ = 0;
};

// Layout: field count (4 bytes), one kind byte per field, then at the next multiple of 8 one
// 8-byte slot per field (the number, or a text's offset and length), then the texts' bytes.
// The block is the record's own, or lies in a table's arena (the table keeps it alive); a
// copy always has a block of its own.
// Field numbers given to it are not checked: the table checks them against its fields.
class PackedRecord {
public:
    PackedRecord() = default;
    PackedRecord(const PackedRecord& other);
    PackedRecord& operator=(const PackedRecord& other);
    PackedRecord(PackedRecord&& other) noexcept;
    PackedRecord& operator=(PackedRecord&& other) noexcept;
    ~PackedRecord();

    std::size_t fieldCount() const;
    bool isNull(std::size_t field) const;
    FieldView view(std::size_t field) const;
    FieldValue value(std::size_t field) const { return ValueOf(view(field)); }
    std::vector<FieldValue> values() const;
    // A copy with one field changed.
    PackedRecord replaced(std::size_t field, const FieldView& value) const;
    // A copy whose block lies in `arena`.
    PackedRecord copiedInto(RecordArena& arena) const;
    std::size_t byteSize() const { return size_; }
    bool inArena() const { return bytes_ && !ownsBytes_; }

private:
    friend class PackedRecordBuilder;
    char* bytes_ = nullptr;
    std::uint32_t size_ = 0;
    bool ownsBytes_ = false;
};

// Builds one record in scratch space that it keeps from record to record, laid out as the
// record's block will be, so that a record whose fields are set once each costs one
// allocation and one copy. Fields may be set in any order and more than once (a replaced
// text is dropped when the block is made); a field never set is null.
class PackedRecordBuilder {
public:
    void start(std::size_t fieldCount);
    // start() with the values of `record`.
    void startFrom(const PackedRecord& record);
    void setNull(std::size_t field);
    void setBoolean(std::size_t field, bool value);
    void setInteger(std::size_t field, std::int64_t value);
    void setFloat(std::size_t field, double value);
    void setText(std::size_t field, std::string_view text);
    void set(std::size_t field, const FieldView& value);
    std::size_t fieldCount() const { return count_; }
    // The record in a block of its own, or in `arena`; the builder is empty afterwards.
    PackedRecord build();
    PackedRecord build(RecordArena& arena);

    static PackedRecord pack(const std::vector<FieldValue>& values);

private:
    void setSlot(std::size_t field, std::uint8_t kind, std::uint64_t slot);
    std::size_t builtSize() const { return block_.size() - droppedTextBytes_; }
    void writeTo(char* out) const;
    void writeCompacted(char* out) const;

    std::string block_;
    std::size_t count_ = 0;
    std::size_t droppedTextBytes_ = 0;
};

}  // namespace qs::zyn
