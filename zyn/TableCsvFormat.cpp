// The CSV table stream: definitions between markers, a header of display labels, then one
// line per record. Every line ends with the record delimiter "," and CR LF.

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"
#include "zyn/LastError.h"
#include "zyn/TableEncoding.h"
#include "zyn/TableFormats.h"

namespace qs::zyn {

namespace {

constexpr std::string_view kFileVersion = "@@FILE VERSION@@";
constexpr std::string_view kTableDefStart = "@@TABLEDEF START@@";
constexpr std::string_view kTableDefEnd = "@@TABLEDEF END@@";
constexpr std::string_view kIndexDefStart = "@@INDEXDEF START@@";
constexpr std::string_view kIndexDefEnd = "@@INDEXDEF END@@";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kBlockSize = 8192;

bool isWrittenField(const FieldDef& f) {
    return f.kind == FieldKind::Data || f.kind == FieldKind::InternalCalc;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    appendQuoted(out, text);
    return out;
}

void appendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
            case '\0':
                out += "%0";
                break;
            case '\n':
                out += "%n";
                break;
            case '\r':
                out += "%c";
                break;
            case '%':
                out += "%%";
                break;
            case '"':
                out += "\"\"";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

std::string unescape(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            switch (text[i + 1]) {
                case '%':
                    out += '%';
                    ++i;
                    continue;
                case '0':
                    out += '\0';
                    ++i;
                    continue;
                case 'n':
                    out += '\n';
                    ++i;
                    continue;
                case 'c':
                    out += '\r';
                    ++i;
                    continue;
                default:
                    break;
            }
        }
        out += text[i];
    }
    return out;
}

std::string fieldDefinitionLine(const FieldDef& f) {
    std::string d = f.name + "=" + FieldTypeName(f.type) + "," + std::to_string(f.size) + "," +
                    quoted(f.label()) + "," + quoted(f.editMask) + "," + std::to_string(f.width());
    if (f.required) d += ",REQ";
    if (f.readOnly) d += ",RO";
    d += ",";
    d += FieldKindName(f.kind);
    d += "," + quoted(f.defaultExpression);
    return quoted(d);
}

std::string indexDefinitionLine(const IndexDef& ix) {
    std::string e = ix.name + "=" + quoted(ix.fields) + "," + quoted(ix.displayName);
    if (ix.descending) e += ",DESC";
    if (ix.caseInsensitive) e += ",CASE";
    if (ix.nonMaintained) e += ",NONMT";
    if (ix.unique) e += ",UNIQ";
    return quoted(e);
}

// Byte fields are packed like blobs: their raw bytes would break the line at a line break
// and lose every byte above 127 to the file's text encoding.
bool isBytesBlob(FieldType t) {
    return (IsBlobType(t) && !IsStringType(t)) || t == FieldType::Bytes || t == FieldType::VarBytes;
}

void appendValue(std::string& out, const FieldDef& f, const FieldView& v) {
    if (std::holds_alternative<std::monostate>(v)) return;
    if (IsStringType(f.type))
        appendEscaped(out, std::get<std::string_view>(v));
    else if (isBytesBlob(f.type))
        appendQuoted(out, PackSixBit(std::get<std::string_view>(v)));
    else
        appendQuoted(out, FieldViewText(f, v));
}

// The file's bytes: Windows-1252 when every character fits, else UTF-8 marked by a BOM
// (a character the 8-bit form cannot hold must not be lost).
std::string encodeFile(std::string utf8) {
    if (platform::isAscii(utf8)) return utf8;
    bool lossless = false;
    std::string eightBit =
        platform::utf8ToWindows1252(utf8, platform::UnassignedBytes::AsC1Controls, &lossless);
    if (lossless) return eightBit;
    return std::string(kUtf8Bom) + utf8;
}

// --- reading -------------------------------------------------------------------------

struct Line {
    std::string_view text;
    std::size_t number;  // 1-based
    std::size_t end;     // byte offset after the line
};

// Splits at CR, LF and NUL; empty lines are skipped.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}
    bool next(Line& line) {
        while (pos_ < data_.size()) {
            std::size_t end = pos_;
            while (end < data_.size() && data_[end] != '\r' && data_[end] != '\n' && data_[end] != '\0')
                ++end;
            const std::string_view text = data_.substr(pos_, end - pos_);
            const std::size_t number = number_ + 1;
            pos_ = end;
            if (end < data_.size()) {
                const char t = data_[end];
                ++pos_;
                if (t == '\n' || (t == '\r' && (pos_ >= data_.size() || data_[pos_] != '\n'))) ++number_;
            }
            if (text.empty()) continue;
            line = {text, number, pos_};
            return true;
        }
        return false;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
};

