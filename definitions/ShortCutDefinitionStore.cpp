/*
 * Keeps the three kinds of shortcut definitions in three in-memory tables indexed by the kind's
 * enum value, loads and saves one CSV file per kind, and checks every definition before it enters
 * a table. One FieldBinding list per kind ties each table field to a ShortCutDefinition member, so
 * DefinitionFields, DefinitionFromRow, writeRow and checkFields walk the same fields in the same
 * order. RefreshShortCutDefinitions marks the files it could not read, and SaveShortCutDefinitions
 * skips those files. Both refill the name lists and return every table to its first row.
 */
#include "definitions/ShortCutDefinitionStore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace qs::definitions {

namespace {

namespace fs = std::filesystem;

// Position in this array is the value ShellFolderIndex returns, so reordering it changes every
// index a caller keeps.
constexpr std::array<std::string_view, kLocationCount> kLocations = {
    "rsfDeskTop",          "rsfPrograms",         "rsfPersonal",        "rsfFavorites",
    "rsfStartup",          "rsfRecent",           "rsfSendTo",          "rsfStartMenu",
    "rsfDesktopDirectory", "rsfNetHood",          "rsfFonts",           "rsfTemplates",
    "rsfCommonStartmenu",  "rsfCommonPrograms",   "rsfCommonStartup",   "rsfCommonDesktopDirectory",
    "rsfAppdata",          "rsfPrintHood",        "rsfLocalAppData",    "rsfCommonFavorites",
    "rsfInternetCache",    "rsfCookies",          "rsfHistory",         "rsfCommonAppData",
    "rsfWindows",          "rsfSystem",           "rsfProgramFiles",    "rsfMyPictures",
    "rsfUserProfile",      "rsfCommonTemplates",  "rsfCommonDocuments", "rsfCommonAdmintools",
    "rsfAdmintools",       "rsfProfileDirectory", "rsfTasks",           "rsfQuickLaunch"};

constexpr std::array<std::string_view, 3> kShowWindow = {"Normal", "Minimized", "Maximized"};

// One field of a definition: its table field, the dialog's label for messages, and where the
// value sits in the value type.
struct FieldBinding {
    // The field's name in the table, used both to build the table and to find the field again in a
    // loaded file.
    const char* name;
    // The field's maximum length in characters, checked by checkFields.
    int size;
    const char* label;
    // A pointer to member, read and written as definition.*member, so one loop serves every field.
    std::string ShortCutDefinition::*member;
};

const std::vector<FieldBinding>& bindings(DefinitionKind kind) {
    using D = ShortCutDefinition;
    // Each list is built once, at the first call; its order is the table's field order.
    static const std::vector<FieldBinding> normal = {
        {"ShortCutName", kShortCutNameSize, "Name", &D::shortCutName},
        {"TargetFileName", kPathFieldSize, "Target Filename", &D::targetFileName},
        {"LinkName", kPathFieldSize, "Linkname", &D::linkName},
        {"ShellSpecialFolder", kShortFieldSize, "Location", &D::shellSpecialFolder},
        {"WorkingDir", kPathFieldSize, "Working Directory", &D::workingDir},
        {"Description", kPathFieldSize, "Description", &D::description},
        {"ShowCmd", kShortFieldSize, "Show Window", &D::showCmd},
        {"IconFileName", kPathFieldSize, "Icon Filename", &D::iconFileName},
        {"IconIndex", kShortFieldSize, "Icon Index", &D::iconIndex},
        {"Arguments", kPathFieldSize, "Arguments", &D::arguments},
    };
    static const std::vector<FieldBinding> fileCopy = {
        {"ShortCutName", kShortCutNameSize, "Name", &D::shortCutName},
        {"SourceLinkFileName", kPathFieldSize, "Source .lnk Filename", &D::sourceLinkFileName},
        {"ShellSpecialFolder", kShortFieldSize, "Location", &D::shellSpecialFolder},
    };
    static const std::vector<FieldBinding> directoryCopy = {
        {"ShortCutName", kShortCutNameSize, "Name", &D::shortCutName},
        {"SourceDirectory", kPathFieldSize, "Source Directory (.lnk files)", &D::sourceDirectory},
        {"ShellSpecialFolder", kShortFieldSize, "Location", &D::shellSpecialFolder},
    };
    switch (kind) {
        case DefinitionKind::FileCopy:
            return fileCopy;
        case DefinitionKind::DirectoryCopy:
            return directoryCopy;
        case DefinitionKind::Normal:
            break;
    }
    return normal;
}

const char* tableName(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::FileCopy:
            return "kbmMTShortCutFile";
        case DefinitionKind::DirectoryCopy:
            return "kbmMTShortCutDirectory";
        case DefinitionKind::Normal:
            break;
    }
    return "kbmMTShortCut";
}

