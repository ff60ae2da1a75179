/*
 * An in-memory table of typed fields, together with the rules that turn field values into text,
 * out of text and into each field's type. Values enter through appendRecord, the
 * appendLoadedRecord overloads, setValue or the edit buffer (append or edit, then setField, then
 * post). They are coerced to the field's type, packed by the shared builder_ into records that are
 * mostly placed in arena_, and read back as views or as FieldValues unpacked on demand. Currency
 * and BCD amounts are kept as whole numbers of ten-thousandths. Each change to the rows tells the
 * subscribed listeners, unless disableControls has been called more often than enableControls.
 */
#include "zyn/MemTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "platform/formats/AsciiCase.h"
#include "zyn/TableEncoding.h"

namespace qs::zyn {

namespace {

// Indexed by the numeric value of FieldType. FieldTypeName and FieldTypeFromName both rely on this
// order, and IsLoadableFieldType and IsBlobType count by it, so an entry moved here changes all
// four.
constexpr const char* kTypeNames[kFieldTypeCount] = {
    "Unknown",     "String",       "SmallInt",   "Integer",    "Word",     "Boolean",    "Float",
    "Currency",    "BCD",          "Date",       "Time",       "DateTime", "Bytes",      "VarBytes",
    "AutoInc",     "Blob",         "Memo",       "Graphic",    "FmtMemo",  "ParadoxOle", "dBaseOle",
    "TypedBinary", "Cursor",       "FixedChar",  "WideString", "LargeInt", "ADT",        "Array",
    "Reference",   "DataSet",      "HugeBlob",   "HugeClob",   "Variant",  "Interface",  "Dispatch",
    "Guid",        "SQLTimeStamp", "FMTBcdField"};

// Indexed by FieldKind; the count of five is written out again in FieldKindName and
// FieldKindFromName.
constexpr const char* kKindNames[] = {"Data", "Calculated", "Lookup", "InternalCalc", "Aggregate"};

// The types whose kept form is the text (or the bytes) itself.
bool keepsText(FieldType t) {
    // The string and blob sets overlap: Memo and FmtMemo fall in the blob range as well.
    return IsStringType(t) || IsBlobType(t) || t == FieldType::Bytes || t == FieldType::VarBytes ||
           t == FieldType::WideString || t == FieldType::Guid;
}

// CoerceFieldValue for a value the table takes over: a text for a text field stays where it
// is, so a record appended or a field set does not copy (and allocate) its texts again.
void coerceInPlace(const FieldDef& field, FieldValue& value) {
    // Returning early keeps the moved-in string buffer. Any other alternative, or any non-text
    // field, goes through the full conversion, which may throw TableError.
    if (keepsText(field.type) && std::holds_alternative<std::string>(value)) return;
    value = CoerceFieldValue(field, value);
}

// Always throws. The message carries the offending text, the type name and the field name, so
// callers can use it as the end of a branch.
[[noreturn]] void badValue(const FieldDef& field, std::string_view text) {
    throw TableError("'" + std::string(text) + "' is not a valid " + FieldTypeName(field.type) +
                     " value for field " + field.name);
}

std::string formatNumber(double value) {
    // NaN and infinities get fixed spellings before to_chars sees them.
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // to_chars ignores the process locale, which a desktop program may have changed.
    char buf[64];
    // Fifteen significant digits in general form, so 0.1 comes out as "0.1" and 1e20 as "1e+20".
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string text(buf, result.ptr);
    // Files written by the desktop program spell exponents "1E20" and "1.5E-7": a capital E,
    // no plus sign and no leading zeros.
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    // Example: "1.5e-07" gives the exponent "-07", which is negative; stripping the leading "+-0"
    // leaves "7", so the result is "1.5E-7". Likewise "1e+20" becomes "1E20".
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent.front() == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return text.substr(0, e) + (negative ? "E-" : "E") + exponent;
}

std::string formatScaled(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned two's complement lets the smallest int64 yield its magnitude of 2^63,
    // which a signed negation could not hold.
    const std::uint64_t magnitude =
        negative ? (~static_cast<std::uint64_t>(scaled) + 1) : static_cast<std::uint64_t>(scaled);
    // Example: 15000 gives "1" with a fraction of 5000, trimmed to "1.5". The value -12345 gives
    // "-1.2345".
    std::string text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        char buf[8];
        // The zero padding keeps the position of the decimals. A fraction of 50 prints as "0050",
        // is trimmed to "005", and so 50 ten-thousandths read "0.005".
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(fraction));
        std::string digits = buf;
        while (digits.back() == '0') digits.pop_back();
        text += "." + digits;
    }
    return negative ? "-" + text : text;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::int64_t value = 0;
    // from_chars does not take a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects a lone "+" (empty after the prefix), trailing characters as in "12abc", and values
    // outside int64 (from_chars reports those as out of range).
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parseFloat(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // An empty text (or a lone "+") is refused here instead of being read as zero.
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads the inf and nan spellings. Plain Float fields can therefore hold them,
    // while the scaled path below checks isfinite.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An amount in ten-thousandths; an amount too large for them is refused, never clamped.
std::int64_t scaleAmount(const FieldDef& field, double amount) {
    // Written as a negated range test so that NaN fails too. The upper bound is exclusive because
    // 2^63 itself does not fit. Example: 1e15 scales to 1e19, which lies above 2^63 (about
    // 9.22e18), so it is refused.
    const double scaled = std::round(amount * 10000.0);
    if (!(scaled >= -0x1p63 && scaled < 0x1p63)) badValue(field, formatNumber(amount));
    return static_cast<std::int64_t>(scaled);
}

// "[+-]digits[.digits]" straight into ten-thousandths, without the detour through a double
// that would lose the last digits of large amounts. Digits past the fourth decimal round half
// away from zero. Nothing for any other form (exponents); throws when the amount is too large.
std::optional<std::int64_t> parseScaledExactly(const FieldDef& field, std::string_view text) {
    // At most one sign is taken off. Anything left that is not digits will fail the test below.
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Splits at the first dot. A second dot lands in the fraction and makes it non-digit, so
    // "1.2.3" yields nothing. "5." and ".5" are accepted; "." alone is not.
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    const auto allDigits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !allDigits(whole) || !allDigits(fraction)) return std::nullopt;
    // 2^63 ten-thousandths: the magnitude of the smallest amount.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (char c : whole) {
        // Tests before multiplying, so that magnitude*10 + digit never exceeds 2^63. Reaching 2^63
        // exactly is allowed here, because only a negative amount may keep it.
        if (magnitude > (kLimit - static_cast<std::uint64_t>(c - '0')) / 10) badValue(field, text);
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Exactly four decimals are folded in, with zeros added when the text has fewer. "1.5" steps
    // through 1, 15, 150, 1500 and ends at 15000.
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint64_t digit = k < fraction.size() ? static_cast<std::uint64_t>(fraction[k] - '0') : 0;
        if (magnitude > (kLimit - digit) / 10) badValue(field, text);
        magnitude = magnitude * 10 + digit;
    }
    // Only the fifth decimal decides rounding: "0.00005" becomes 1 and "0.0000499" stays 0. The
    // increment can pass 2^63, which the next line catches.
    if (fraction.size() > 4 && fraction[4] >= '5') ++magnitude;
    // Example: "-922337203685477.5808" reaches exactly 2^63 and becomes the smallest int64. The
    // same digits without the minus sign are refused.
    if (magnitude > kLimit || (!negative && magnitude == kLimit)) badValue(field, text);
    // The kLimit case is handled apart because negating a signed 2^63 would overflow.
    if (negative)
        return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// Only the integer types named here have bounds narrower than int64; LargeInt and all others pass
// unchecked. Example: 70000 for a SmallInt field throws, and -1 for a Word field throws.
std::int64_t rangeCheck(const FieldDef& field, std::int64_t value) {
    std::int64_t lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    switch (field.type) {
        case FieldType::SmallInt:
            lo = -32768;
            hi = 32767;
            break;
        case FieldType::Integer:
        case FieldType::AutoInc:
            lo = std::numeric_limits<std::int32_t>::min();
            hi = std::numeric_limits<std::int32_t>::max();
            break;
        case FieldType::Word:
            lo = 0;
            hi = 65535;
            break;
        default:
            break;
    }
    if (value < lo || value > hi) badValue(field, std::to_string(value));
    return value;
}

}  // namespace

