/*
 * Converts tables to and from JSON documents. TableFromJson checks the document from the top down
 * (fields, then optional indexes, then rows) and builds a table; TableToJson writes the same shape
 * back in the table's field order. Each field definition, index and value goes through a small
 * reader that carries a location text such as "rows[2].Count", so every failure throws
 * TableJsonError naming where it happened. Values have one converter for each direction:
 * valueFromJson picks the stored form from the field's type, and FieldViewToJson turns amounts,
 * date-times and byte fields back into numbers or texts that read in again.
 */
#include "zyn/TableJson.h"

#include <algorithm>
#include <cmath>

#include "platform/formats/TextEncoding.h"
#include "zyn/TableEncoding.h"

namespace qs::zyn {

using json = nlohmann::ordered_json;

namespace {

// Every message starts with its location: fail("fields[1]", "a field needs a name") throws
// "fields[1]: a field needs a name".
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw TableJsonError(where + ": " + what);
}

// Fields whose contents are raw bytes rather than text. Their values travel as texts whose
// characters stand for Windows-1252 bytes. Blob types that are also string types are handled as
// ordinary text.
bool isBytesField(FieldType t) {
    return (IsBlobType(t) && !IsStringType(t)) || t == FieldType::Bytes || t == FieldType::VarBytes;
}

// Answers the member only when it is present, not null and of the asked type. An absent or null
// member gives nullptr, so the caller uses its default. Asking for number_integer accepts any
// whole JSON number, signed or unsigned, but refuses 3.0 or "3". A wrong type throws with the key
// added to the location, as in "fields[0].size: must be a whole number".
const json* member(const json& object, const char* key, const std::string& where, json::value_t type) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    const bool ok = type == json::value_t::number_integer ? it->is_number_integer() : it->type() == type;
    if (!ok)
        fail(where + "." + key,
             std::string("must be ") + (type == json::value_t::string    ? "a text"
                                        : type == json::value_t::boolean ? "true or false"
                                                                         : "a whole number"));
    return &*it;
}

std::string textMember(const json& o, const char* key, const std::string& where) {
    const json* v = member(o, key, where, json::value_t::string);
    return v ? v->get<std::string>() : std::string();
}

bool boolMember(const json& o, const char* key, const std::string& where, bool fallback) {
    const json* v = member(o, key, where, json::value_t::boolean);
    return v ? v->get<bool>() : fallback;
}

FieldDef fieldFromJson(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "a field must be an object");
    FieldDef f;
    f.name = textMember(j, "name", where);
    if (f.name.empty()) fail(where, "a field needs a name");
    const std::string typeName = textMember(j, "type", where);
    const auto type = FieldTypeFromName(typeName);
    // The name must be spelled exactly as FieldTypeName writes it. Another spelling that
    // FieldTypeFromName would also accept is refused, and so is any type IsLoadableFieldType
    // rejects.
    if (!type || typeName != FieldTypeName(*type) || !IsLoadableFieldType(*type))
        fail(where, "Unknown field type (" + typeName + ")");
    f.type = *type;
    if (const json* size = member(j, "size", where, json::value_t::number_integer)) {
        const auto n = size->get<std::int64_t>();
        if (n < 0 || n > 1000000) fail(where + ".size", "must be between 0 and 1000000");
        f.size = static_cast<int>(n);
    }
    f.displayLabel = textMember(j, "label", where);
    // A label that only repeats the name is kept as none. TableToJson always writes a label, so
    // reading its output back does not turn the name into an explicit label.
    if (f.displayLabel == f.name) f.displayLabel.clear();
    f.editMask = textMember(j, "editMask", where);
    // Widths out of range are clamped rather than refused: -5 becomes 0 and 2000000 becomes
    // 1000000.
    if (const json* width = member(j, "displayWidth", where, json::value_t::number_integer))
        f.displayWidth = static_cast<int>(std::clamp<std::int64_t>(width->get<std::int64_t>(), 0, 1000000));
    f.required = boolMember(j, "required", where, false);
    f.readOnly = boolMember(j, "readOnly", where, false);
    f.visible = boolMember(j, "visible", where, true);
    f.defaultExpression = textMember(j, "default", where);
    return f;
}