const char* fileName(DefinitionKind kind) {
    switch (kind) {
        case DefinitionKind::FileCopy:
            return "ShortCut_FileCopy.dat";
        case DefinitionKind::DirectoryCopy:
            return "ShortCut_DirectoryCopy.dat";
        case DefinitionKind::Normal:
            break;
    }
    return "ShortCut_Normal.dat";
}

constexpr std::array<DefinitionKind, 3> kLoadOrder = {DefinitionKind::Normal, DefinitionKind::FileCopy,
                                                      DefinitionKind::DirectoryCopy};

// Valid only because the enum values are 0, 1 and 2, matching the order of tables_, names_,
// unreadable_ and the array in DefinitionFields.
std::size_t slot(DefinitionKind kind) {
    return static_cast<std::size_t>(kind);
}

std::size_t characterCount(std::string_view text) {
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "é", stored as two
    // bytes, counts as one character against a field size.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string cellText(const zyn::MemTable& table, std::size_t row, int field) {
    // A negative index means the field was not found, and it reads as empty text.
    if (field < 0) return {};
    const auto f = static_cast<std::size_t>(field);
    const zyn::FieldValue& v = table.value(row, f);
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    // A non-text value is turned into text by FieldValueText with its field definition.
    return zyn::FieldValueText(table.fields()[f], v);
}

// A file read back from disk rebuilds the table from its own definitions; it still has to be a
// table of this kind, or every later use of it would read the wrong fields.
void requireDefinitionFields(const zyn::MemTable& loaded, DefinitionKind kind) {
    // Only the bound fields are required, and each must be a text field; a file may carry extra
    // fields, and replaceTable keeps them.
    for (const FieldBinding& b : bindings(kind)) {
        const int i = loaded.fieldIndex(b.name);
        if (i < 0)
            throw std::runtime_error(std::string("not a ") + DefinitionKindName(kind) +
                                     " definitions table (the field " + b.name + " is missing)");
        if (!zyn::IsStringType(loaded.fields()[static_cast<std::size_t>(i)].type))
            throw std::runtime_error(std::string("the field ") + b.name + " is not a text field");
    }
}

// Replaces the content of `target` by that of `loaded`, keeping whoever listens to `target`.
void replaceTable(zyn::MemTable& target, const zyn::MemTable& loaded) {
    const zyn::ControlsDisabled quiet(target);
    // The target takes the loaded file's own field list, so its field order can differ from
    // DefinitionFields; every reader finds fields by name.
    target.setFields(loaded.fields());
    target.indexDefs() = loaded.indexDefs();
    for (std::size_t r = 0; r < loaded.recordCount(); ++r) target.appendLoadedRecord(loaded.record(r));
    // Leaves the first loaded row current, or none when the file had no rows.
    target.first();
}

}  // namespace

const std::array<std::string_view, kLocationCount>& LocationIdentifiers() {
    return kLocations;
}

int ShellFolderIndex(std::string_view identifier) {
    const auto it = std::find(kLocations.begin(), kLocations.end(), identifier);
    // An unknown identifier gives 0, the index of "rsfDeskTop", so only IsLocationIdentifier tells
    // the two apart.
    return it == kLocations.end() ? 0 : static_cast<int>(it - kLocations.begin());
}

bool IsLocationIdentifier(std::string_view identifier) {
    return std::find(kLocations.begin(), kLocations.end(), identifier) != kLocations.end();
}

const std::array<std::string_view, 3>& ShowWindowChoices() {
    return kShowWindow;
}