// Used as the set key when setFields and redefineFields look for duplicate names.
std::string FoldCase(std::string_view text) {
    return platform::toLower(text);
}

const char* FieldTypeName(FieldType type) {
    const int n = static_cast<int>(type);
    // Any value outside the table, negative ones included, is reported as "Unknown" instead of
    // being read out of bounds.
    return n >= 0 && n < kFieldTypeCount ? kTypeNames[n] : "Unknown";
}

// Case-insensitive linear search over the names; a name not in the table gives nothing.
std::optional<FieldType> FieldTypeFromName(std::string_view name) {
    for (int n = 0; n < kFieldTypeCount; ++n) {
        if (platform::equalsNoCase(name, kTypeNames[n])) return static_cast<FieldType>(n);
    }
    return std::nullopt;
}

bool IsLoadableFieldType(FieldType type) {
    const int n = static_cast<int>(type);
    // Counting by the order of kTypeNames, this covers String through TypedBinary, plus FixedChar,
    // LargeInt, ADT, Array, SQLTimeStamp and FMTBcdField.
    return (n >= 1 && n <= 21) || n == 23 || n == 25 || n == 26 || n == 27 || n == 36 || n == 37;
}

bool IsBlobType(FieldType type) {
    const int n = static_cast<int>(type);
    // By the order of kTypeNames, 15 to 21 are Blob through TypedBinary.
    return n >= 15 && n <= 21;
}