// A field as it stands in the line: the text between the quotes of a quoted field (where a
// doubled quote stands for one), else the text up to the next delimiter. A view, so that a
// value is copied once, into the form it is kept in.
struct RawField {
    std::string_view text;
    bool doubledQuotes = false;
};

// The field from `pos`: a quoted one runs to its closing quote, others to the next delimiter.
// Nothing for an empty unquoted field (null).
std::optional<RawField> nextRawField(std::string_view line, std::size_t& pos) {
    if (pos < line.size() && line[pos] == '"') {
        RawField field;
        const std::size_t start = pos + 1;
        std::size_t i = start;
        for (;;) {
            i = line.find('"', i);
            if (i == std::string_view::npos || i + 1 >= line.size() || line[i + 1] != '"') break;
            field.doubledQuotes = true;
            i += 2;
        }
        const std::size_t close = std::min(i, line.size());
        field.text = line.substr(start, close - start);
        const std::size_t comma = close < line.size() ? line.find(',', close + 1) : std::string_view::npos;
        pos = comma == std::string_view::npos ? line.size() : comma + 1;
        return field;
    }
    const std::size_t comma = line.find(',', pos);
    const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    const std::string_view raw = line.substr(pos, end - pos);
    pos = comma == std::string_view::npos ? line.size() : comma + 1;
    if (raw.empty()) return std::nullopt;
    return RawField{raw};
}

std::string fieldText(const RawField& field) {
    if (!field.doubledQuotes) return std::string(field.text);
    std::string out;
    out.reserve(field.text.size());
    for (std::size_t i = 0; i < field.text.size(); ++i) {
        out += field.text[i];
        if (field.text[i] == '"') ++i;
    }
    return out;
}

std::optional<std::string> nextField(std::string_view line, std::size_t& pos) {
    const auto field = nextRawField(line, pos);
    if (!field) return std::nullopt;
    return fieldText(*field);
}

std::string firstField(std::string_view line) {
    std::size_t pos = 0;
    return nextField(line, pos).value_or(std::string());
}

// Comma text: items split at commas; an item in quotes may hold commas and doubled quotes.
std::vector<std::string> splitCommaText(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    for (;;) {
        items.push_back(nextField(text, pos).value_or(std::string()));
        if (pos < text.size()) continue;
        // A comma at the very end leaves one more, empty item.
        if (pos > 0 && text[pos - 1] == ',') items.emplace_back();
        return items;
    }
}

[[noreturn]] void failAt(const Line& line, const std::string& reason) {
    throw TableFormatError(reason, formatText("line %zu", line.number));
}

FieldDef parseFieldDefinition(const Line& line) {
    const std::string d = firstField(line.text);
    const std::size_t eq = d.find('=');
    if (eq == std::string::npos || eq == 0)
        failAt(line, formatText("Invalid field definition in CSV file. (%s)", d.c_str()));
    FieldDef f;
    f.name = d.substr(0, eq);
    std::vector<std::string> items = splitCommaText(std::string_view(d).substr(eq + 1));
    const auto type = items.empty() ? std::nullopt : FieldTypeFromName(items[0]);
    if (!type || !IsLoadableFieldType(*type))
        failAt(line, formatText("Unknown field type (%s) in CSV file. (%s)",
                                items.empty() ? "" : items[0].c_str(), d.c_str()));
    f.type = *type;
    auto number = [&](std::size_t k, const char* what) {
        if (k >= items.size() || items[k].empty()) return 0;
        FieldDef numberField;
        numberField.name = what;
        numberField.type = FieldType::Integer;
        const auto v = FieldValueFromText(numberField, items[k]);
        return static_cast<int>(std::get<std::int64_t>(v));
    };
    try {
        f.size = number(1, "size");
        f.displayWidth = number(4, "display width");
    } catch (const TableError& e) {
        failAt(line, std::string(e.what()) + " in CSV file. (" + d + ")");
    }
    if (f.size < 0) failAt(line, formatText("Invalid field size in CSV file. (%s)", d.c_str()));
    if (items.size() > 2) f.displayLabel = items[2];
    if (items.size() > 3) f.editMask = items[3];
    // Flags are whole items; a label that merely contains ",RO" sets nothing.
    for (std::size_t k = 5; k < items.size(); ++k) {
        if (items[k] == "REQ") f.required = true;
        if (items[k] == "RO") f.readOnly = true;
        if (items[k] == "INV") f.visible = false;
    }
    if (items.size() > 6) {
        f.defaultExpression = items.back();
        items.pop_back();
    }
    if (items.size() >= 6) f.kind = FieldKindFromName(items.back()).value_or(FieldKind::Data);
    if (f.displayLabel == f.name) f.displayLabel.clear();
    return f;
}

