#pragma once
// Tables as JSON, for tools and tests:
//   {"fields":[{"name":"ShortCutName","type":"String","size":200,"label":"ShortCutName"}, ...],
//    "indexes":[{"name":..,"fields":..,"displayName":..,"descending":..,...}],   (optional)
//    "rows":[{"ShortCutName":"Tools", ...}, ...]}
// Type names are spelled as the table files spell them; date-times are ISO 8601 texts;
// Currency/BCD are numbers (the amount; a text such as "922337203685477.5807" where no JSON
// number holds it exactly, and such texts are read too); blobs are texts whose characters are the bytes
// in Windows-1252. A field may also carry editMask, displayWidth, required, readOnly,
// visible and default.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "zyn/MemTable.h"

namespace qs::zyn {

// Says where in the document the problem is ("rows[2].Count: ...").
class TableJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

MemTable TableFromJson(const nlohmann::ordered_json& document);
// Fields and row members keep the table's field order.
nlohmann::ordered_json TableToJson(const MemTable& table);
// A value as JSON (null, boolean, number or text as described above).
nlohmann::ordered_json FieldValueToJson(const FieldDef& field, const FieldValue& value);
nlohmann::ordered_json FieldViewToJson(const FieldDef& field, const FieldView& value);

}  // namespace qs::zyn