bool IsStringType(FieldType type) {
    return type == FieldType::String || type == FieldType::Memo || type == FieldType::FmtMemo ||
           type == FieldType::FixedChar;
}

bool IsIntegerType(FieldType type) {
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word ||
           type == FieldType::AutoInc;
}

bool IsDateTimeType(FieldType type) {
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime;
}

bool IsScaledType(FieldType type) {
    return type == FieldType::Currency || type == FieldType::BCD;
}

const char* FieldKindName(FieldKind kind) {
    const int n = static_cast<int>(kind);
    // An out-of-range kind is named "Data".
    return n >= 0 && n < 5 ? kKindNames[n] : "Data";
}

std::optional<FieldKind> FieldKindFromName(std::string_view name) {
    for (int n = 0; n < 5; ++n) {
        if (platform::equalsNoCase(name, kKindNames[n])) return static_cast<FieldKind>(n);
    }
    return std::nullopt;
}

// A negative displayWidth means none was set. String and FixedChar then use their size; Memo and
// FmtMemo count as blobs, so they take the default of 10.
int FieldDef::width() const {
    if (displayWidth >= 0) return displayWidth;
    if (IsStringType(type) && !IsBlobType(type)) return size;
    switch (type) {
        case FieldType::SmallInt:
            return 6;
        case FieldType::Integer:
        case FieldType::AutoInc:
            return 11;
        case FieldType::Word:
            return 5;
        case FieldType::Boolean:
            return 5;
        case FieldType::LargeInt:
            return 15;
        case FieldType::DateTime:
            return 18;
        default:
            return 10;
    }
}

// --- text forms --------------------------------------------------------------------

std::string FieldValueText(const FieldDef& field, const FieldValue& value) {
    // A text value is returned as it stands, without the field type's formatting, even for a
    // numeric field.
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return FieldViewText(field, ViewOf(value));
}

std::string FieldViewText(const FieldDef& field, const FieldView& value) {
    if (std::holds_alternative<std::monostate>(value)) return {};
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (const auto* s = std::get_if<std::string_view>(&value)) return std::string(*s);
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        // A whole number in a Currency or BCD field counts ten-thousandths and is printed as a
        // decimal amount.
        if (IsScaledType(field.type)) return formatScaled(*i);
        return std::to_string(*i);
    }
    const double d = std::get<double>(value);
    switch (field.type) {
        case FieldType::Date:
            return FormatOleDate(d);
        case FieldType::Time:
            return FormatOleTime(d);
        case FieldType::DateTime:
        case FieldType::SQLTimeStamp:
            return FormatOleDateTime(d);
        default:
            return formatNumber(d);
    }
}