const std::vector<zyn::FieldDef>& DefinitionFields(DefinitionKind kind) {
    // All three lists are built once, at the first call; every field is a String field sized by
    // its binding.
    static const auto make = [](DefinitionKind k) {
        std::vector<zyn::FieldDef> fields;
        for (const FieldBinding& b : bindings(k)) {
            zyn::FieldDef f;
            f.name = b.name;
            f.type = zyn::FieldType::String;
            f.size = b.size;
            fields.push_back(f);
        }
        return fields;
    };
    static const std::array<std::vector<zyn::FieldDef>, 3> all = {
        make(DefinitionKind::Normal), make(DefinitionKind::FileCopy), make(DefinitionKind::DirectoryCopy)};
    return all[slot(kind)];
}

zyn::MemTable NewDefinitionTable(DefinitionKind kind) {
    zyn::MemTable table(tableName(kind));
    table.setFields(DefinitionFields(kind));
    return table;
}

std::string DatabaseFolder(const std::string& dataDir) {
    return (fs::path(dataDir) / "Database").string();
}

std::string DefinitionsFileName(const std::string& dataDir, DefinitionKind kind) {
    return (fs::path(DatabaseFolder(dataDir)) / fileName(kind)).string();
}

// Examples: a text holding "C:\a b.lnk" in quotes followed by " x" gives C:\a b.lnk; a"b, with one
// quote, is kept whole; two adjacent quotes give empty text.
std::string UnquotedSourceFileName(std::string_view text) {
    const auto open = text.find('"');
    if (open == std::string_view::npos) return std::string(text);
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) return std::string(text);
    return std::string(text.substr(open + 1, close - open - 1));
}

ShortCutDefinition DemoDefinition() {
    ShortCutDefinition d;
    d.kind = DefinitionKind::Normal;
    d.shortCutName = "Notepad Link";
    d.targetFileName = "%windir%\\notepad.exe";
    d.linkName = "Notepad";
    // The demo names "rsfDesktop"; the location list holds it as its first entry "rsfDeskTop".
    d.shellSpecialFolder = std::string(kLocations[static_cast<std::size_t>(ShellFolderIndex("rsfDesktop"))]);
    d.workingDir = "%windir%";
    d.description = "Notepad Link Demo";
    d.showCmd = "Normal";
    d.iconFileName = "";
    d.iconIndex = "0";
    d.arguments = "";
    return d;
}

DefinitionStoreError::DefinitionStoreError(std::string caption, std::string text)
    : std::runtime_error(text), caption_(std::move(caption)), text_(std::move(text)) {}

ShortCutDefinition DefinitionFromRow(const zyn::MemTable& table, DefinitionKind kind, std::size_t row) {
    ShortCutDefinition d;
    d.kind = kind;
    // Fields are looked up by name in this row, so a loaded table with another field order still
    // fills the right members; a missing field stays empty.
    for (const FieldBinding& b : bindings(kind)) d.*b.member = cellText(table, row, table.fieldIndex(b.name));
    return d;
}

ShortCutDefinitionStore::ShortCutDefinitionStore(std::string dataDir)
    : dataDir_(std::move(dataDir)),
      tables_{NewDefinitionTable(DefinitionKind::Normal), NewDefinitionTable(DefinitionKind::FileCopy),
              NewDefinitionTable(DefinitionKind::DirectoryCopy)} {}

zyn::MemTable& ShortCutDefinitionStore::table(DefinitionKind kind) {
    return tables_[slot(kind)];
}

const zyn::MemTable& ShortCutDefinitionStore::table(DefinitionKind kind) const {
    return tables_[slot(kind)];
}

bool ShortCutDefinitionStore::allEmpty() const {
    return std::all_of(tables_.begin(), tables_.end(),
                       [](const zyn::MemTable& t) { return t.recordCount() == 0; });
}

const std::vector<std::string>& ShortCutDefinitionStore::names(DefinitionKind kind) const {
    return names_[slot(kind)];
}

void ShortCutDefinitionStore::loadKind(DefinitionKind kind) {
    const std::string file = DefinitionsFileName(dataDir_, kind);
    // Read into a table of its own first: a damaged file leaves the table as it was.
    zyn::MemTable loaded = NewDefinitionTable(kind);
    // A load error is left to the caller, and so is a field error, rethrown with the file name;
    // only when both pass does the store's table change.
    zyn::LoadTableFromFile(loaded, file, zyn::TableFileFormat::Csv);
    try {
        requireDefinitionFields(loaded, kind);
    } catch (const std::exception& e) {
        throw zyn::TableFileError(file, e.what());
    }
    replaceTable(table(kind), loaded);
}

