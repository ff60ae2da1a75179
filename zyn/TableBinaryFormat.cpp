// The binary table stream: tagged values after the signature "TPF0".

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/formats/TextEncoding.h"
#include "zyn/LastError.h"
#include "zyn/TableEncoding.h"
#include "zyn/TableFormats.h"

namespace qs::zyn {

namespace {

// The tag byte that opens each value; the reader refuses any tag not listed here as unexpected.
enum Tag : unsigned char {
    kEndOfList = 0,
    kStartOfList = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kExtended = 5,
    kString8 = 6,
    kFalse = 8,
    kTrue = 9,
    kLongString8 = 12,
    kWideString = 18,
    kUtf8String = 20,
};

constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// Only these kinds are saved; other fields get neither a definition nor values in the stream.
bool isWrittenField(const FieldDef& f) {
    return f.kind == FieldKind::Data || f.kind == FieldKind::InternalCalc;
}

bool isBytesType(FieldType t) {
    return IsBlobType(t) && !IsStringType(t);
}

// Blob types that are not text, and the fixed and variable byte types, are stored as text made
// from their bytes.
bool isBytesField(FieldType t) {
    return isBytesType(t) || t == FieldType::Bytes || t == FieldType::VarBytes;
}

class Writer {
public:
    std::string out;

    void tag(Tag t) { out += static_cast<char>(t); }
    void raw(const void* data, std::size_t n) { out.append(static_cast<const char*>(data), n); }
    void le32(std::uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        raw(b, 4);
    }
    // Picks the shortest form, little-endian two's complement: 100 is 02 64, 200 is 03 C8 00,
    // 40000 is 04 40 9C 00 00.
    void integer(std::int64_t v) {
        if (v >= -128 && v <= 127) {
            tag(kInt8);
            out += static_cast<char>(static_cast<std::int8_t>(v));
        } else if (v >= -32768 && v <= 32767) {
            tag(kInt16);
            const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        } else {
            tag(kInt32);
            le32(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
        }
    }
    void boolean(bool v) { tag(v ? kTrue : kFalse); }
    void extended(const Extended80& e) {
        tag(kExtended);
        raw(e.data(), e.size());
    }
    // `utf8` is the text; its 8-bit form is written when it is plain ASCII.
    void text(std::string_view utf8) {
        // Non-ASCII text is written as UTF-8 with a 32-bit length; ASCII uses the 8-bit tags, with
        // a one-byte length below 256 bytes, so "abc" becomes 06 03 61 62 63.
        if (!platform::isAscii(utf8)) {
            tag(kUtf8String);
            le32(static_cast<std::uint32_t>(utf8.size()));
        } else if (utf8.size() < 256) {
            tag(kString8);
            out += static_cast<char>(utf8.size());
        } else {
            tag(kLongString8);
            le32(static_cast<std::uint32_t>(utf8.size()));
        }
        out.append(utf8);
    }
    // Blob bytes are text in their 8-bit form.
    void bytesAsText(std::string_view bytes) {
        // Non-ASCII bytes are read as Windows-1252 and written as UTF-8; Reader::textBytesInto
        // maps them back to 8-bit bytes on loading.
        if (platform::isAscii(bytes))
            text(bytes);
        else
            text(platform::windows1252ToUtf8(bytes, platform::UnassignedBytes::AsC1Controls));
    }
};

void writeValue(Writer& w, const FieldDef& f, const FieldView& v) {
    switch (f.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
            w.integer(std::get<std::int64_t>(v));
            return;
        case FieldType::Boolean:
            w.boolean(std::get<bool>(v));
            return;
        case FieldType::LargeInt:
            // LargeInt goes out as an extended value, which the reader turns back through
            // DecodeExtendedToInt64.
            w.extended(EncodeExtended(std::get<std::int64_t>(v)));
            return;
        case FieldType::Float:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime:
            w.extended(EncodeExtended(std::get<double>(v)));
            return;
        case FieldType::Currency:
        case FieldType::BCD:
            // Currency and BCD hold a scaled int64; the reader takes a bare integer in this place
            // as a whole amount and multiplies it by 10000.
            w.extended(EncodeScaledAmount(std::get<std::int64_t>(v)));
            return;
        default:
            break;
    }
    // Anything not handled above is written as text: bytes fields through bytesAsText, views that
    // already hold text as they are, and other values through FieldViewText.
    if (isBytesField(f.type))
        w.bytesAsText(std::get<std::string_view>(v));
    else if (const auto* text = std::get_if<std::string_view>(&v))
        w.text(*text);  // a text's text form is itself: no copy
    else
        w.text(FieldViewText(f, v));
}

// The output is sized from the first records: one allocation of about the right size for
// the rest, instead of growing by doubling, which copies tens of megabytes and touches twice
// the memory for a large table.
constexpr std::size_t kFirstReserve = 64 * 1024;
constexpr std::size_t kSizingSample = 256;

// Called once, at record kSizingSample, so done is never 0. Example: 256 records in 25,600 bytes
// give 101 bytes each; with 10,256 records the rest is 1,010,000 bytes, and 63,125 plus 4096 bytes
// of slack are added.
void reserveForTheRest(std::string& out, std::size_t recordsStart, std::size_t done, std::size_t total) {
    const std::size_t perRecord = (out.size() - recordsStart) / done + 1;
    const std::size_t rest = (total - done) * perRecord;
    out.reserve(out.size() + rest + rest / 16 + 4096);
}

void reportProgress(const MemTable& table, int percent) {
    if (table.onProgress) table.onProgress(percent);
}

// --- reading -------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t size() const { return data_.size(); }