FieldValue FieldValueFromText(const FieldDef& field, std::string_view text) {
    const FieldType t = field.type;
    // Only the exact text "True" is true. "true", the empty text and anything else give false,
    // never null, so this mirrors the output of FieldViewText.
    if (t == FieldType::Boolean) return text == "True";
    // Text-kept types keep an empty text as an empty string; only the types below turn it into
    // null.
    if (keepsText(t)) return std::string(text);
    if (text.empty()) return std::monostate{};
    if (IsIntegerType(t) || t == FieldType::LargeInt) {
        const auto v = parseInteger(text);
        if (!v) badValue(field, text);
        return rangeCheck(field, *v);
    }
    // The exact decimal reading comes first. A form it does not handle, such as one with an
    // exponent, falls through to the double path.
    if (IsScaledType(t))
        if (const auto exact = parseScaledExactly(field, text)) return *exact;
    if (IsScaledType(t) || t == FieldType::FMTBcdField) {
        const auto v = parseFloat(text);
        if (!v || !std::isfinite(*v)) badValue(field, text);
        // FMTBcdField is parsed like an amount but kept as a double, unscaled.
        if (t == FieldType::FMTBcdField) return *v;
        return scaleAmount(field, *v);
    }
    if (IsDateTimeType(t) || t == FieldType::SQLTimeStamp) {
        const auto v = ParseOleDateTime(text);
        if (!v) badValue(field, text);
        return *v;
    }
    // Every remaining type, Float among them, takes any text from_chars reads as a double.
    const auto v = parseFloat(text);
    if (!v) badValue(field, text);
    return *v;
}

FieldValue CoerceFieldValue(const FieldDef& field, const FieldValue& value) {
    // Null passes through for every field type.
    if (std::holds_alternative<std::monostate>(value)) return value;
    const FieldType t = field.type;
    // A text goes through the text rules, so "12" for an Integer field becomes 12, and "abc"
    // throws.
    if (const auto* s = std::get_if<std::string>(&value)) return FieldValueFromText(field, *s);
    if (t == FieldType::Boolean) {
        if (const auto* b = std::get_if<bool>(&value)) return *b;
        if (const auto* i = std::get_if<std::int64_t>(&value)) return *i != 0;
        // Reached for a double value. The text in the message is formatted under a default field
        // definition.
        badValue(field, FieldValueText(FieldDef{}, value));
    }
    if (keepsText(t)) {
        FieldDef plain;
        // A number bound for a text field becomes its text: a double uses Float formatting, while
        // whole numbers and booleans use Integer formatting (booleans print as "True" or "False").
        plain.type = std::holds_alternative<double>(value) ? FieldType::Float : FieldType::Integer;
        return FieldValueText(plain, value);
    }
    double number = 0;
    if (const auto* b = std::get_if<bool>(&value)) number = *b ? 1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        // For Currency and BCD a whole number is the form the field keeps (ten-thousandths), so
        // a value read from a table goes back unchanged; an amount comes as a double or a text.
        if (IsIntegerType(t) || t == FieldType::LargeInt) return rangeCheck(field, *i);
        if (IsScaledType(t)) return *i;
        return static_cast<double>(*i);
    }
    if (const auto* d = std::get_if<double>(&value)) number = *d;
    if (IsIntegerType(t) || t == FieldType::LargeInt) {
        // The 9.2e18 bound keeps llround inside int64. Non-finite values are refused before
        // rounding.
        if (!std::isfinite(number) || std::fabs(number) > 9.2e18) badValue(field, formatNumber(number));
        // llround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3, before the
        // type's bounds are checked.
        return rangeCheck(field, std::llround(number));
    }
    // A double for Currency or BCD is an amount, so 1.5 is kept as 15000.
    if (IsScaledType(t)) return scaleAmount(field, number);
    return number;
}

// --- MemTable ------------------------------------------------------------------------

MemTable::MemTable(std::string name) : name_(std::move(name)) {}

// Every test runs before anything changes. Adding a field then discards all rows (emptyTable),
// because existing records would lack a value for it.
void MemTable::addField(FieldDef field) {
    if (field.name.empty()) throw TableError("A field needs a name");
    if (fieldIndex(field.name) >= 0) throw TableError("Duplicate field name '" + field.name + "'");
    if (fields_.size() >= kMaxFieldCount) throw TableError(name_ + ": too many fields");
    emptyTable();
    fields_.push_back(std::move(field));
}

void MemTable::addField(const std::string& fieldName, FieldType type, int size) {
    FieldDef f;
    f.name = fieldName;
    f.type = type;
    f.size = size;
    addField(std::move(f));
}