IndexDef parseIndexDefinition(const Line& line) {
    const std::string e = firstField(line.text);
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos)
        failAt(line, formatText("Invalid index definition in CSV file. (%s)", e.c_str()));
    IndexDef ix;
    ix.name = e.substr(0, eq);
    const std::vector<std::string> items = splitCommaText(std::string_view(e).substr(eq + 1));
    if (!items.empty()) ix.fields = items[0];
    if (items.size() > 1) ix.displayName = items[1];
    for (std::size_t k = 2; k < items.size(); ++k) {
        if (items[k] == "DESC") ix.descending = true;
        if (items[k] == "CASE") ix.caseInsensitive = true;
        if (items[k] == "NONMT") ix.nonMaintained = true;
        if (items[k] == "UNIQ") ix.unique = true;
    }
    return ix;
}

bool sameShape(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const FieldDef& x, const FieldDef& y) {
               return platform::equalsNoCase(x.name, y.name) && x.type == y.type && x.size == y.size;
           });
}

// New fields from the file. The records already held are kept when they still fit, so a
// load appends to them as a load of the binary format does.
void applyFields(MemTable& table, std::vector<FieldDef> fields) {
    if (sameShape(table.fields(), fields))
        table.redefineFields(std::move(fields));
    else
        table.setFields(std::move(fields));
}

// Field `i`'s value into the record; a text without quotes or escapes to undo goes there
// straight from the line.
void convertInto(PackedRecordBuilder& record, std::size_t i, const FieldDef& f, const RawField& field,
                 const Line& line) {
    if (IsStringType(f.type) && !field.doubledQuotes) {
        if (field.text.find('%') == std::string_view::npos) return record.setText(i, field.text);
        return record.setText(i, unescape(field.text));
    }
    const std::string text = fieldText(field);
    if (IsStringType(f.type)) return record.setText(i, unescape(text));
    if (isBytesBlob(f.type)) return record.setText(i, UnpackSixBit(text));
    try {
        record.set(i, ViewOf(FieldValueFromText(f, text)));
    } catch (const TableError& e) {
        failAt(line, e.what());
    }
}

// The output is sized from the first records: one allocation of about the right size for
// the rest, instead of growing by doubling, which copies tens of megabytes and touches twice
// the memory for a large table.
constexpr std::size_t kFirstReserve = 64 * 1024;
constexpr std::size_t kSizingSample = 256;

void reserveForTheRest(std::string& out, std::size_t recordsStart, std::size_t done, std::size_t total) {
    const std::size_t perRecord = (out.size() - recordsStart) / done + 1;
    const std::size_t rest = (total - done) * perRecord;
    out.reserve(out.size() + rest + rest / 16 + 4096);
}

void reportProgress(const MemTable& table, int percent) {
    if (table.onProgress) table.onProgress(percent);
}

}  // namespace

std::string PackSixBit(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : bytes) {
        acc |= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << bits;
        bits += 8;
        while (bits >= 6) {
            out += static_cast<char>((acc & 63) + 32);
            acc >>= 6;
            bits -= 6;
        }
    }
    if (bits > 0) out += static_cast<char>((acc & 63) + 32);
    return out;
}