    // Every read error throws TableFormatError naming the byte offset where reading stood.
    [[noreturn]] void fail(const std::string& reason) const {
        throw TableFormatError(reason, formatText("byte %zu", pos_));
    }
    [[noreturn]] void unexpected(const char* expected) const {
        // Running out of data is reported as truncation rather than as a wrong tag.
        if (pos_ >= data_.size()) fail("Unexpected end of file (the file is truncated)");
        fail(formatText("Invalid stream format (expected %s, found tag %u)", expected,
                        static_cast<unsigned>(static_cast<unsigned char>(data_[pos_]))));
    }

    const unsigned char* take(std::size_t n) {
        // Compared against what remains, so a huge n from a corrupt length cannot overflow pos_ +
        // n; pos_ moves to the end so the error names the end of the data.
        if (n > data_.size() - pos_) {
            pos_ = data_.size();
            fail("Unexpected end of file (the file is truncated)");
        }
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += n;
        return p;
    }
    bool atEnd() const { return pos_ >= data_.size(); }
    // At the end peek gives -1, which matches no tag, so every tag check falls through to
    // unexpected.
    int peek() const { return atEnd() ? -1 : static_cast<unsigned char>(data_[pos_]); }

    void startOfList(const char* what) {
        if (peek() != kStartOfList) unexpected(what);
        ++pos_;
    }
    // Consumes the end-of-list tag when it is next.
    bool endOfList() {
        if (peek() == kEndOfList) {
            ++pos_;
            return true;
        }
        // A list whose end tag never comes fails here instead of reading past the data.
        if (atEnd()) unexpected("end of list");
        return false;
    }
    bool isIntegerTag(int t) const { return t == kInt8 || t == kInt16 || t == kInt32; }

