/*
 * Stores a row of typed fields (null, boolean, 64-bit integer, double, text) as one contiguous
 * byte block: a 32-bit field count, one kind byte per field, padding to a multiple of 8, one
 * 8-byte slot per field, then the text bytes that text slots address by offset and length.
 * PackedRecordBuilder assembles that block in a string, appending text on every setText. build()
 * then copies the block out, compacting overwritten text, either into a heap block the record owns
 * or into RecordArena memory the record only borrows. The arena frees its pieces only all
 * together, so records built in it must not be used after its clear or destruction.
 */
#include "zyn/PackedRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace qs::zyn {

namespace {

// Kind codes for the kind bytes; kNull being 0 means a zero-filled block reads every field as
// null.
enum Kind : std::uint8_t { kNull = 0, kBoolean, kInteger, kFloat, kText };

constexpr std::size_t kCountBytes = sizeof(std::uint32_t);
// Offsets and lengths are 32 bits: far above any record a table file can hold.
constexpr std::size_t kMaxBlock = std::numeric_limits<std::uint32_t>::max();

std::size_t slotsOffset(std::size_t count) {
    // The count plus the kind bytes, rounded up to 8 so the slots are 8-aligned within the block:
    // 3 fields give (4+3+7)&~7 = 8, and 5 fields give 16.
    return (kCountBytes + count + 7) & ~std::size_t{7};
}

std::size_t textsOffset(std::size_t count) {
    // Texts follow the slots: 3 fields give 8 + 24 = 32.
    return slotsOffset(count) + 8 * count;
}

std::uint64_t textSlot(std::size_t offset, std::size_t length) {
    // The offset sits in the low 32 bits and the length in the high 32. Both fit because start and
    // setText keep the whole block within kMaxBlock.
    return static_cast<std::uint64_t>(offset) | (static_cast<std::uint64_t>(length) << 32);
}

std::size_t slotOffset(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot);
}

std::size_t slotLength(std::uint64_t slot) {
    return static_cast<std::size_t>(slot >> 32);
}

template <typename T>
std::uint64_t toSlot(T value) {
    // A bit copy of an int64 or double into the slot, with no numeric conversion; fromSlot
    // reverses it.
    std::uint64_t slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    return slot;
}

template <typename T>
T fromSlot(std::uint64_t slot) {
    T value{};
    std::memcpy(&value, &slot, sizeof value);
    return value;
}

}  // namespace

FieldView ViewOf(const FieldValue& value) {
    // A text view borrows the value's string, so it is valid only while that value lives
    // unchanged.
    return std::visit(
        [](const auto& held) -> FieldView {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>)
                return std::string_view(held);
            else
                return held;
        },
        value);
}

FieldValue ValueOf(const FieldView& view) {
    // Text is copied into an owned string, so the result no longer depends on where the view
    // pointed.
    return std::visit(
        [](const auto& held) -> FieldValue {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string_view>)
                return std::string(held);
            else
                return held;
        },
        view);
}

// --- RecordArena ---------------------------------------------------------------------

namespace {
// Small tables (a tool's list of a few machines) stay small; large ones take few pieces.
constexpr std::size_t kFirstPieceSize = 4 * 1024;
constexpr std::size_t kLargestPieceSize = 1024 * 1024;
}  // namespace

RecordArena::RecordArena(RecordArena&& other) noexcept
    : pieces_(std::move(other.pieces_)),
      next_(std::exchange(other.next_, nullptr)),
      left_(std::exchange(other.left_, 0)),
      nextPieceSize_(std::exchange(other.nextPieceSize_, 0)),
      allocated_(std::exchange(other.allocated_, 0)) {
    // A moved-from vector is only valid but unspecified, so it is cleared explicitly; with the
    // zeroed counters, other becomes an empty arena.
    other.pieces_.clear();
}

RecordArena& RecordArena::operator=(RecordArena&& other) noexcept {
    if (this != &other) {
        pieces_ = std::move(other.pieces_);
        other.pieces_.clear();
        next_ = std::exchange(other.next_, nullptr);
        left_ = std::exchange(other.left_, 0);
        nextPieceSize_ = std::exchange(other.nextPieceSize_, 0);
        allocated_ = std::exchange(other.allocated_, 0);
    }
    return *this;
}

char* RecordArena::allocate(std::size_t size) {
    // Rounding to 8 keeps every block 8-aligned, which the record layout relies on.
    size = (size + 7) & ~std::size_t{7};
    if (size > left_) {
        // Piece sizes run 4 KiB, 8 KiB, 16 KiB and so on up to 1 MiB. A larger request, such as 3
        // MiB, gets a piece of exactly its own size. Space left in the previous piece is
        // abandoned.
        nextPieceSize_ = std::clamp(nextPieceSize_ * 2, kFirstPieceSize, kLargestPieceSize);
        const std::size_t pieceSize = std::max(nextPieceSize_, size);
        pieces_.push_back(std::make_unique_for_overwrite<char[]>(pieceSize));
        next_ = pieces_.back().get();
        left_ = pieceSize;
    }
    char* block = next_;
    next_ += size;
    left_ -= size;
    allocated_ += size;
    return block;
}

