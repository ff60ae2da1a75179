#pragma once
// The in-memory table every list of the program lives in: named, typed, sized fields,
// records with null flags, a cursor, append/edit/post/delete, an auto-increment counter,
// a lock for a worker that owns the table, and change notifications that can be suspended.
// Texts are UTF-8; blob fields hold raw bytes; dates and times are OLE automation days.
//
// Why records are kept packed: a table of 100,000 machines with 25 fields each, held as one
// FieldValue per field, costs one allocation per record and one per text longer than the
// string's own small buffer, about 180 MB in all. A load spent most of its time in the
// allocator and in page faults, and a load or save of ten times the records took far more
// than ten times as long, because the memory no longer fitted any cache. So a record is one
// block (PackedRecord.h): a kind byte and an 8-byte slot per field, then its texts in place.
// A load builds each block in scratch space and copies it into the table's arena, memory
// taken in large pieces and given back when the table is emptied, so that neither loading nor
// freeing a table walks the C library's heap record by record; a save reads the values as
// views (view(), textView()) and allocates nothing per record. A record replaced by setValue
// or post gets a block of its own, so that updates do not pile up in the arena; once most of
// the arena holds blocks of deleted or replaced records, the live ones move to a new one.
// value() still hands out a `const FieldValue&` that stays valid as long as the record holds
// that value, as callers have always relied on: it is made from the block when first asked
// for, kept beside the block (one array per record, filled field by field, under a lock of
// its own so that workers reading a shared table may ask at once), and updated in place by
// setValue. Hot readers use the views and never make it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zyn/PackedRecord.h"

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

enum class UpdateStatus : int { Unmodified = 0, Modified = 1, Inserted = 2, Deleted = 3 };

// A record's values one by one, as they go into a table and come out of record().
struct Record {
    std::vector<FieldValue> values;
    UpdateStatus status = UpdateStatus::Unmodified;
};

// The field's text form ("" for null) and its reverse. Numbers use "." and no grouping,
// dates "dd/mm/yyyy", times "hh:nn:ss", booleans "True"/"False".
std::string FieldValueText(const FieldDef& field, const FieldValue& value);
std::string FieldViewText(const FieldDef& field, const FieldView& value);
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
    // Room for `count` records in all, for loaders that know or can estimate how many come.
    // Repeated calls still grow the room geometrically, so appending many small files one
    // after another does not copy the rows each time.
    void reserveRecords(std::size_t count);
    // A copy of the record's values.
    Record record(std::size_t row) const;
    UpdateStatus recordStatus(std::size_t row) const { return rows_.at(row).status; }
    const PackedRecord& packedRecord(std::size_t row) const { return rows_.at(row).packed; }
    // Valid as long as the record holds this value (see the top of this file for its cost).
    const FieldValue& value(std::size_t row, std::size_t field) const;
    // The value without copying: a text is a view into the record, valid until the table
    // changes (deleting or changing one record may move the others).
    FieldView view(std::size_t row, std::size_t field) const;
    // The text a field holds as a view; "" for null and for a value that is no text.
    std::string_view textView(std::size_t row, std::size_t field) const;
    std::string_view textView(std::size_t row, std::string_view fieldName) const {
        return textView(row, requireField(fieldName));
    }
    // The integer a field holds; 0 for null and for a value that is no integer.
    std::int64_t integerView(std::size_t row, std::size_t field) const;
    std::int64_t integerView(std::size_t row, std::string_view fieldName) const {
        return integerView(row, requireField(fieldName));
    }
    // Appends a whole record; values are coerced to their fields' forms. Returns its row.
    std::size_t appendRecord(std::vector<FieldValue> values, UpdateStatus status = UpdateStatus::Inserted);
    // For loaders: values already in their fields' forms. Raises the auto-increment counter,
    // asks onAcceptRecord and answers whether the record was kept.
    bool appendLoadedRecord(Record record);
    bool appendLoadedRecord(PackedRecord record, UpdateStatus status);
    // The record the builder holds, built straight into the table's own memory.
    bool appendLoadedRecord(PackedRecordBuilder& record, UpdateStatus status);
    void setValue(std::size_t row, std::size_t field, FieldValue value);
    void deleteRow(std::size_t row);
    void emptyTable();
    // Stable sort of the rows by a comparison of two rows' positions (before the sort);
    // the files keep this order.
    void sortRows(const std::function<bool(std::size_t rowA, std::size_t rowB)>& less);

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
    // The current record's value; while editing, the edited one.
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
    struct Row {
        PackedRecord packed;
        UpdateStatus status = UpdateStatus::Inserted;
        // value()'s FieldValues, made field by field when first asked for; null until then.
        mutable std::unique_ptr<FieldValue[]> unpacked;
    };

    void notify(TableChange::Kind kind, std::size_t row);
    // The cursor's row; throws when there is none.
    std::size_t currentRow() const;
    FieldView currentView(std::size_t field) const;
    void fillAutoInc(Record& record);
    void raiseAutoIncFrom(const PackedRecord& record);
    // The builder holding `values`: built into the arena for a record appended, into a block
    // of its own for a replacement, so that updates do not pile up in the arena.
    PackedRecordBuilder& builderWith(const std::vector<FieldValue>& values);
    void pushRow(PackedRecord record, UpdateStatus status);
    // Notes that a record's block is no longer used, and moves the live records to a new
    // arena once most of the arena is such blocks.
    void dropBlock(const PackedRecord& record);

    std::string name_;
    std::vector<FieldDef> fields_;
    std::vector<IndexDef> indexDefs_;
    // Blocks of the records appended since the table was last emptied; blocks of deleted or
    // replaced records stay in it until then.
    RecordArena arena_;
    std::size_t arenaDroppedBytes_ = 0;
    std::vector<Row> rows_;
    PackedRecordBuilder builder_;
    std::unique_ptr<std::mutex> unpackLock_ = std::make_unique<std::mutex>();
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
