/*
 * Renders a tree of filter conditions as the text of a filter expression and stores or restores
 * that tree as bytes. A FilterCriteria is a joined, optionally negated list whose entries are
 * either a FilterCondition or a nested FilterCriteria. FilterTextBuilder walks the tree
 * recursively through list, entry and condition, and FilterTextHooks may supply the case-folding
 * function and the date literal. writeList and readList mirror each other through Writer and
 * Reader. DeserializeFilter accepts input only if it is consumed exactly and every tag, flag and
 * operator is in range.
 */
#include "zyn/GridFilter.h"

#include <bit>

#include "zyn/MemTable.h"

namespace qs::zyn {

bool operator==(const FilterCriteria& a, const FilterCriteria& b) {
    return a.join == b.join && a.negated == b.negated && a.entries == b.entries;
}

// Entries compare by their item alone, the condition or nested list they hold.
bool operator==(const FilterEntry& a, const FilterEntry& b) {
    return a.item == b.item;
}

const char* FilterOperatorText(FilterOperator op) {
    switch (op) {
        case FilterOperator::IsNull:
            return "Is Null";
        case FilterOperator::Equal:
            return "=";
        case FilterOperator::Greater:
            return ">";
        case FilterOperator::Less:
            return "<";
        case FilterOperator::GreaterOrEqual:
            return ">=";
        case FilterOperator::LessOrEqual:
            return "<=";
    }
    // Reached only for a value outside the enumeration.
    return "=";
}

namespace {

// A FieldDef with only its type set, enough for FieldValueText to format a value as that type.
FieldDef fieldOfType(FieldType type) {
    FieldDef field;
    field.type = type;
    return field;
}

// ---- the filter text ------------------------------------------------------------------

std::string quoted(const std::string& text) {
    // Apostrophes are doubled: O'Brien becomes 'O''Brien'.
    std::string result = "'";
    for (const char c : text) {
        result += c;
        if (c == '\'') result += '\'';
    }
    return result + "'";
}

class FilterTextBuilder {
public:
    // hooks_ keeps a reference, so the hooks must outlive the builder. BuildFilterText uses the
    // builder only within one expression.
    FilterTextBuilder(bool caseInsensitive, const FilterTextHooks& hooks)
        : caseInsensitive_(caseInsensitive), hooks_(hooks) {}

    std::string list(const FilterCriteria& criteria) const {
        std::string text;
        const char* join = criteria.join == FilterJoin::And ? " AND " : " OR ";
        for (std::size_t i = 0; i < criteria.entries.size(); ++i) {
            if (i > 0) text += join;
            text += "(" + entry(criteria.entries[i]) + ")";
        }
        // With And and entries A and B, negation gives "NOT ((A) AND (B))". An empty list yields
        // "" even when negated.
        if (criteria.negated && !text.empty()) text = "NOT (" + text + ")";
        return text;
    }

private:
    std::string entry(const FilterEntry& entry) const {
        if (const auto* nested = std::get_if<FilterCriteria>(&entry.item)) return list(*nested);
        return condition(std::get<FilterCondition>(entry.item));
    }

    std::string condition(const FilterCondition& condition) const {
        const bool text = std::holds_alternative<std::string>(condition.value);
        // Case folding is chosen by the value's kind, not the field's. A field "T.Name" compared
        // with text "x", case-insensitively and without a hook, renders as "UPPER(Name) =
        // UPPER('x')".
        std::string rendering = field(condition.field, text) + " " + FilterOperatorText(condition.op);
        if (condition.op != FilterOperator::IsNull) rendering += " " + value(condition.value);
        if (condition.negated) rendering = "NOT (" + rendering + ")";
        return rendering;
    }

    std::string field(const std::string& name, bool textValue) const {
        const std::size_t dot = name.rfind('.');
        // Only the part after the last dot is kept, so "T.Name" becomes "Name".
        const std::string plain = dot == std::string::npos ? name : name.substr(dot + 1);
        return textValue ? upper(plain) : plain;
    }