void RecordArena::clear() {
    // Every piece is freed, so every record built or copied into this arena is left pointing at
    // freed memory.
    pieces_.clear();
    next_ = nullptr;
    left_ = 0;
    nextPieceSize_ = 0;
    allocated_ = 0;
}

// --- PackedRecord --------------------------------------------------------------------

PackedRecord::PackedRecord(const PackedRecord& other) : size_(other.size_) {
    // The copy always owns a fresh heap block, even when other borrowed arena memory; an empty
    // other leaves the copy empty.
    if (other.bytes_) {
        bytes_ = new char[size_];
        ownsBytes_ = true;
        std::memcpy(bytes_, other.bytes_, size_);
    }
}

PackedRecord& PackedRecord::operator=(const PackedRecord& other) {
    // Builds a copy first and then moves it in, so the move assignment frees any block this record
    // owned.
    if (this != &other) *this = PackedRecord(other);
    return *this;
}

PackedRecord::PackedRecord(PackedRecord&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      ownsBytes_(std::exchange(other.ownsBytes_, false)) {}

PackedRecord& PackedRecord::operator=(PackedRecord&& other) noexcept {
    if (this != &other) {
        // Only a block this record owns is freed; arena memory stays with the arena.
        if (ownsBytes_) delete[] bytes_;
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        ownsBytes_ = std::exchange(other.ownsBytes_, false);
    }
    return *this;
}

PackedRecord::~PackedRecord() {
    if (ownsBytes_) delete[] bytes_;
}

std::size_t PackedRecord::fieldCount() const {
    if (!bytes_) return 0;
    std::uint32_t count = 0;
    // Read with memcpy because the block need not be aligned for a direct uint32 read; a record
    // with no bytes has 0 fields.
    std::memcpy(&count, bytes_, sizeof count);
    return count;
}

bool PackedRecord::isNull(std::size_t field) const {
    // Reads the kind byte directly, so field must be below fieldCount().
    return static_cast<std::uint8_t>(bytes_[kCountBytes + field]) == kNull;
}

FieldView PackedRecord::view(std::size_t field) const {
    const auto kind = static_cast<std::uint8_t>(bytes_[kCountBytes + field]);
    if (kind == kNull) return std::monostate{};
    std::uint64_t slot = 0;
    std::memcpy(&slot, bytes_ + slotsOffset(fieldCount()) + 8 * field, sizeof slot);
    switch (kind) {
        case kBoolean:
            return slot != 0;
        case kInteger:
            return fromSlot<std::int64_t>(slot);
        case kFloat:
            return fromSlot<double>(slot);
        default:
            // Text views point into bytes_, so they last only as long as this record's block:
            // until reassignment or destruction for an owned block, or until clear for an arena
            // block.
            return std::string_view(bytes_ + slotOffset(slot), slotLength(slot));
    }
}

std::vector<FieldValue> PackedRecord::values() const {
    std::vector<FieldValue> out;
    const std::size_t count = fieldCount();
    out.reserve(count);
    // One FieldValue per field, in field order.
    for (std::size_t i = 0; i < count; ++i) out.push_back(value(i));
    return out;
}

PackedRecord PackedRecord::replaced(std::size_t field, const FieldView& value) const {
    // Rebuilds the whole record. startFrom re-appends every text, then set replaces the field; if
    // that field held text, its old bytes are dropped and build writes a compacted block.
    PackedRecordBuilder builder;
    builder.startFrom(*this);
    builder.set(field, value);
    return builder.build();
}

PackedRecord PackedRecord::copiedInto(RecordArena& arena) const {
    PackedRecord copy;
    if (!bytes_) return copy;
    // A plain byte copy works because text offsets are relative to the block start; the copy
    // borrows arena memory and does not own it.
    copy.size_ = size_;
    copy.bytes_ = arena.allocate(size_);
    std::memcpy(copy.bytes_, bytes_, size_);
    return copy;
}

// --- PackedRecordBuilder -------------------------------------------------------------

void PackedRecordBuilder::start(std::size_t fieldCount) {
    // Checked before any state changes, so a refused count leaves the builder as it was.
    if (textsOffset(fieldCount) > kMaxBlock) throw TableError("A record cannot hold that many fields");
    count_ = fieldCount;
    droppedTextBytes_ = 0;
    // The zero fill makes every field null until it is set.
    block_.assign(textsOffset(fieldCount), '\0');
    const auto count32 = static_cast<std::uint32_t>(fieldCount);
    std::memcpy(block_.data(), &count32, sizeof count32);
}

void PackedRecordBuilder::startFrom(const PackedRecord& record) {
    start(record.fieldCount());
    // Texts are appended into block_, so the builder does not depend on record after this returns.
    for (std::size_t i = 0; i < count_; ++i) set(i, record.view(i));
}

void PackedRecordBuilder::setSlot(std::size_t field, std::uint8_t kind, std::uint64_t slot) {
    // Fields must lie within the count given to start; after a build, which resets the count to 0,
    // every set throws until start or startFrom runs again.
    if (field >= count_) throw std::out_of_range("PackedRecordBuilder: no field " + std::to_string(field));
    char* kindAt = block_.data() + kCountBytes + field;
    char* slotAt = block_.data() + slotsOffset(count_) + 8 * field;
    if (static_cast<std::uint8_t>(*kindAt) == kText) {
        std::uint64_t old = 0;
        std::memcpy(&old, slotAt, sizeof old);
        // Overwriting a text field leaves its old bytes in block_; counting them here tells
        // writeTo that compaction is needed.
        droppedTextBytes_ += slotLength(old);
    }
    *kindAt = static_cast<char>(kind);
    std::memcpy(slotAt, &slot, sizeof slot);
}

void PackedRecordBuilder::setNull(std::size_t field) {
    setSlot(field, kNull, 0);
}

void PackedRecordBuilder::setBoolean(std::size_t field, bool value) {
    setSlot(field, kBoolean, value ? 1 : 0);
}

void PackedRecordBuilder::setInteger(std::size_t field, std::int64_t value) {
    setSlot(field, kInteger, toSlot(value));
}

void PackedRecordBuilder::setFloat(std::size_t field, double value) {
    setSlot(field, kFloat, toSlot(value));
}

void PackedRecordBuilder::setText(std::size_t field, std::string_view text) {
    // The offset is block_.size() before the append, so it is absolute within the block. The check
    // keeps offset plus length within 32 bits.
    if (text.size() > kMaxBlock - block_.size())
        throw TableError("A record cannot hold more than 4 GB of text");
    setSlot(field, kText, textSlot(block_.size(), text.size()));
    block_.append(text);
}

void PackedRecordBuilder::set(std::size_t field, const FieldView& value) {
    // Dispatches on the view's alternative to the matching typed setter.
    std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                setNull(field);
            else if constexpr (std::is_same_v<T, bool>)
                setBoolean(field, held);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                setInteger(field, held);
            else if constexpr (std::is_same_v<T, double>)
                setFloat(field, held);
            else
                setText(field, held);
        },
        value);
}

