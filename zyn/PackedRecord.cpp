#include "zyn/PackedRecord.h"

#include <cstring>
#include <limits>

namespace qs::zyn {

namespace {

enum Kind : std::uint8_t { kNull = 0, kBoolean, kInteger, kFloat, kText };

constexpr std::size_t kCountBytes = sizeof(std::uint32_t);
// Offsets and lengths are 32 bits: far above any record a table file can hold.
constexpr std::size_t kMaxBlock = std::numeric_limits<std::uint32_t>::max();

std::size_t slotsOffset(std::size_t count) {
    return (kCountBytes + count + 7) & ~std::size_t{7};
}

std::size_t textsOffset(std::size_t count) {
    return slotsOffset(count) + 8 * count;
}

std::uint64_t textSlot(std::size_t offset, std::size_t length) {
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
    return std::visit(
        [](const auto& held) -> FieldValue {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string_view>)
                return std::string(held);
            else
                return held;
        },
        view);
}

// --- PackedRecord --------------------------------------------------------------------

PackedRecord::PackedRecord(const PackedRecord& other) : size_(other.size_) {
    if (other.bytes_) {
        bytes_ = std::make_unique_for_overwrite<char[]>(size_);
        std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }
}

PackedRecord& PackedRecord::operator=(const PackedRecord& other) {
    if (this != &other) *this = PackedRecord(other);
    return *this;
}

std::size_t PackedRecord::fieldCount() const {
    if (!bytes_) return 0;
    std::uint32_t count = 0;
    std::memcpy(&count, bytes_.get(), sizeof count);
    return count;
}

bool PackedRecord::isNull(std::size_t field) const {
    return static_cast<std::uint8_t>(bytes_[kCountBytes + field]) == kNull;
}

FieldView PackedRecord::view(std::size_t field) const {
    const auto kind = static_cast<std::uint8_t>(bytes_[kCountBytes + field]);
    if (kind == kNull) return std::monostate{};
    std::uint64_t slot = 0;
    std::memcpy(&slot, bytes_.get() + slotsOffset(fieldCount()) + 8 * field, sizeof slot);
    switch (kind) {
        case kBoolean:
            return slot != 0;
        case kInteger:
            return fromSlot<std::int64_t>(slot);
        case kFloat:
            return fromSlot<double>(slot);
        default:
            return std::string_view(bytes_.get() + slotOffset(slot), slotLength(slot));
    }
}

std::vector<FieldValue> PackedRecord::values() const {
    std::vector<FieldValue> out;
    const std::size_t count = fieldCount();
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(value(i));
    return out;
}

PackedRecord PackedRecord::replaced(std::size_t field, const FieldView& value) const {
    PackedRecordBuilder builder;
    builder.startFrom(*this);
    builder.set(field, value);
    return builder.build();
}

// --- PackedRecordBuilder -------------------------------------------------------------

void PackedRecordBuilder::start(std::size_t fieldCount) {
    if (textsOffset(fieldCount) > kMaxBlock) throw TableError("A record cannot hold that many fields");
    count_ = fieldCount;
    droppedTextBytes_ = 0;
    block_.assign(textsOffset(fieldCount), '\0');
    const auto count32 = static_cast<std::uint32_t>(fieldCount);
    std::memcpy(block_.data(), &count32, sizeof count32);
}

void PackedRecordBuilder::startFrom(const PackedRecord& record) {
    start(record.fieldCount());
    for (std::size_t i = 0; i < count_; ++i) set(i, record.view(i));
}

void PackedRecordBuilder::setSlot(std::size_t field, std::uint8_t kind, std::uint64_t slot) {
    char* kindAt = block_.data() + kCountBytes + field;
    char* slotAt = block_.data() + slotsOffset(count_) + 8 * field;
    if (static_cast<std::uint8_t>(*kindAt) == kText) {
        std::uint64_t old = 0;
        std::memcpy(&old, slotAt, sizeof old);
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
    if (text.size() > kMaxBlock - block_.size())
        throw TableError("A record cannot hold more than 4 GB of text");
    const std::size_t offset = block_.size();
    block_.append(text);
    setSlot(field, kText, textSlot(offset, text.size()));
}

void PackedRecordBuilder::set(std::size_t field, const FieldView& value) {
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
    if (droppedTextBytes_ > 0) {
        record = buildCompacted();
    } else {
        record.size_ = static_cast<std::uint32_t>(block_.size());
        record.bytes_ = std::make_unique_for_overwrite<char[]>(block_.size());
        std::memcpy(record.bytes_.get(), block_.data(), block_.size());
    }
    start(0);
    return record;
}

// Only the texts the fields hold, in field order.
PackedRecord PackedRecordBuilder::buildCompacted() const {
    const std::size_t size = block_.size() - droppedTextBytes_;
    PackedRecord record;
    record.size_ = static_cast<std::uint32_t>(size);
    record.bytes_ = std::make_unique_for_overwrite<char[]>(size);
    char* out = record.bytes_.get();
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
    return record;
}

PackedRecord PackedRecordBuilder::pack(const std::vector<FieldValue>& values) {
    PackedRecordBuilder builder;
    builder.start(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) builder.set(i, ViewOf(values[i]));
    return builder.build();
}

}  // namespace qs::zyn
