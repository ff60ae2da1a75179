// quillsend-cli table dump FILE [--json]   and   table build SCHEMA.json OUT [--csv]

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/Command.h"
#include "platform/formats/TextEncoding.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"
#include "zyn/TableJson.h"

namespace qs::cli {

namespace {

using namespace qs::zyn;

// Messages may quote bytes from a hostile file: keep them to one printable line.
std::string oneLine(const std::string& text) {
    // The text is passed through sanitizeUtf8 first, then each byte is checked: newline and
    // carriage return become the two-character escapes, other control bytes and DEL become '?',
    // and all else, including bytes of multi-byte UTF-8, is copied. "a\nb\tc" comes out as a\nb?c
    // on one line.
    std::string out;
    for (char c : platform::sanitizeUtf8(text)) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\n')
            out += "\\n";
        else if (u == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F)
            out += '?';
        else
            out += c;
    }
    return out;
}

// The "?" after the switch is returned only for a value outside the four enumerators.
const char* statusName(UpdateStatus s) {
    switch (s) {
        case UpdateStatus::Unmodified:
            return "unmodified";
        case UpdateStatus::Modified:
            return "modified";
        case UpdateStatus::Inserted:
            return "inserted";
        case UpdateStatus::Deleted:
            return "deleted";
    }
    return "?";
}

// The table starts out named "file"; formatName is only used in the header line of the text dump.
struct LoadedTable {
    MemTable table{"file"};
    std::string formatName;
};

// The format is chosen from the bytes, not the file name: anything LooksLikeBinaryTable rejects is
// parsed as CSV. Format and table errors are rethrown as TableFileError naming the file, and
// format errors keep their position.
LoadedTable loadAnyTable(const std::string& file) {
    LoadedTable loaded;
    const std::string bytes = ReadTableFileBytes(file);
    try {
        if (LooksLikeBinaryTable(bytes)) {
            // Binary files do not load their definitions; take them from the file to show it.
            const TableDefinitions defs = ReadTableBinaryDefinitions(bytes);
            // The file's fields and indexes are put into the table before LoadTableBinary, so the
            // records are loaded into a table that already has the file's definitions.
            loaded.formatName = "binary, version " + std::to_string(defs.version);
            loaded.table.setFields(defs.fields);
            loaded.table.indexDefs() = defs.indexes;
            LoadTableBinary(loaded.table, bytes);
        } else {
            loaded.formatName = "CSV";
            LoadTableCsv(loaded.table, bytes);
        }
    } catch (const TableFormatError& e) {
        throw TableFileError(file, e.reason(), e.where());
    } catch (const TableError& e) {
        throw TableFileError(file, e.what());
    }
    return loaded;
}

// An empty value shows "(null)". Others are shown in their JSON form: strings without quotes and
// through oneLine, numbers and booleans as compact JSON text.
std::string shownValue(const FieldDef& f, const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) return "(null)";
    const nlohmann::ordered_json j = FieldValueToJson(f, v);
    return j.is_string() ? oneLine(j.get<std::string>()) : j.dump();
}

void printText(std::ostream& out, const std::string& file, const LoadedTable& loaded) {
    const MemTable& t = loaded.table;
    out << "File: " << file << " (" << loaded.formatName << ")\n";
    out << "Fields: " << t.fieldCount() << "\n";
    for (const FieldDef& f : t.fields()) {
        out << "  " << f.name << ": " << FieldTypeName(f.type) << " size " << f.size << ", label \""
            << f.label() << "\"" << (f.required ? ", required" : "") << (f.readOnly ? ", read-only" : "")
            << "\n";
    }
    for (const IndexDef& ix : t.indexDefs()) out << "Index: " << ix.name << " on " << ix.fields << "\n";
    out << "Records: " << t.recordCount() << "\n";
    for (std::size_t r = 0; r < t.recordCount(); ++r) {
        out << "#" << (r + 1) << " (" << statusName(t.record(r).status) << ")\n";
        for (std::size_t i = 0; i < t.fieldCount(); ++i)
            out << "  " << t.fields()[i].name << " = " << shownValue(t.fields()[i], t.value(r, i)) << "\n";
    }
}

// Any exception from loading or printing ends in one sanitized line on err and kExitBadInput. The
// replace handler makes the JSON dump substitute invalid UTF-8 in strings instead of throwing.
void runDump(Context& ctx, const std::string& file, bool asJson) {
    try {
        const LoadedTable loaded = loadAnyTable(file);
        if (asJson)
            ctx.out << TableToJson(loaded.table)
                           .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                    << "\n";
        else
            printText(ctx.out, file, loaded);
        ctx.exitCode = kExitOk;
    } catch (const std::exception& e) {
        ctx.err << oneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

// The output file is written only after the schema has been opened, parsed and turned into a
// table. Each stage's error is prefixed with the schema file name, and any failure, including the
// save, gives kExitBadInput.
void runBuild(Context& ctx, const std::string& schemaFile, const std::string& outFile, bool asCsv) {
    try {
        std::ifstream in(schemaFile, std::ios::binary);
        if (!in) throw std::runtime_error(schemaFile + ": cannot open file");
        nlohmann::ordered_json document;
        try {
            document = nlohmann::ordered_json::parse(in);
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(schemaFile + ": not valid JSON (" + e.what() + ")");
        }
        // The lambda keeps the try around the conversion alone, while the table it returns is
        // declared in the outer scope.
        MemTable table = [&] {
            try {
                return TableFromJson(document);
            } catch (const TableJsonError& e) {
                throw std::runtime_error(schemaFile + ": " + e.what());
            }
        }();
        SaveTableToFile(table, outFile, asCsv ? TableFileFormat::Csv : TableFileFormat::Binary);
        ctx.exitCode = kExitOk;
    } catch (const std::exception& e) {
        ctx.err << oneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

// One instance serves both subcommands: dump reads file and json, build reads schema, out and csv.
struct Options {
    std::string file;
    bool json = false;
    std::string schema;
    std::string out;
    bool csv = false;
};

// The options live in a shared_ptr held by the callbacks, so they outlive this lambda; CLI11 fills
// them in before a callback runs. "table" given alone is refused by require_subcommand(1).
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto options = std::make_shared<Options>();
    CLI::App* table = app.add_subcommand("table", "Show or write table files (binary or CSV)");
    table->require_subcommand(1);

    CLI::App* dump = table->add_subcommand("dump", "Show any table file as text or JSON");
    dump->add_option("FILE", options->file, "Table file (binary or CSV, told apart by content)")->required();
    dump->add_flag("--json", options->json, "Print JSON: {\"fields\":[...],\"rows\":[...]}");
    dump->callback([options, &ctx] { runDump(ctx, options->file, options->json); });

    CLI::App* build = table->add_subcommand("build", "Write a table file from a JSON description");
    build->add_option("SCHEMA", options->schema, "JSON file: {\"fields\":[...],\"rows\":[...]}")->required();
    build->add_option("OUT", options->out, "Table file to write")->required();
    build->add_flag("--csv", options->csv, "Write the CSV format instead of the binary one");
    build->callback([options, &ctx] { runBuild(ctx, options->schema, options->out, options->csv); });
});

}  // namespace

}  // namespace qs::cli