PackedRecord PackedRecordBuilder::build() {
    PackedRecord record;
    // The record gets a heap block it owns; start(0) then empties the builder for reuse.
    record.size_ = static_cast<std::uint32_t>(builtSize());
    record.bytes_ = new char[record.size_];
    record.ownsBytes_ = true;
    writeTo(record.bytes_);
    start(0);
    return record;
}

PackedRecord PackedRecordBuilder::build(RecordArena& arena) {
    PackedRecord record;
    record.size_ = static_cast<std::uint32_t>(builtSize());
    // Same as build(), but the block comes from the arena, so the record borrows it and must not
    // outlive the arena's memory.
    record.bytes_ = arena.allocate(record.size_);
    writeTo(record.bytes_);
    start(0);
    return record;
}

void PackedRecordBuilder::writeTo(char* out) const {
    // Without dropped text the block is already compact and is copied as it is.
    if (droppedTextBytes_ > 0)
        writeCompacted(out);
    else
        std::memcpy(out, block_.data(), block_.size());
}

// Only the texts the fields hold, in field order.
void PackedRecordBuilder::writeCompacted(char* out) const {
    // Example with 2 fields, texts starting at 24: field 0 set to "old" (24, length 3), then to
    // "new" (27), then field 1 set to "xy" (30). The output gets "new" at 24 and "xy" at 27, and
    // only the output's slots are rewritten.
    std::memcpy(out, block_.data(), textsOffset(count_));
    std::size_t textAt = textsOffset(count_);
    for (std::size_t i = 0; i < count_; ++i) {
        if (static_cast<std::uint8_t>(block_[kCountBytes + i]) != kText) continue;
        char* slotAt = out + slotsOffset(count_) + 8 * i;
        std::uint64_t slot = 0;
        std::memcpy(&slot, slotAt, sizeof slot);
        const std::size_t length = slotLength(slot);
        std::memcpy(out + textAt, block_.data() + slotOffset(slot), length);
        slot = textSlot(textAt, length);
        std::memcpy(slotAt, &slot, sizeof slot);
        textAt += length;
    }
}

PackedRecord PackedRecordBuilder::pack(const std::vector<FieldValue>& values) {
    // One-shot packing: field i of the record takes values[i], and the result owns its heap block.
    PackedRecordBuilder builder;
    builder.start(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) builder.set(i, ViewOf(values[i]));
    return builder.build();
}

}  // namespace qs::zyn