// The whole list is checked before the table is touched, so a throw leaves the fields and rows as
// they were.
void MemTable::setFields(std::vector<FieldDef> fields) {
    if (fields.size() > kMaxFieldCount) throw TableError(name_ + ": too many fields");
    std::unordered_set<std::string> names;
    for (const FieldDef& f : fields) {
        if (f.name.empty()) throw TableError("A field needs a name");
        if (!names.insert(FoldCase(f.name)).second) throw TableError("Duplicate field name '" + f.name + "'");
    }
    emptyTable();
    fields_ = std::move(fields);
}

// Rows are kept, so the count and each position's type must stay the same; only names and other
// attributes may change. Listeners get a Reset.
void MemTable::redefineFields(std::vector<FieldDef> fields) {
    if (fields.size() != fields_.size()) throw TableError(name_ + ": field count differs");
    std::unordered_set<std::string> names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != fields_[i].type)
            throw TableError(name_ + ": type of field '" + fields[i].name + "' differs");
        if (fields[i].name.empty()) throw TableError("A field needs a name");
        if (!names.insert(FoldCase(fields[i].name)).second)
            throw TableError("Duplicate field name '" + fields[i].name + "'");
    }
    fields_ = std::move(fields);
    notify(TableChange::Kind::Reset, 0);
}

// Case-insensitive and linear; -1 means no such field.
int MemTable::fieldIndex(std::string_view fieldName) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (platform::equalsNoCase(fields_[i].name, fieldName)) return static_cast<int>(i);
    }
    return -1;
}

std::size_t MemTable::requireField(std::string_view fieldName) const {
    const int i = fieldIndex(fieldName);
    if (i < 0) throw TableError(name_ + ": Field '" + std::string(fieldName) + "' not found");
    return static_cast<std::size_t>(i);
}

// Returns the one shared builder, which is reset by each call, so its contents last only until the
// next builderWith, setValue or startFrom.
PackedRecordBuilder& MemTable::builderWith(const std::vector<FieldValue>& values) {
    builder_.start(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) builder_.set(i, ViewOf(values[i]));
    return builder_;
}

// Only records placed in the arena are counted; those built without it are left to their own
// storage.
void MemTable::dropBlock(const PackedRecord& record) {
    if (!record.inArena()) return;
    arenaDroppedBytes_ += record.byteSize();
    // A megabyte at least, so that a small table does not move its records on every change.
    constexpr std::size_t kWorthMoving = 1024 * 1024;
    // Compaction waits until the dropped bytes reach both a megabyte and half the arena. Example:
    // with 3 MB allocated, 1.2 MB dropped is not enough, but 1.6 MB moves every live arena record
    // into a fresh arena.
    if (arenaDroppedBytes_ < kWorthMoving || arenaDroppedBytes_ < arena_.allocatedBytes() / 2) return;
    RecordArena fresh;
    for (Row& row : rows_)
        if (row.packed.inArena()) row.packed = row.packed.copiedInto(fresh);
    arena_ = std::move(fresh);
    arenaDroppedBytes_ = 0;
}

void MemTable::pushRow(PackedRecord record, UpdateStatus status) {
    // New rows start without an unpacked cache; value() creates one on first use.
    rows_.push_back(Row{std::move(record), status, nullptr});
    notify(TableChange::Kind::Inserted, rows_.size() - 1);
}

// Follows every AutoInc value already in the record, so that later append() numbers continue above
// it.
void MemTable::raiseAutoIncFrom(const PackedRecord& record) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].type != FieldType::AutoInc) continue;
        const FieldView v = record.view(i);
        if (const auto* n = std::get_if<std::int64_t>(&v)) raiseAutoInc(*n);
    }
}

void MemTable::reserveRecords(std::size_t count) {
    // Grows at least twofold, so many calls with small increases still cost amortised constant
    // time.
    if (count > rows_.capacity()) rows_.reserve(std::max(count, rows_.capacity() * 2));
}

Record MemTable::record(std::size_t row) const {
    // rows_.at throws std::out_of_range for a bad row.
    const Row& r = rows_.at(row);
    return Record{r.packed.values(), r.status};
}

const FieldValue& MemTable::value(std::size_t row, std::size_t fieldNo) const {
    const Row& r = rows_.at(row);
    if (fieldNo >= fields_.size()) throw std::out_of_range(name_ + ": no field " + std::to_string(fieldNo));
    // The cache is filled inside a const method that several readers may call, so it is filled
    // under unpackLock_.
    const std::lock_guard guard(*unpackLock_);
    // Sized by the field count at the first call for this row.
    if (!r.unpacked) r.unpacked = std::make_unique<FieldValue[]>(fields_.size());
    FieldValue& v = r.unpacked[fieldNo];
    // A null field is left alone: another reader may hold a reference to it.
    if (std::holds_alternative<std::monostate>(v) && !r.packed.isNull(fieldNo)) v = r.packed.value(fieldNo);
    return v;
}

