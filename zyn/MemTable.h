#pragma once
// The in-memory table every list of the program lives in: named, typed, sized fields,
// records with null flags, a cursor, append/edit/post/delete, an auto-increment counter,
// a lock for a worker that owns the table, and change notifications that can be suspended.
// Texts are UTF-8; blob fields hold raw bytes; dates and times are OLE automation days.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qs::zyn {

// Numbered as the files number them; the names are written into files.
enum class FieldType : int {
    Unknown = 0,
    String,
    SmallInt,
    Integer,
    Word,
    Boolean,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Bytes,
    VarBytes,
    AutoInc,
    Blob,
    Memo,
    Graphic,
    FmtMemo,
    ParadoxOle,
    DBaseOle,
    TypedBinary,
    Cursor,
    FixedChar,
    WideString,
    LargeInt,
    ADT,
    Array,
    Reference,
    DataSet,
    HugeBlob,
    HugeClob,
    Variant,
    Interface,
    Dispatch,
    Guid,
    SQLTimeStamp,
    FMTBcdField
};
inline constexpr int kFieldTypeCount = 38;
// Far above any table of the program; keeps a hostile file from building a giant table.
inline constexpr std::size_t kMaxFieldCount = 4096;

// ASCII lower case: field names and labels compare without case.
std::string FoldCase(std::string_view text);

const char* FieldTypeName(FieldType type);
// Any of the 38 names, compared without case.
std::optional<FieldType> FieldTypeFromName(std::string_view name);
// The types a table definition read from a file may use.
bool IsLoadableFieldType(FieldType type);
bool IsBlobType(FieldType type);      // Blob .. TypedBinary
bool IsStringType(FieldType type);    // String, Memo, FmtMemo, FixedChar
bool IsIntegerType(FieldType type);   // SmallInt, Integer, Word, AutoInc
bool IsDateTimeType(FieldType type);  // Date, Time, DateTime
bool IsScaledType(FieldType type);    // Currency, BCD: amounts kept in ten-thousandths

enum class FieldKind : int { Data = 0, Calculated, Lookup, InternalCalc, Aggregate };
const char* FieldKindName(FieldKind kind);
std::optional<FieldKind> FieldKindFromName(std::string_view name);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;
    std::string displayLabel;  // empty: the name
    std::string editMask;
    int displayWidth = -1;  // negative: the type's default
    bool required = false;
    bool readOnly = false;
    bool visible = true;
    FieldKind kind = FieldKind::Data;
    std::string defaultExpression;

    const std::string& label() const { return displayLabel.empty() ? name : displayLabel; }
    int width() const;
    bool operator==(const FieldDef&) const = default;
};

struct IndexDef {
    std::string name;
    std::string fields;  // field names separated by ";"
    std::string displayName;
    bool descending = false;
    bool caseInsensitive = false;
    bool nonMaintained = false;
    bool unique = false;
    bool operator==(const IndexDef&) const = default;
};

// Null, or the one form a field type keeps its value in:
//  bool for Boolean; int64 for integer types, LargeInt and (scaled by 10000) Currency/BCD;
//  double for Float and the date-time types; string for texts and blobs.
// Every function that takes a FieldValue takes the kept form as it is, so a value read from a
// table can always be written back. A Currency/BCD amount is given as a double or a text
// ("12.345"); an int64 for such a field is already in ten-thousandths.
using FieldValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

enum class UpdateStatus : int { Unmodified = 0, Modified = 1, Inserted = 2, Deleted = 3 };

struct Record {
    std::vector<FieldValue> values;
    UpdateStatus status = UpdateStatus::Unmodified;
};

// Thrown for misuse of the table (unknown field, no current record, value of the wrong kind).
class TableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The field's text form ("" for null) and its reverse. Numbers use "." and no grouping,
// dates "dd/mm/yyyy", times "hh:nn:ss", booleans "True"/"False".
std::string FieldValueText(const FieldDef& field, const FieldValue& value);
// Throws TableError naming the field when the text is no valid value of its type.
FieldValue FieldValueFromText(const FieldDef& field, std::string_view text);
// Converts a value of any held form to the form the field keeps; throws TableError when impossible.
// A value already in the field's form comes back unchanged.
FieldValue CoerceFieldValue(const FieldDef& field, const FieldValue& value);

// The table's filter as a grid sets it: the expression (zyn/TableFilter.h reads it), whether
// texts compare without case, and whether filtering is on at all.
struct TableFilterState {
    std::string text;
    bool caseInsensitive = false;
    bool filtered = false;
    bool operator==(const TableFilterState&) const = default;
};

struct TableChange {
    enum class Kind { Inserted, Updated, Deleted, Reset };
    Kind kind;
    std::size_t row;  // meaningless for Reset
};

class MemTable {
public:
    explicit MemTable(std::string name = {});
    MemTable(MemTable&&) = default;
    MemTable& operator=(MemTable&&) = default;

    const std::string& name() const { return name_; }

