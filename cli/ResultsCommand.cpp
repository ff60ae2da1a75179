// quillsend-cli results export FILE --format html|xml|xls|xlsx|csv [--out OUT]
//
// A saved results file written out as the results page's exports write it: the detailed
// results (`run --results-out`, a binary table) grouped by step with the machines in order, or
// a results list (a ".dat" list file of the multi-tasking list) line by line.

#include <filesystem>
#include <map>
#include <memory>

#include "cli/Command.h"
#include "cli/OneLine.h"
#include "engine/ListViewFile.h"
#include "engine/ResultExport.h"
#include "engine/Results.h"
#include "zyn/GridExport.h"
#include "zyn/TableFile.h"

namespace qs::cli {

namespace {

const std::map<std::string, zyn::GridExportFormat> kFormats = {{"html", zyn::GridExportFormat::Html},
                                                               {"xml", zyn::GridExportFormat::Xml},
                                                               {"xls", zyn::GridExportFormat::ExcelXml},
                                                               {"xlsx", zyn::GridExportFormat::Xlsx},
                                                               {"csv", zyn::GridExportFormat::Csv}};

struct Options {
    std::string file;
    std::string format;
    std::string out;
};

bool isListFile(const std::string& file) {
    const std::string bytes = zyn::ReadTableFileBytes(file);
    return bytes.rfind("LVF", 0) == 0;
}

// What the file holds, as its grid shows it.
zyn::GridSnapshot snapshotOf(const std::string& file) {
    if (isListFile(file)) {
        engine::ListViewModel list;
        engine::LoadListViewFile(list, file);
        return engine::ResultListSnapshot(list, {"Domain", "Computer", "Status"}, "Multi Tasking Results");
    }
    engine::RunResults results;
    zyn::LoadTableFromFile(results.statusQueue(), file, zyn::TableFileFormat::Binary);
    return engine::DetailedResultsSnapshot(results.statusQueue());
}

void runExport(Context& ctx, const Options& o) {
    const zyn::GridExportFormat format = kFormats.at(o.format);
    const std::string out =
        o.out.empty()
            ? std::filesystem::path(o.file).replace_extension(zyn::GridExportExtension(format)).string()
            : o.out;
    if (std::filesystem::weakly_canonical(o.file) == std::filesystem::weakly_canonical(out))
        throw BadInput("the export would replace the results file itself: name another with --out");
    try {
        zyn::ExportGridToFile(snapshotOf(o.file), format, out);
    } catch (const zyn::GridExportError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    ctx.out << out << "\n";
    ctx.exitCode = kExitOk;
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto options = std::make_shared<Options>();
    CLI::App* results = app.add_subcommand("results", "Work with saved results files");
    results->require_subcommand(1);

    CLI::App* exportCommand =
        results->add_subcommand("export", "Write a saved results file as HTML, XML, Excel, .xlsx or CSV");
    exportCommand
        ->add_option("FILE", options->file,
                     "Detailed results (run --results-out) or a multi-tasking list file (.dat)")
        ->required()
        ->check(CLI::ExistingFile);
    exportCommand->add_option("--format", options->format, "html, xml, xls (Excel XML), xlsx or csv")
        ->required()
        ->check(CLI::IsMember({"html", "xml", "xls", "xlsx", "csv"}));
    exportCommand->add_option("-o,--out", options->out,
                              "File to write (default: FILE with the format's extension)");
    exportCommand->callback([options, &ctx] {
        try {
            runExport(ctx, *options);
        } catch (const std::exception& e) {
            // Bad input, or a file that is no results file: the reason and, for a table, where.
            ctx.err << OneLine(e.what()) << "\n";
            ctx.exitCode = kExitBadInput;
        }
    });
});

}  // namespace

}  // namespace qs::cli