FieldView MemTable::view(std::size_t row, std::size_t fieldNo) const {
    const Row& r = rows_.at(row);
    if (fieldNo >= fields_.size()) throw std::out_of_range(name_ + ": no field " + std::to_string(fieldNo));
    return r.packed.view(fieldNo);
}

// A null or non-text field gives an empty view, the same as an empty text.
std::string_view MemTable::textView(std::size_t row, std::size_t fieldNo) const {
    const FieldView v = view(row, fieldNo);
    const auto* text = std::get_if<std::string_view>(&v);
    return text ? *text : std::string_view();
}

// Null and non-integer fields both give 0.
std::int64_t MemTable::integerView(std::size_t row, std::size_t fieldNo) const {
    const FieldView v = view(row, fieldNo);
    const auto* number = std::get_if<std::int64_t>(&v);
    return number ? *number : 0;
}

// Values are coerced one by one and may throw part way through; nothing is stored until all have
// passed. AutoInc values raise the counter, so append() numbers continue above them.
std::size_t MemTable::appendRecord(std::vector<FieldValue> values, UpdateStatus status) {
    if (values.size() != fields_.size()) throw TableError(name_ + ": record has the wrong number of values");
    for (std::size_t i = 0; i < values.size(); ++i) {
        coerceInPlace(fields_[i], values[i]);
        if (fields_[i].type == FieldType::AutoInc)
            if (const auto* v = std::get_if<std::int64_t>(&values[i])) raiseAutoInc(*v);
    }
    pushRow(builderWith(values).build(arena_), status);
    return rows_.size() - 1;
}

// Loaded values are packed as given, without coercion. onAcceptRecord can refuse a record, and the
// result is then false.
bool MemTable::appendLoadedRecord(Record r) {
    if (r.values.size() != fields_.size())
        throw TableError(name_ + ": record has the wrong number of values");
    if (onAcceptRecord && !onAcceptRecord(r)) return false;
    PackedRecord packed = builderWith(r.values).build(arena_);
    raiseAutoIncFrom(packed);
    pushRow(std::move(packed), r.status);
    return true;
}

bool MemTable::appendLoadedRecord(PackedRecord packed, UpdateStatus status) {
    if (packed.fieldCount() != fields_.size())
        throw TableError(name_ + ": record has the wrong number of values");
    if (onAcceptRecord && !onAcceptRecord(Record{packed.values(), status})) return false;
    raiseAutoIncFrom(packed);
    pushRow(std::move(packed), status);
    return true;
}

bool MemTable::appendLoadedRecord(PackedRecordBuilder& record, UpdateStatus status) {
    if (record.fieldCount() != fields_.size())
        throw TableError(name_ + ": record has the wrong number of values");
    // The question needs the values one by one; only a load that asks it pays for that.
    if (onAcceptRecord) return appendLoadedRecord(record.build(), status);
    PackedRecord packed = record.build(arena_);
    raiseAutoIncFrom(packed);
    pushRow(std::move(packed), status);
    return true;
}

// The whole record is rebuilt with one field replaced, outside the arena. The old record's arena
// bytes are counted by dropBlock.
void MemTable::setValue(std::size_t row, std::size_t fieldNo, FieldValue v) {
    Row& r = rows_.at(row);
    coerceInPlace(fields_.at(fieldNo), v);
    builder_.startFrom(r.packed);
    builder_.set(fieldNo, ViewOf(v));
    PackedRecord old = std::exchange(r.packed, builder_.build());
    dropBlock(old);
    // The made value is changed where it is, so that references to it see the new value.
    if (r.unpacked) {
        const std::lock_guard guard(*unpackLock_);
        r.unpacked[fieldNo] = std::move(v);
    }
    // An Inserted or Modified status is kept; only Unmodified changes.
    if (r.status == UpdateStatus::Unmodified) r.status = UpdateStatus::Modified;
    notify(TableChange::Kind::Updated, row);
}