    // --- structure (changing fields empties the table) ---
    void addField(FieldDef field);
    void addField(const std::string& name, FieldType type, int size = 0);
    void setFields(std::vector<FieldDef> fields);
    // New labels, masks and flags for the same fields (same count and types); records stay.
    void redefineFields(std::vector<FieldDef> fields);
    const std::vector<FieldDef>& fields() const { return fields_; }
    std::size_t fieldCount() const { return fields_.size(); }
    int fieldIndex(std::string_view name) const;  // -1 when absent (names compare without case)
    std::size_t requireField(std::string_view name) const;
    std::vector<IndexDef>& indexDefs() { return indexDefs_; }
    const std::vector<IndexDef>& indexDefs() const { return indexDefs_; }

    // --- records by position ---
    std::size_t recordCount() const { return rows_.size(); }
    const Record& record(std::size_t row) const { return rows_.at(row); }
    const FieldValue& value(std::size_t row, std::size_t field) const {
        return rows_.at(row).values.at(field);
    }
    // Appends a whole record; values are coerced to their fields' forms. Returns its row.
    std::size_t appendRecord(std::vector<FieldValue> values, UpdateStatus status = UpdateStatus::Inserted);
    // For loaders: values already in their fields' forms. Raises the auto-increment counter,
    // asks onAcceptRecord and answers whether the record was kept.
    bool appendLoadedRecord(Record record);
    void setValue(std::size_t row, std::size_t field, FieldValue value);
    void deleteRow(std::size_t row);
    void emptyTable();
    // Stable sort of the rows; the files keep this order.
    void sortRows(const std::function<bool(const Record&, const Record&)>& less);

    // --- cursor ---
    bool first();
    bool next();
    bool eof() const { return cursor_ >= rows_.size(); }
    std::size_t recNo() const { return cursor_; }
    void moveTo(std::size_t row);
    // First row whose field holds the value (texts optionally without case); nothing when none.
    std::optional<std::size_t> findRow(std::string_view fieldName, const FieldValue& value,
                                       bool ignoreCase = false) const;
    // findRow, moving the cursor there when found.
    bool locate(std::string_view fieldName, const FieldValue& value, bool ignoreCase = false);
    // Starts a new record at the end; fields start null (AutoInc fields get the next number).
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    bool isEditing() const { return editing_; }
    void setField(std::string_view name, FieldValue value);
    const FieldValue& field(std::string_view name) const;
    bool isNull(std::string_view name) const;
    std::string asString(std::string_view name) const;
    std::int64_t asInteger(std::string_view name) const;
    double asFloat(std::string_view name) const;
    bool asBoolean(std::string_view name) const;

    // --- auto-increment ---
    std::int64_t autoIncValue() const { return autoInc_; }
    void raiseAutoInc(std::int64_t value);

    // --- ownership by a worker and notifications ---
    std::recursive_mutex& lock() { return *lock_; }
    int subscribe(std::function<void(const TableChange&)> listener);
    void unsubscribe(int id);
    // While disabled nothing is sent; enabling again sends one Reset.
    void disableControls();
    void enableControls();

    // Set by whoever loads files into the table; false rejects a record being loaded.
    std::function<bool(const Record&)> onAcceptRecord;
    // Percentage reports of saves and loads.
    std::function<void(int percent)> onProgress;

    // --- filter (kept apart from the records: the rows stay, TableFilter.h decides which match) ---
    const TableFilterState& filterState() const { return filterState_; }
    void setFilterState(TableFilterState state) { filterState_ = std::move(state); }

private:
    void notify(TableChange::Kind kind, std::size_t row);
    const Record& currentRecord() const;
    void fillAutoInc(Record& record);

    std::string name_;
    std::vector<FieldDef> fields_;
    std::vector<IndexDef> indexDefs_;
    std::vector<Record> rows_;
    std::size_t cursor_ = 0;
    bool editing_ = false;
    bool appending_ = false;
    Record buffer_;
    std::int64_t autoInc_ = 0;
    std::unique_ptr<std::recursive_mutex> lock_ = std::make_unique<std::recursive_mutex>();
    std::vector<std::pair<int, std::function<void(const TableChange&)>>> listeners_;
    int nextListenerId_ = 1;
    int controlsDisabled_ = 0;

    TableFilterState filterState_;
};

// A table's controls disabled for a scope: nothing is sent while it lives, and one Reset when
// the last such scope ends, also when the work inside throws. Scopes nest.
class ControlsDisabled {
public:
    explicit ControlsDisabled(MemTable& table) : table_(table) { table_.disableControls(); }
    ~ControlsDisabled() { table_.enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    MemTable& table_;
};

// The table's saves and loads report their progress to `report` for a scope; nothing is
// reported once it ends, also when the save or load inside throws.
class ProgressReported {
public:
    ProgressReported(MemTable& table, std::function<void(int percent)> report) : table_(table) {
        table_.onProgress = std::move(report);
    }
    ~ProgressReported() { table_.onProgress = nullptr; }
    ProgressReported(const ProgressReported&) = delete;
    ProgressReported& operator=(const ProgressReported&) = delete;

private:
    MemTable& table_;
};

}  // namespace qs::zyn