// Index members are taken as given; the fields text is not checked against the table's fields.
IndexDef indexFromJson(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "an index must be an object");
    IndexDef ix;
    ix.name = textMember(j, "name", where);
    ix.fields = textMember(j, "fields", where);
    ix.displayName = textMember(j, "displayName", where);
    ix.descending = boolMember(j, "descending", where, false);
    ix.caseInsensitive = boolMember(j, "caseInsensitive", where, false);
    ix.nonMaintained = boolMember(j, "nonMaintained", where, false);
    ix.unique = boolMember(j, "unique", where, false);
    return ix;
}

FieldValue valueFromJson(const FieldDef& f, const json& v, const std::string& where) {
    try {
        if (v.is_null()) return std::monostate{};
        if (v.is_boolean()) return CoerceFieldValue(f, v.get<bool>());
        if (v.is_number_integer()) {
            // An unsigned number above the largest signed 64-bit value, such as
            // 18446744073709551615, cannot be held, so it is refused instead of wrapping.
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                fail(where, "number out of range");
            // A whole number is an amount here; the table keeps amounts in ten-thousandths.
            if (IsScaledType(f.type)) return FieldValueFromText(f, std::to_string(v.get<std::int64_t>()));
            return CoerceFieldValue(f, v.get<std::int64_t>());
        }
        if (v.is_number_float()) return CoerceFieldValue(f, v.get<double>());
        if (!v.is_string()) fail(where, "a value must be a text, a number, true, false or null");
        const std::string text = v.get<std::string>();
        // Any other text would silently become false.
        if (f.type == FieldType::Boolean && text != "True" && text != "False")
            fail(where, "'" + text + "' is not a boolean (use true, false, \"True\" or \"False\")");
        // Date-time and timestamp fields accept only ISO 8601 texts, and the parsed value is
        // stored directly without going through CoerceFieldValue.
        if (IsDateTimeType(f.type) || f.type == FieldType::SQLTimeStamp) {
            const auto days = ParseIsoDateTime(text);
            if (!days) fail(where, "'" + text + "' is not an ISO 8601 date-time");
            return *days;
        }
        // Maps UTF-8 characters back to single bytes, with unassigned positions taken as C1
        // controls. This is the inverse of what FieldViewToJson writes for byte fields.
        if (isBytesField(f.type))
            return platform::utf8ToWindows1252(text, platform::UnassignedBytes::AsC1Controls);
        return CoerceFieldValue(f, text);
    } catch (const TableError& e) {
        fail(where, e.what());
    }
}

}  // namespace

// Fields are added in document order, and there must be at least one. When rows are missing or
// null, the table has no records. Each row is an object keyed by field name: a member naming an
// unknown field fails, and a field the row leaves out keeps a default-constructed value.
MemTable TableFromJson(const json& document) {
    if (!document.is_object()) fail("document", "must be an object with \"fields\" and \"rows\"");
    const auto fields = document.find("fields");
    if (fields == document.end() || !fields->is_array() || fields->empty())
        fail("fields", "must be a non-empty array of field definitions");
    MemTable table("table");
    for (std::size_t i = 0; i < fields->size(); ++i) {
        const std::string where = "fields[" + std::to_string(i) + "]";
        FieldDef f = fieldFromJson((*fields)[i], where);
        // Checked before adding, so the error names the repeated definition, as in "fields[3]:
        // duplicate field name 'Code'".
        if (table.fieldIndex(f.name) >= 0) fail(where, "duplicate field name '" + f.name + "'");
        table.addField(std::move(f));
    }
    if (const auto indexes = document.find("indexes"); indexes != document.end() && !indexes->is_null()) {
        if (!indexes->is_array()) fail("indexes", "must be an array");
        for (std::size_t i = 0; i < indexes->size(); ++i)
            table.indexDefs().push_back(indexFromJson((*indexes)[i], "indexes[" + std::to_string(i) + "]"));
    }
    const auto rows = document.find("rows");
    if (rows == document.end() || rows->is_null()) return table;
    if (!rows->is_array()) fail("rows", "must be an array of objects");
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::string where = "rows[" + std::to_string(r) + "]";
        const json& row = (*rows)[r];
        if (!row.is_object()) fail(where, "a row must be an object");
        std::vector<FieldValue> values(table.fieldCount());
        for (const auto& [key, value] : row.items()) {
            const int i = table.fieldIndex(key);
            if (i < 0) fail(where, "no field named '" + key + "'");
            const auto index = static_cast<std::size_t>(i);
            values[index] = valueFromJson(table.fields()[index], value, where + "." + key);
        }
        table.appendRecord(std::move(values));
    }
    return table;
}