// Throws TableError instead of out_of_range for a bad row.
void MemTable::deleteRow(std::size_t row) {
    if (row >= rows_.size()) throw TableError(name_ + ": no such record");
    const PackedRecord old = std::move(rows_[row].packed);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    dropBlock(old);
    // Keeps the cursor on the same record when an earlier row goes. When the current row itself is
    // deleted, the cursor now points at the next one, or at eof after clamping.
    if (cursor_ > row) --cursor_;
    cursor_ = std::min(cursor_, rows_.size());
    notify(TableChange::Kind::Deleted, row);
}

// Also ends any edit or append without posting it. autoInc_ is left as it is, so numbering goes on
// after the emptied rows.
void MemTable::emptyTable() {
    rows_.clear();
    arena_.clear();
    arenaDroppedBytes_ = 0;
    cursor_ = 0;
    editing_ = appending_ = false;
    notify(TableChange::Kind::Reset, 0);
}

// less compares the original row indexes, since rows_ is not moved until the order is known. The
// stable sort keeps equal rows in their old order. cursor_ keeps its number, so it may now point
// at a different record.
void MemTable::sortRows(const std::function<bool(std::size_t rowA, std::size_t rowB)>& less) {
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t row : order) sorted.push_back(std::move(rows_[row]));
    rows_ = std::move(sorted);
    notify(TableChange::Kind::Reset, 0);
}

bool MemTable::first() {
    cursor_ = 0;
    return !rows_.empty();
}

// Stops at the row count, the eof position, and stays there on further calls.
bool MemTable::next() {
    if (cursor_ < rows_.size()) ++cursor_;
    return cursor_ < rows_.size();
}

// The row count itself is allowed and means eof.
void MemTable::moveTo(std::size_t row) {
    if (row > rows_.size()) throw TableError(name_ + ": no such record");
    cursor_ = row;
}

std::optional<std::size_t> MemTable::findRow(std::string_view fieldName, const FieldValue& value,
                                             bool ignoreCase) const {
    const std::size_t i = requireField(fieldName);
    // The wanted value is coerced to the field's type first, so "12" finds the integer 12; a text
    // that does not fit the type throws.
    const FieldValue wanted = CoerceFieldValue(fields_[i], value);
    const FieldView wantedView = ViewOf(wanted);
    const auto* wantedText = std::get_if<std::string_view>(&wantedView);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const FieldView v = rows_[row].packed.view(i);
        // Case is ignored only for text; any other value compares exactly.
        if (ignoreCase && wantedText) {
            const auto* text = std::get_if<std::string_view>(&v);
            if (text && platform::equalsNoCase(*text, *wantedText)) return row;
        } else if (v == wantedView) {
            return row;
        }
    }
    return std::nullopt;
}

bool MemTable::locate(std::string_view fieldName, const FieldValue& value, bool ignoreCase) {
    const auto row = findRow(fieldName, value, ignoreCase);
    if (!row) return false;
    // A pending edit is posted first. If post throws, the cursor has not moved.
    if (editing_) post();
    cursor_ = *row;
    return true;
}

void MemTable::fillAutoInc(Record& r) {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Each AutoInc field takes its own next number: two such fields after 5 get 6 and 7.
        if (fields_[i].type == FieldType::AutoInc) r.values[i] = ++autoInc_;
    }
}

// The AutoInc numbers are taken now, so a cancelled append still uses them up.
void MemTable::append() {
    if (editing_) post();
    buffer_ = Record{};
    buffer_.values.assign(fields_.size(), FieldValue{});
    buffer_.status = UpdateStatus::Inserted;
    fillAutoInc(buffer_);
    editing_ = appending_ = true;
}

void MemTable::edit() {
    if (editing_) return;
    // record(currentRow()) throws when the cursor is at eof.
    buffer_ = record(currentRow());
    editing_ = true;
    appending_ = false;
}

void MemTable::post() {
    if (!editing_) return;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Checked before editing_ is cleared, so a missing required value leaves the table in edit
        // or append mode.
        if (fields_[i].required && std::holds_alternative<std::monostate>(buffer_.values[i]))
            throw TableError("Field '" + fields_[i].name + "' must have a value");
    }
    editing_ = false;
    if (appending_) {
        appending_ = false;
        PackedRecord packed = builderWith(buffer_.values).build(arena_);
        // The cursor is moved before pushRow, so listeners see it on the new row.
        cursor_ = rows_.size();
        pushRow(std::move(packed), buffer_.status);
    } else {
        if (buffer_.status == UpdateStatus::Unmodified) buffer_.status = UpdateStatus::Modified;
        Row& current = rows_.at(cursor_);
        const PackedRecord old = std::exchange(current.packed, builderWith(buffer_.values).build());
        current.status = buffer_.status;
        // The cached values belong to the old record; dropping them makes value() unpack the
        // posted ones.
        current.unpacked.reset();
        dropBlock(old);
        notify(TableChange::Kind::Updated, cursor_);
    }
}