std::string UnpackSixBit(std::string_view text) {
    const std::size_t length = text.size() * 3 / 4;
    std::string out;
    out.reserve(length);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        acc |= ((static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - 32) & 63) << bits;
        bits += 6;
        if (bits >= 8) {
            if (out.size() == length) break;
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    return out;
}

std::string SaveTableCsv(const MemTable& table) {
    reportProgress(table, 0);
    std::string out;
    out.reserve(kFirstReserve);
    std::vector<std::size_t> written;
    for (std::size_t i = 0; i < table.fieldCount(); ++i)
        if (isWrittenField(table.fields()[i])) written.push_back(i);

    out += quoted(kFileVersion) + "," + quoted(std::to_string(kTableFormatVersion)) + "\r\n";
    out += quoted(kTableDefStart) + "\r\n";
    for (std::size_t i : written) out += fieldDefinitionLine(table.fields()[i]) + "\r\n";
    out += quoted(kIndexDefStart) + "\r\n";
    for (const IndexDef& ix : table.indexDefs()) out += indexDefinitionLine(ix) + "\r\n";
    out += quoted(kIndexDefEnd) + "\r\n";
    out += quoted(kTableDefEnd) + "\r\n";

    for (std::size_t k = 0; k < written.size(); ++k) {
        if (k > 0) out += ',';
        appendQuoted(out, table.fields()[written[k]].label());
    }
    out += ",\r\n";

    const std::size_t count = table.recordCount();
    const std::size_t recordsStart = out.size();
    for (std::size_t row = 0; row < count; ++row) {
        if (row == kSizingSample) reserveForTheRest(out, recordsStart, row, count);
        const PackedRecord& rec = table.packedRecord(row);
        for (std::size_t k = 0; k < written.size(); ++k) {
            if (k > 0) out += ',';
            appendValue(out, table.fields()[written[k]], rec.view(written[k]));
        }
        out += ",\r\n";
        if (row % 100 == 99) reportProgress(table, static_cast<int>((row + 1) * 100 / count));
    }
    reportProgress(table, 100);
    return encodeFile(std::move(out));
}

void LoadTableCsv(MemTable& table, std::string_view bytes) {
    reportProgress(table, 0);
    std::string decoded;
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
        if (!platform::isAscii(bytes)) {
            decoded = platform::sanitizeUtf8(bytes);
            bytes = decoded;
        }
    } else if (!platform::isAscii(bytes)) {
        decoded = platform::windows1252ToUtf8(bytes, platform::UnassignedBytes::AsC1Controls);
        bytes = decoded;
    }

    LineReader lines(bytes);
    Line line{};
    bool inFields = false, inIndexes = false, haveHeader = false;
    std::vector<FieldDef> newFields;
    std::unordered_set<std::string> newNames;
    while (lines.next(line)) {
        const std::string first = firstField(line.text);
        if (first == kFileVersion) continue;
        if (first == kTableDefStart) {
            inFields = true;
            newFields.clear();
            newNames.clear();
            continue;
        }
        if (first == kTableDefEnd) {
            inFields = false;
            applyFields(table, std::move(newFields));
            newFields.clear();
            continue;
        }
        if (first == kIndexDefStart) {
            inIndexes = true;
            table.indexDefs().clear();
            continue;
        }
        if (first == kIndexDefEnd) {
            inIndexes = false;
            continue;
        }
        if (inIndexes) {
            table.indexDefs().push_back(parseIndexDefinition(line));
            continue;
        }
        if (inFields) {
            FieldDef f = parseFieldDefinition(line);
            if (!newNames.insert(FoldCase(f.name)).second)
                failAt(line, formatText("Duplicate field name (%s) in CSV file.", f.name.c_str()));
            if (newFields.size() == kMaxFieldCount) failAt(line, "Too many fields in CSV file.");
            newFields.push_back(std::move(f));
            continue;
        }
        haveHeader = true;
        break;
    }
    if (!haveHeader) {
        reportProgress(table, 100);
        return;
    }

    // Column -> field, by display label without case; unknown columns are skipped.
    std::unordered_map<std::string, int> fieldByLabel;
    for (std::size_t i = table.fieldCount(); i-- > 0;)
        fieldByLabel[FoldCase(table.fields()[i].label())] = static_cast<int>(i);
    std::vector<int> columnField;
    for (std::size_t pos = 0; pos < line.text.size();) {
        const auto match = fieldByLabel.find(FoldCase(nextField(line.text, pos).value_or(std::string())));
        columnField.push_back(match == fieldByLabel.end() ? -1 : match->second);
    }

    const std::vector<FieldDef> fields = table.fields();
    std::size_t nextReport = 100 * kBlockSize;
    // Every value a saved file holds costs at least its delimiter. A file that makes many
    // more values than it has bytes (lines far shorter than the table) is not one of ours,
    // and would otherwise turn a few megabytes into gigabytes of empty records.
    const std::size_t valueBudget = 4 * bytes.size() + 1000000;
    std::size_t values = 0;
    PackedRecordBuilder record;
    while (lines.next(line)) {
        if (fields.empty()) failAt(line, "Couldnt determine field count for load.");
        values += fields.size();
        if (values > valueBudget) failAt(line, "The lines hold far fewer values than the table has fields");
        record.start(fields.size());
        std::size_t pos = 0;
        for (std::size_t column = 0; column < columnField.size() && pos < line.text.size(); ++column) {
            const std::optional<RawField> field = nextRawField(line.text, pos);
            const int target = columnField[column];
            if (target < 0 || !field) continue;
            const auto i = static_cast<std::size_t>(target);
            convertInto(record, i, fields[i], *field, line);
        }
        table.appendLoadedRecord(record, UpdateStatus::Unmodified);
        // Room for as many more records as the rest holds lines of the first one's length.
        if (values == fields.size())
            table.reserveRecords(table.recordCount() + (bytes.size() - line.end) / (line.text.size() + 2));
        if (line.end >= nextReport) {
            reportProgress(table, static_cast<int>(line.end * 100 / bytes.size()));
            nextReport += 100 * kBlockSize;
        }
    }
    reportProgress(table, 100);
}

}  // namespace qs::zyn