    std::int64_t integer(const char* what = "an integer") {
        const int t = peek();
        if (!isIntegerTag(t)) unexpected(what);
        ++pos_;
        // Each width is sign-extended: 02 FF reads as -1, and 03 00 80 as -32768.
        if (t == kInt8) return static_cast<std::int8_t>(*take(1));
        if (t == kInt16) {
            const unsigned char* b = take(2);
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
        }
        return static_cast<std::int32_t>(le32());
    }
    bool boolean(const char* what = "a boolean") {
        const int t = peek();
        if (t != kFalse && t != kTrue) unexpected(what);
        ++pos_;
        return t == kTrue;
    }
    // An extended value's bytes, or nothing when an integer stands in its place.
    const unsigned char* extendedOrInteger(std::int64_t& integerValue, const char* what) {
        if (isIntegerTag(peek())) {
            integerValue = integer(what);
            return nullptr;
        }
        if (peek() != kExtended) unexpected(what);
        ++pos_;
        // An extended value is the ten bytes after its tag.
        return take(10);
    }

    // A text as the stream holds it: 8-bit (Windows-1252), UTF-8 or UTF-16LE bytes.
    enum class TextForm { EightBit, Utf8, Utf16 };
    struct RawText {
        std::string_view bytes;
        TextForm form;
    };
    // A view into the stream: a text is copied once, straight into the form it is kept in.
    RawText rawText(const char* what = "a text") {
        const int t = peek();
        TextForm form{};
        std::size_t length = 0;
        switch (t) {
            case kString8:
                ++pos_;
                length = *take(1);
                form = TextForm::EightBit;
                break;
            case kLongString8:
                ++pos_;
                length = le32();
                form = TextForm::EightBit;
                break;
            case kUtf8String:
                ++pos_;
                length = le32();
                form = TextForm::Utf8;
                break;
            case kWideString:
                ++pos_;
                // The wide form's length counts UTF-16 units, doubled here into bytes; the other
                // forms count bytes.
                length = std::size_t{le32()} * 2;
                form = TextForm::Utf16;
                break;
            default:
                unexpected(what);
        }
        // The returned view points into the stream's data, which must outlive it.
        const unsigned char* p = take(length);
        return {std::string_view(reinterpret_cast<const char*>(p), length), form};
    }
    std::string textUtf8(const char* what = "a text") { return utf8Of(rawText(what)); }

    // A text field's value into the record: plain ASCII, what nearly every text is, goes from
    // the stream into the record without a string of its own.
    void textUtf8Into(PackedRecordBuilder& record, std::size_t field, const char* what) {
        const RawText raw = rawText(what);
        // ASCII is the same in the 8-bit and UTF-8 forms, so those bytes go in unconverted; UTF-16
        // is always decoded.
        if (raw.form != TextForm::Utf16 && platform::isAscii(raw.bytes))
            record.setText(field, raw.bytes);
        else
            record.setText(field, utf8Of(raw));
    }
    // Blob bytes: the 8-bit form as it is; a Unicode form back to the 8-bit bytes it stands for.
    void textBytesInto(PackedRecordBuilder& record, std::size_t field, const char* what) {
        const RawText raw = rawText(what);
        // 8-bit bytes are kept as stored; Unicode forms become Windows-1252 bytes unless they are
        // pure ASCII.
        if (raw.form == TextForm::EightBit) return record.setText(field, raw.bytes);
        std::string utf8 =
            raw.form == TextForm::Utf16 ? platform::utf16LeToUtf8(raw.bytes) : std::string(raw.bytes);
        if (platform::isAscii(utf8)) return record.setText(field, utf8);
        record.setText(field, platform::utf8ToWindows1252(utf8, platform::UnassignedBytes::AsC1Controls));
    }