json FieldValueToJson(const FieldDef& f, const FieldValue& v) {
    return FieldViewToJson(f, ViewOf(v));
}

json FieldViewToJson(const FieldDef& f, const FieldView& v) {
    if (std::holds_alternative<std::monostate>(v)) return nullptr;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        // Amounts are kept in ten-thousandths and written in the simplest form that reads back
        // unchanged. 50000 becomes the whole number 5. 12345 becomes 1.2345, because
        // llround(1.2345 * 10000) gives 12345 again. An amount of 9e14 or more in size, such as
        // the largest int64, becomes its exact text from FieldViewText.
        if (IsScaledType(f.type)) {
            if (*i % 10000 == 0) return *i / 10000;
            // A number when it reads back as the same amount; else the amount's exact text.
            const double amount = static_cast<double>(*i) / 10000.0;
            if (std::fabs(amount) < 9e14 && std::llround(amount * 10000.0) == *i) return amount;
            return FieldViewText(f, v);
        }
        return *i;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        // Date-times are held as doubles and written as ISO 8601 texts, which valueFromJson parses
        // back.
        if (IsDateTimeType(f.type) || f.type == FieldType::SQLTimeStamp) return FormatIsoDateTime(*d);
        return *d;
    }
    const std::string_view s = std::get<std::string_view>(v);
    if (isBytesField(f.type)) return platform::windows1252ToUtf8(s, platform::UnassignedBytes::AsC1Controls);
    // Ordinary text passes through sanitizeUtf8 so the document holds valid UTF-8 whatever bytes
    // are stored.
    return platform::sanitizeUtf8(s);
}

// Name, type, size and label are always written; other field members only when they differ from
// their defaults. Indexes appear only when the table has any. Every row carries every field, nulls
// included.
json TableToJson(const MemTable& table) {
    json fields = json::array();
    for (const FieldDef& f : table.fields()) {
        json j = {{"name", f.name}, {"type", FieldTypeName(f.type)}, {"size", f.size}, {"label", f.label()}};
        if (!f.editMask.empty()) j["editMask"] = f.editMask;
        // A field of the same type and size with nothing else set. displayWidth is written only
        // when it is set (not negative) and differs from the width this default field gives.
        FieldDef usual;
        usual.type = f.type;
        usual.size = f.size;
        if (f.displayWidth >= 0 && f.displayWidth != usual.width()) j["displayWidth"] = f.displayWidth;
        if (f.required) j["required"] = true;
        if (f.readOnly) j["readOnly"] = true;
        if (!f.visible) j["visible"] = false;
        if (!f.defaultExpression.empty()) j["default"] = f.defaultExpression;
        fields.push_back(std::move(j));
    }
    json doc = {{"fields", std::move(fields)}};
    if (!table.indexDefs().empty()) {
        json indexes = json::array();
        for (const IndexDef& ix : table.indexDefs())
            indexes.push_back({{"name", ix.name},
                               {"fields", ix.fields},
                               {"displayName", ix.displayName},
                               {"descending", ix.descending},
                               {"caseInsensitive", ix.caseInsensitive},
                               {"nonMaintained", ix.nonMaintained},
                               {"unique", ix.unique}});
        doc["indexes"] = std::move(indexes);
    }
    json rows = json::array();
    for (std::size_t r = 0; r < table.recordCount(); ++r) {
        json row = json::object();
        for (std::size_t i = 0; i < table.fieldCount(); ++i)
            row[table.fields()[i].name] = FieldViewToJson(table.fields()[i], table.view(r, i));
        rows.push_back(std::move(row));
    }
    doc["rows"] = std::move(rows);
    return doc;
}

}  // namespace qs::zyn