bool ShortCutDefinitionStore::RefreshShortCutDefinitions(bool reload) {
    lastError_.clear();
    bool complete = true;
    if (reload) {
        std::error_code ec;
        // When the folder cannot be made, the call returns before loading and without refilling
        // the names.
        fs::create_directories(DatabaseFolder(dataDir_), ec);
        if (ec) {
            lastError_ = DatabaseFolder(dataDir_) + ": " + ec.message();
            return false;
        }
        // Each file on its own: one damaged file must not keep the others from loading, or the
        // next save would write their empty tables over them.
        for (DefinitionKind kind : kLoadOrder) {
            // Each kind's mark is cleared first, so a file that is now missing or readable loses
            // an old unreadable mark.
            unreadable_[slot(kind)].clear();
            // An error while testing existence leaves exists false, so the file is treated as
            // missing and is not marked unreadable.
            if (!fs::exists(DefinitionsFileName(dataDir_, kind), ec)) continue;
            try {
                loadKind(kind);
            } catch (const std::exception& e) {
                // Several failures are joined into lastError_ with "; ", in load order.
                unreadable_[slot(kind)] = e.what();
                if (!lastError_.empty()) lastError_ += "; ";
                lastError_ += e.what();
                complete = false;
            }
        }
    }
    // Without reload only this runs: the answer is true and the unreadable marks stay as they
    // were.
    refillNames();
    return complete;
}

void ShortCutDefinitionStore::refillNames() {
    for (DefinitionKind kind : kLoadOrder) {
        zyn::MemTable& t = table(kind);
        std::vector<std::string>& list = names_[slot(kind)];
        list.clear();
        const int nameField = t.fieldIndex("ShortCutName");
        // Rows whose table has no ShortCutName field add empty names, so each list has exactly one
        // entry per row.
        for (std::size_t r = 0; r < t.recordCount(); ++r) list.push_back(cellText(t, r, nameField));
        // Every table returns to its first row, so a selection made before a refresh or save is
        // not kept.
        t.first();
    }
}

bool ShortCutDefinitionStore::SaveShortCutDefinitions() {
    lastError_.clear();
    auto note = [this](const std::string& text) {
        if (!lastError_.empty()) lastError_ += "; ";
        lastError_ += text;
    };
    std::error_code ec;
    fs::create_directories(DatabaseFolder(dataDir_), ec);
    if (ec) {
        // With no folder nothing is written, but the names are still refilled below and the answer
        // is false.
        note(DatabaseFolder(dataDir_) + ": " + ec.message());
    } else {
        for (DefinitionKind kind : kLoadOrder) {
            const std::string file = DefinitionsFileName(dataDir_, kind);
            // A file that could not be read is kept for its owner to repair, not replaced by
            // what little the table holds without it.
            if (!unreadable_[slot(kind)].empty()) {
                note(file + ": not written, because it could not be read (" + unreadable_[slot(kind)] + ")");
                continue;
            }
            try {
                // A failed write is noted and the next kind is still written.
                zyn::SaveTableToFile(table(kind), file, zyn::TableFileFormat::Csv);
            } catch (const std::exception& e) {
                note(e.what());
            }
        }
    }
    refillNames();
    return lastError_.empty();
}

const std::string& ShortCutDefinitionStore::unreadableReason(DefinitionKind kind) const {
    return unreadable_[slot(kind)];
}