void MemTable::cancel() {
    // The buffer is left as it is and is ignored until the next append or edit.
    editing_ = appending_ = false;
}

void MemTable::deleteRecord() {
    // An unposted edit is thrown away, not saved, before the delete.
    if (editing_) cancel();
    if (eof()) throw TableError(name_ + ": no current record");
    deleteRow(cursor_);
}

std::size_t MemTable::currentRow() const {
    if (eof()) throw TableError(name_ + ": no current record");
    return cursor_;
}

FieldView MemTable::currentView(std::size_t fieldNo) const {
    // While editing, unposted buffer values are what the as... readers see.
    if (editing_) return ViewOf(buffer_.values[fieldNo]);
    return rows_[currentRow()].packed.view(fieldNo);
}

void MemTable::setField(std::string_view fieldName, FieldValue v) {
    if (!editing_) throw TableError(name_ + ": table is not in edit or append mode");
    const std::size_t i = requireField(fieldName);
    // Coerced at once, so a bad value throws here instead of at post.
    coerceInPlace(fields_[i], v);
    buffer_.values[i] = std::move(v);
}

const FieldValue& MemTable::field(std::string_view fieldName) const {
    const std::size_t i = requireField(fieldName);
    // While editing, the reference points into buffer_ and is replaced by the next append or edit.
    if (editing_) return buffer_.values[i];
    return value(currentRow(), i);
}

bool MemTable::isNull(std::string_view fieldName) const {
    return std::holds_alternative<std::monostate>(currentView(requireField(fieldName)));
}

std::string MemTable::asString(std::string_view fieldName) const {
    const std::size_t i = requireField(fieldName);
    return FieldViewText(fields_[i], currentView(i));
}

std::int64_t MemTable::asInteger(std::string_view fieldName) const {
    const FieldView v = currentView(requireField(fieldName));
    // For Currency and BCD this returns the kept ten-thousandths, so an amount of 1.5 reads as
    // 15000.
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return std::llround(*d);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    // A text that is not a whole number reads as 0.
    if (const auto* s = std::get_if<std::string_view>(&v)) return parseInteger(*s).value_or(0);
    return 0;
}

double MemTable::asFloat(std::string_view fieldName) const {
    const std::size_t i = requireField(fieldName);
    const FieldView v = currentView(i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return IsScaledType(fields_[i].type) ? static_cast<double>(*n) / 10000.0 : static_cast<double>(*n);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string_view>(&v)) return parseFloat(*s).value_or(0);
    return 0;
}

bool MemTable::asBoolean(std::string_view fieldName) const {
    const FieldView v = currentView(requireField(fieldName));
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n != 0;
    // As with FieldValueFromText, only the exact text "True" counts as true.
    if (const auto* s = std::get_if<std::string_view>(&v)) return *s == "True";
    return false;
}

void MemTable::raiseAutoInc(std::int64_t v) {
    // Only ever raises the counter, so lower or repeated values leave it unchanged.
    autoInc_ = std::max(autoInc_, v);
}

int MemTable::subscribe(std::function<void(const TableChange&)> listener) {
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    // Ids come from a counter, so an unsubscribed id is not given out again.
    return nextListenerId_++;
}

void MemTable::unsubscribe(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void MemTable::disableControls() {
    ++controlsDisabled_;
}

void MemTable::enableControls() {
    // Calls nest. Only the last enableControls sends a single Reset, and extra calls at zero do
    // nothing.
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0) notify(TableChange::Kind::Reset, 0);
}

void MemTable::notify(TableChange::Kind kind, std::size_t row) {
    // While controls are disabled, changes are not remembered one by one; listeners get only the
    // Reset from enableControls.
    if (controlsDisabled_ > 0) return;
    const TableChange change{kind, row};
    // Listeners are called in the order they subscribed.
    for (const auto& [id, listener] : listeners_) listener(change);
}

}  // namespace qs::zyn