    std::string upper(const std::string& operand) const {
        if (!caseInsensitive_) return operand;
        // The hook is asked on each use. Without one the function is "UPPER".
        const std::string function = hooks_.caseInsensitiveFunc ? hooks_.caseInsensitiveFunc() : "UPPER";
        return function + "(" + operand + ")";
    }

    std::string value(const FilterValue& value) const {
        if (const auto* s = std::get_if<std::string>(&value)) return upper(quoted(*s));
        if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
        if (const auto* d = std::get_if<FilterDateTime>(&value)) {
            if (hooks_.dateTimeValue) return hooks_.dateTimeValue(d->days);
            // Without a hook, a date is the DateTime field's text form of its day count, in
            // quotes.
            return quoted(FieldValueText(fieldOfType(FieldType::DateTime), d->days));
        }
        if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
        if (const auto* f = std::get_if<double>(&value))
            return FieldValueText(fieldOfType(FieldType::Float), *f);
        // An empty value (variant index 0) renders as nothing.
        return {};
    }

    bool caseInsensitive_;
    const FilterTextHooks& hooks_;
};

// ---- the stored form ------------------------------------------------------------------
// Version 1: a list is 'L', join, negated, a 32-bit count and its entries; a condition is 'C',
// the field (32-bit length and bytes), operator, negated and a value: a kind byte (the
// variant's index) and its bytes. Numbers little-endian.

constexpr std::uint8_t kFilterFormatVersion = 1;
// Deeper nesting than any editor makes; keeps a damaged value from exhausting the stack.
constexpr int kMaxNesting = 64;

class Writer {
public:
    void byte(std::uint8_t value) { out_.push_back(value); }
    void u32(std::uint32_t value) {
        // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void u64(std::uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) out_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    void text(const std::string& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
    }
    std::vector<std::uint8_t> take() { return std::move(out_); }

private:
    std::vector<std::uint8_t> out_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
    bool atEnd() const { return position_ == data_.size(); }
    std::optional<std::uint8_t> byte() {
        if (position_ >= data_.size()) return std::nullopt;
        return data_[position_++];
    }
    std::optional<std::uint64_t> number(int bytes) {
        // The remaining length is checked before reading, so a truncated value fails instead of
        // reading past the end.
        if (data_.size() - position_ < static_cast<std::size_t>(bytes)) return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(data_[position_++]) << (8 * i);
        return value;
    }
    std::optional<std::string> text() {
        const auto size = number(4);
        // A stored length larger than the bytes left is refused before any copy.
        if (!size || data_.size() - position_ < *size) return std::nullopt;
        std::string value(reinterpret_cast<const char*>(data_.data() + position_), *size);
        position_ += *size;
        return value;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
};

void writeValue(Writer& out, const FilterValue& value) {
    // The kind byte is the variant's index, and readValue maps it back as 0 empty, 1 bool, 2
    // integer, 3 real, 4 text and 5 date. The order of FilterValue's alternatives must therefore
    // stay as it is.
    out.byte(static_cast<std::uint8_t>(value.index()));
    if (const auto* b = std::get_if<bool>(&value)) out.byte(*b ? 1 : 0);
    if (const auto* i = std::get_if<std::int64_t>(&value)) out.u64(static_cast<std::uint64_t>(*i));
    if (const auto* d = std::get_if<double>(&value)) out.u64(std::bit_cast<std::uint64_t>(*d));
    if (const auto* s = std::get_if<std::string>(&value)) out.text(*s);
    if (const auto* t = std::get_if<FilterDateTime>(&value)) out.u64(std::bit_cast<std::uint64_t>(t->days));
}

void writeList(Writer& out, const FilterCriteria& criteria) {
    out.byte('L');
    out.byte(static_cast<std::uint8_t>(criteria.join));
    out.byte(criteria.negated ? 1 : 0);
    out.u32(static_cast<std::uint32_t>(criteria.entries.size()));
    for (const FilterEntry& entry : criteria.entries) {
        if (const auto* nested = std::get_if<FilterCriteria>(&entry.item)) {
            writeList(out, *nested);
            continue;
        }
        const auto& condition = std::get<FilterCondition>(entry.item);
        out.byte('C');
        out.text(condition.field);
        out.byte(static_cast<std::uint8_t>(condition.op));
        out.byte(condition.negated ? 1 : 0);
        writeValue(out, condition.value);
    }
}

std::optional<bool> readFlag(Reader& in) {
    const auto value = in.byte();
    // Only 0 or 1 is accepted, so any other byte marks the data as damaged.
    if (!value || *value > 1) return std::nullopt;
    return *value == 1;
}

std::optional<FilterValue> readValue(Reader& in) {
    const auto kind = in.byte();
    if (!kind) return std::nullopt;
    switch (*kind) {
        case 0:
            return FilterValue{};
        case 1:
            if (const auto flag = readFlag(in)) return FilterValue{*flag};
            return std::nullopt;
        case 2:
            if (const auto n = in.number(8)) return FilterValue{static_cast<std::int64_t>(*n)};
            return std::nullopt;
        case 3:
            if (const auto n = in.number(8)) return FilterValue{std::bit_cast<double>(*n)};
            return std::nullopt;
        case 4:
            if (auto s = in.text()) return FilterValue{std::move(*s)};
            return std::nullopt;
        case 5:
            if (const auto n = in.number(8)) return FilterValue{FilterDateTime{std::bit_cast<double>(*n)}};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<FilterCondition> readCondition(Reader& in) {
    FilterCondition condition;
    auto field = in.text();
    const auto op = in.byte();
    const auto negated = readFlag(in);
    // All three parts are read before any is checked. An operator byte above LessOrEqual's value
    // is refused.
    if (!field || !op || *op > static_cast<std::uint8_t>(FilterOperator::LessOrEqual) || !negated)
        return std::nullopt;
    auto value = readValue(in);
    if (!value) return std::nullopt;
    return FilterCondition{std::move(*field), static_cast<FilterOperator>(*op), std::move(*value), *negated};
}

// A list after its 'L' tag.
std::optional<FilterCriteria> readList(Reader& in, int depth) {
    // Nesting beyond 64 levels is refused, since each level is a further recursive call.
    if (depth > kMaxNesting) return std::nullopt;
    const auto join = in.byte();
    const auto negated = readFlag(in);
    const auto count = in.number(4);
    if (!join || *join > 1 || !negated || !count) return std::nullopt;
    FilterCriteria criteria{static_cast<FilterJoin>(*join), *negated, {}};
    // No space is reserved from the stored count, so a damaged count fails at the first missing
    // tag instead of allocating for it.
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto tag = in.byte();
        // A missing byte compares unequal to both tags and ends in the failure branch.
        if (tag == std::optional<std::uint8_t>('C')) {
            auto condition = readCondition(in);
            if (!condition) return std::nullopt;
            criteria.entries.push_back(FilterEntry{std::move(*condition)});
        } else if (tag == std::optional<std::uint8_t>('L')) {
            auto nested = readList(in, depth + 1);
            if (!nested) return std::nullopt;
            criteria.entries.push_back(FilterEntry{std::move(*nested)});
        } else {
            return std::nullopt;
        }
    }
    return criteria;
}

}  // namespace

std::string BuildFilterText(const FilterCriteria& criteria, bool caseInsensitive,
                            const FilterTextHooks& hooks) {
    return FilterTextBuilder(caseInsensitive, hooks).list(criteria);
}

std::vector<std::uint8_t> SerializeFilter(const FilterCriteria& criteria) {
    Writer out;
    // The version byte comes first, then the top-level list with its 'L' tag.
    out.byte(kFilterFormatVersion);
    writeList(out, criteria);
    return out.take();
}

std::optional<FilterCriteria> DeserializeFilter(std::span<const std::uint8_t> data) {
    Reader in(data);
    if (in.byte() != std::optional<std::uint8_t>(kFilterFormatVersion)) return std::nullopt;
    if (in.byte() != std::optional<std::uint8_t>('L')) return std::nullopt;
    auto criteria = readList(in, 0);
    // Leftover bytes after the top-level list make the whole value invalid.
    if (!criteria || !in.atEnd()) return std::nullopt;
    return criteria;
}

}  // namespace qs::zyn