void ShortCutDefinitionStore::checkFields(const ShortCutDefinition& definition) const {
    // Checks run in this order and the first failure is thrown: empty name, lengths in field
    // order, location, window state, names.
    if (definition.shortCutName.empty()) throw DefinitionStoreError(kEmptyNameCaption, kEmptyNameText);
    for (const FieldBinding& b : bindings(definition.kind)) {
        const std::string& value = definition.*b.member;
        // Only the fields bound to the kind are measured, so the Normal-only fields of a File Copy
        // definition are neither checked nor stored. A 201-character name fails as "Name is longer
        // than 200 characters."
        if (characterCount(value) > static_cast<std::size_t>(b.size))
            throw DefinitionStoreError("Text Too Long", std::string(b.label) + " is longer than " +
                                                            std::to_string(b.size) + " characters.\r");
    }
    if (!IsLocationIdentifier(definition.shellSpecialFolder))
        throw DefinitionStoreError(
            "Unknown Location", "\"" + definition.shellSpecialFolder + "\" is not a location of the list.\r");
    // Only Normal has a ShowCmd field; empty text is allowed and stored as it is.
    if (definition.kind == DefinitionKind::Normal && !definition.showCmd.empty() &&
        std::find(kShowWindow.begin(), kShowWindow.end(), definition.showCmd) == kShowWindow.end())
        throw DefinitionStoreError("Unknown Window State",
                                   "\"" + definition.showCmd + "\" is not Normal, Minimized or Maximized.\r");
    if (auto problem = DefinitionNameProblem(definition))
        throw DefinitionStoreError("Unsafe Name", *problem + "\r");
}

void ShortCutDefinitionStore::writeRow(DefinitionKind kind, const ShortCutDefinition& definition) {
    zyn::MemTable& t = table(kind);
    // Expects the table to be in append or edit state already; post then stores the values.
    for (const FieldBinding& b : bindings(kind)) t.setField(b.name, definition.*b.member);
    t.post();
}

void ShortCutDefinitionStore::Add(const ShortCutDefinition& definition) {
    if (definition.shortCutName.empty()) throw DefinitionStoreError(kEmptyNameCaption, kEmptyNameText);
    zyn::MemTable& t = table(definition.kind);
    // Exact, case-sensitive comparison against every row, so "notepad" and "Notepad" may both be
    // added.
    if (Find(definition.kind, definition.shortCutName))
        throw DefinitionStoreError(kDuplicateNameCaption, kDuplicateNameText);
    // Runs before append, so a refused definition leaves no half-made row behind.
    checkFields(definition);
    t.append();
    writeRow(definition.kind, definition);
}

void ShortCutDefinitionStore::Update(const ShortCutDefinition& definition) {
    // Checked before edit, so a refused definition leaves the current row unchanged; duplicates
    // are not looked for.
    checkFields(definition);
    zyn::MemTable& t = table(definition.kind);
    if (t.eof()) throw DefinitionStoreError("No Definition", "There is no definition to update.\r");
    t.edit();
    writeRow(definition.kind, definition);
}

bool ShortCutDefinitionStore::DeleteCurrent(DefinitionKind kind) {
    zyn::MemTable& t = table(kind);
    if (t.eof()) return false;
    t.deleteRecord();
    // A deleted last row leaves the row before it current, as a grid does.
    if (t.eof() && t.recordCount() > 0) t.moveTo(t.recordCount() - 1);
    return true;
}

bool ShortCutDefinitionStore::SelectByName(DefinitionKind kind, std::string_view name) {
    return table(kind).locate("ShortCutName", std::string(name));
}

std::optional<ShortCutDefinition> ShortCutDefinitionStore::Find(DefinitionKind kind,
                                                                std::string_view name) const {
    const zyn::MemTable& t = table(kind);
    const int nameField = t.fieldIndex("ShortCutName");
    for (std::size_t r = 0; r < t.recordCount(); ++r)
        if (cellText(t, r, nameField) == name) return DefinitionFromRow(t, kind, r);
    return std::nullopt;
}

std::optional<ShortCutDefinition> ShortCutDefinitionStore::Current(DefinitionKind kind) const {
    const zyn::MemTable& t = table(kind);
    if (t.eof()) return std::nullopt;
    // recNo serves as the row index here.
    return DefinitionFromRow(t, kind, t.recNo());
}

std::vector<ShortCutDefinition> ShortCutDefinitionStore::Definitions(DefinitionKind kind) const {
    const zyn::MemTable& t = table(kind);
    std::vector<ShortCutDefinition> all;
    for (std::size_t r = 0; r < t.recordCount(); ++r) all.push_back(DefinitionFromRow(t, kind, r));
    return all;
}

}  // namespace qs::definitions