    // Skips one value of any kind, lists included, without recursion so that deep nesting
    // in a hostile file cannot exhaust the stack.
    void skipValue() {
        // In a do-while, continue jumps to the condition: a start tag raises depth and goes on,
        // and an end tag that brings depth to 0 ends the value. For 01 02 05 00 the loop reads the
        // list start, the int8 5 and the list end, then stops; a lone scalar ends after one round.
        std::size_t depth = 0;
        do {
            const int t = peek();
            switch (t) {
                case kStartOfList:
                    ++pos_;
                    ++depth;
                    continue;
                case kEndOfList:
                    // An end tag outside any list being skipped is not a value.
                    if (depth == 0) unexpected("a value");
                    ++pos_;
                    --depth;
                    continue;
                case kInt8:
                case kInt16:
                case kInt32:
                    integer();
                    break;
                case kExtended:
                    ++pos_;
                    take(10);
                    break;
                case kFalse:
                case kTrue:
                    ++pos_;
                    break;
                case kString8:
                case kLongString8:
                case kUtf8String:
                case kWideString:
                    rawText();
                    break;
                default:
                    unexpected("a value");
            }
        } while (depth > 0);
    }

private:
    // UTF-16 decodes to valid UTF-8; 8-bit texts are Windows-1252; stored UTF-8 is repaired.
    static std::string utf8Of(const RawText& raw) {
        if (raw.form == TextForm::Utf16) return platform::utf16LeToUtf8(raw.bytes);
        if (platform::isAscii(raw.bytes)) return std::string(raw.bytes);
        if (raw.form == TextForm::EightBit)
            return platform::windows1252ToUtf8(raw.bytes, platform::UnassignedBytes::AsC1Controls);
        // Stored UTF-8 that is not valid is repaired by sanitizeUtf8 rather than refused.
        return platform::sanitizeUtf8(raw.bytes);
    }

    std::uint32_t le32() {
        const unsigned char* b = take(4);
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }

    std::string_view data_;
    std::size_t pos_ = 0;
};

std::vector<FieldDef> readFieldDefinitions(Reader& r, int version) {
    std::vector<FieldDef> fields;
    r.startOfList("the field definitions");
    while (!r.endOfList()) {
        // kMaxFieldCount caps the definitions taken from the file.
        if (fields.size() == kMaxFieldCount) r.fail("Too many field definitions");
        FieldDef f;
        f.name = r.textUtf8("a field name");
        const std::string typeName = r.textUtf8("a field type name");
        const auto type = FieldTypeFromName(typeName);
        if (!type || !IsLoadableFieldType(*type))
            r.fail(formatText("Unknown field type (%s)", typeName.c_str()));
        f.type = *type;
        f.size = static_cast<int>(r.integer("a field size"));
        f.displayLabel = r.textUtf8("a display label");
        // A label equal to the name is kept as none.
        if (f.displayLabel == f.name) f.displayLabel.clear();
        f.editMask = r.textUtf8("an edit mask");
        f.displayWidth = static_cast<int>(r.integer("a display width"));
        f.required = r.boolean("the required flag");
        f.readOnly = r.boolean("the read-only flag");
        // From version 250 the field kind follows, with an unknown name read as Data; from 251 the
        // default expression follows too.
        if (version >= 250) f.kind = FieldKindFromName(r.textUtf8("a field kind")).value_or(FieldKind::Data);
        if (version >= 251) f.defaultExpression = r.textUtf8("a default expression");
        fields.push_back(std::move(f));
    }
    return fields;
}

std::vector<IndexDef> readIndexDefinitions(Reader& r) {
    std::vector<IndexDef> indexes;
    r.startOfList("the index definitions");
    while (!r.endOfList()) {
        IndexDef ix;
        ix.name = r.textUtf8("an index name");
        ix.fields = r.textUtf8("an index field list");
        ix.displayName = r.textUtf8("an index display name");
        ix.descending = r.boolean("an index option");
        ix.caseInsensitive = r.boolean("an index option");
        ix.nonMaintained = r.boolean("an index option");
        ix.unique = r.boolean("an index option");
        indexes.push_back(std::move(ix));
    }
    return indexes;
}

// Signature and version; the reader is left at the field definitions.
int readHeader(Reader& r, std::string_view bytes) {
    if (!LooksLikeBinaryTable(bytes)) throw TableFormatError("Invalid stream format", "byte 0");
    r.take(4);
    // A stream with no version number has the field list straight after the signature and counts
    // as version 100.
    return r.peek() == kStartOfList ? 100 : static_cast<int>(r.integer("the format version"));
}

// Reads field `i`'s value into the record; a date-time of 0 stays null.
void readValue(Reader& r, const FieldDef& f, std::size_t i, PackedRecordBuilder& record) {
    std::int64_t integer = 0;
    switch (f.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
            return record.setInteger(i, r.integer("an integer value"));
        case FieldType::Boolean:
            return record.setBoolean(i, r.boolean("a boolean value"));
        case FieldType::LargeInt: {
            const unsigned char* e = r.extendedOrInteger(integer, "a number");
            return record.setInteger(i, e ? DecodeExtendedToInt64(e) : integer);
        }
        case FieldType::Currency:
        case FieldType::BCD: {
            const unsigned char* e = r.extendedOrInteger(integer, "a number");
            // A bare integer is a whole amount: 5 is stored as 50000.
            return record.setInteger(i, e ? DecodeScaledAmount(e) : integer * 10000);
        }
        case FieldType::Float:
        case FieldType::Date:
        case FieldType::Time:
        case FieldType::DateTime: {
            const unsigned char* e = r.extendedOrInteger(integer, "a number");
            const double d = e ? DecodeExtended(e) : static_cast<double>(integer);
            // A date, time or date-time of exactly 0 is left unset, so it loads as null.
            if (IsDateTimeType(f.type) && d == 0) return;
            return record.setFloat(i, d);
        }
        default:
            break;
    }
    if (isBytesField(f.type)) return r.textBytesInto(record, i, "a blob value");
    if (IsStringType(f.type) || f.type == FieldType::WideString || f.type == FieldType::Guid)
        return r.textUtf8Into(record, i, "a text value");
    // The position is taken before the text, so a conversion error names the byte where that text
    // began.
    const std::size_t at = r.position();
    const std::string text = r.textUtf8("a text value");
    try {
        record.set(i, ViewOf(FieldValueFromText(f, text)));
    } catch (const TableError& e) {
        throw TableFormatError(e.what(), formatText("byte %zu", at));
    }
}

// After the first record, room for as many more as the rest of the stream holds records of
// its size: the row list then grows once instead of by doubling.
void reserveRowsForTheRest(MemTable& table, const Reader& r, std::size_t firstRecordBytes) {
    table.reserveRecords(table.recordCount() +
                         (r.size() - r.position()) / std::max<std::size_t>(firstRecordBytes, 1));
}

}  // namespace

TableFormatError::TableFormatError(std::string reason, std::string where)
    : std::runtime_error(where.empty() ? reason : reason + " (at " + where + ")"),
      reason_(std::move(reason)),
      where_(std::move(where)) {}

bool LooksLikeBinaryTable(std::string_view bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0;
}

std::string SaveTableBinary(const MemTable& table) {
    Writer w;
    w.out.reserve(kFirstReserve);
    reportProgress(table, 0);
    w.raw(kSignature, 4);
    // Written as an integer, so readHeader finds a version here and not the start of the field
    // list.
    w.integer(kTableFormatVersion);

    std::vector<std::size_t> written;
    w.tag(kStartOfList);
    for (std::size_t i = 0; i < table.fieldCount(); ++i) {
        const FieldDef& f = table.fields()[i];
        if (!isWrittenField(f)) continue;
        // Holds the table index of each saved field, so each record writes values only for fields
        // that have definitions, in the same order.
        written.push_back(i);
        w.text(f.name);
        w.text(FieldTypeName(f.type));
        w.integer(f.size);
        w.text(f.label());
        w.text(f.editMask);
        w.integer(f.width());
        w.boolean(f.required);
        w.boolean(f.readOnly);
        w.text(FieldKindName(f.kind));
        w.text(f.defaultExpression);
    }
    w.tag(kEndOfList);

    w.tag(kStartOfList);
    for (const IndexDef& ix : table.indexDefs()) {
        w.text(ix.name);
        w.text(ix.fields);
        w.text(ix.displayName);
        w.boolean(ix.descending);
        w.boolean(ix.caseInsensitive);
        w.boolean(ix.nonMaintained);
        w.boolean(ix.unique);
    }
    w.tag(kEndOfList);

    const std::size_t count = table.recordCount();
    w.tag(kStartOfList);
    const std::size_t recordsStart = w.out.size();
    // Each record is a list of its update status and then, for each saved field, a null flag
    // followed by the value when it is not null: the layout LoadTableBinary reads from version 249
    // on.
    for (std::size_t row = 0; row < count; ++row) {
        if (row == kSizingSample) reserveForTheRest(w.out, recordsStart, row, count);
        const PackedRecord& rec = table.packedRecord(row);
        w.tag(kStartOfList);
        w.integer(static_cast<int>(table.recordStatus(row)));
        for (std::size_t i : written) {
            const FieldView v = rec.view(i);
            const bool isNull = std::holds_alternative<std::monostate>(v);
            w.boolean(isNull);
            if (!isNull) writeValue(w, table.fields()[i], v);
        }
        w.tag(kEndOfList);
        // Progress follows every 100th record: row 99 of 1,000 reports 10.
        if (row % 100 == 99) reportProgress(table, static_cast<int>((row + 1) * 100 / count));
    }
    w.tag(kEndOfList);
    reportProgress(table, 100);
    return std::move(w.out);
}

TableDefinitions ReadTableBinaryDefinitions(std::string_view bytes) {
    Reader r(bytes);
    TableDefinitions defs;
    defs.version = readHeader(r, bytes);
    defs.fields = readFieldDefinitions(r, defs.version);
    // Index definitions are present from version 200.
    if (defs.version >= 200) defs.indexes = readIndexDefinitions(r);
    return defs;
}

void LoadTableBinary(MemTable& table, std::string_view bytes) {
    reportProgress(table, 0);
    // Empty data loads nothing and is not an error; any other data must start with the signature.
    if (bytes.empty()) {
        reportProgress(table, 100);
        return;
    }
    Reader r(bytes);
    const int version = readHeader(r, bytes);
    // Definitions are checked but not loaded: records go into the table's own fields by position.
    readFieldDefinitions(r, version);
    if (version >= 200) readIndexDefinitions(r);

    // Records are matched to the table's fields by position, so a table without fields cannot take
    // any.
    if (table.fieldCount() == 0) r.fail("Couldnt determine field count for load.");
    const std::vector<FieldDef> fields = table.fields();
    PackedRecordBuilder record;
    r.startOfList("the record list");
    std::size_t loaded = 0;
    while (!r.endOfList()) {
        const std::size_t recordStart = r.position();
        UpdateStatus status = UpdateStatus::Unmodified;
        // From version 230 each record is its own list that opens with an update status from 0 to
        // 3; before that, its values follow one another directly in the record list.
        if (version >= 230) {
            r.startOfList("a record");
            const std::int64_t number = r.integer("a record's update status");
            if (number < 0 || number > 3)
                r.fail(formatText("Invalid record update status (%lld)", static_cast<long long>(number)));
            status = static_cast<UpdateStatus>(number);
        }
        record.start(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // From version 249 a true null flag means no value follows and the field stays unset.
            if (version >= 249 && r.boolean("a null flag")) continue;
            readValue(r, fields[i], i, record);
        }
        if (version >= 230) {
            // Older versions of the record follow; nothing here keeps them.
            while (!r.endOfList()) r.skipValue();
        }
        table.appendLoadedRecord(record, status);
        // The first record's byte size is the sample for reserveRowsForTheRest.
        if (++loaded == 1) reserveRowsForTheRest(table, r, r.position() - recordStart);
        // Progress is measured in bytes read rather than records, since the stream does not store
        // a record count.
        if (loaded % 100 == 0) reportProgress(table, static_cast<int>(r.position() * 100 / r.size()));
    }
    reportProgress(table, 100);
}

}  // namespace qs::zyn
