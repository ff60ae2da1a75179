// quillsend-cli lab check DIR | lab generate --machines N --out DIR [--seed S] | lab reset

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>

#include "app/LabSelection.h"
#include "cli/Command.h"
#include "platform/lab/LabCheck.h"
#include "platform/lab/LabGenerator.h"

namespace {

using namespace qs::cli;
namespace fs = std::filesystem;

// A single instance is shared by all lab subcommands; each one fills and reads only its own
// fields. The seed defaults to 1.
struct LabArgs {
    std::string checkDir;
    std::size_t machines = 0;
    std::string out;
    std::uint32_t seed = 1;
};

void check(Context& ctx, const LabArgs& args) {
    std::error_code ec;
    // The error_code overload makes a missing or inaccessible path give "not found" instead of
    // throwing.
    if (!fs::is_directory(args.checkDir, ec)) {
        ctx.err << "Lab folder not found: " << args.checkDir << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const auto result = qs::platform::lab::checkLab(args.checkDir);
    // Each problem goes to standard output, so any problem leads to exit code 1 after the count
    // line.
    for (const auto& p : result.problems) ctx.out << p.text() << "\n";
    if (result.problems.empty()) {
        ctx.out << args.checkDir << ": " << result.computers << " computers, no problems\n";
        ctx.exitCode = kExitOk;
    } else {
        ctx.out << args.checkDir << ": " << result.problems.size() << " problem(s)\n";
        ctx.exitCode = kExitFailure;
    }
}

void generate(Context& ctx, const LabArgs& args) {
    // Zero is also the value left when --machines failed to parse into a number, and the range
    // check rejects it.
    if (args.machines == 0 || args.machines > 1000000) {
        ctx.err << "--machines must be between 1 and 1000000\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    qs::platform::lab::GenerateOptions options{args.machines, args.seed, {}};
    // Large labs take minutes: a line per tenth (on standard error, so the summary stays
    // the only output a script reads).
    const std::size_t step = std::max<std::size_t>(args.machines / 10, 1);
    if (args.machines >= 1000)
        options.progress = [&ctx, step](std::size_t done, std::size_t total) {
            if (done % step == 0 && done < total)
                ctx.err << "Generating: " << done << " of " << total << " computers\n";
        };
    qs::platform::lab::GeneratedLab lab;
    try {
        // Any exception from the generator, for example on the output folder, ends the command
        // with bad input.
        lab = qs::platform::lab::generateLab(args.out, options);
    } catch (const std::exception& e) {
        ctx.err << "Cannot generate the lab: " << e.what() << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    // The time covers the whole generateLab call, progress output included.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // lab.computers counts the requested machines plus the infrastructure computers listed after
    // it.
    ctx.out << "Wrote " << lab.computers << " computers to " << args.out << " in " << ms
            << " ms: " << args.machines << " as asked and " << lab.infrastructure.size()
            << " infrastructure computers (";
    for (std::size_t i = 0; i < lab.infrastructure.size(); ++i)
        ctx.out << (i ? ", " : "") << lab.infrastructure[i].name << ": " << lab.infrastructure[i].role;
    ctx.out << ")\n";
    ctx.exitCode = kExitOk;
}

void reset(Context& ctx) {
    try {
        // ResetDemoLabCopy returns the path of the new copy; any exception it throws becomes a
        // one-line error.
        const fs::path copy = qs::app::ResetDemoLabCopy(ctx.dataDir);
        ctx.out << "Demo lab copied anew to " << copy.string() << "\n";
        ctx.exitCode = kExitOk;
    } catch (const std::exception& e) {
        ctx.err << e.what() << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto args = std::make_shared<LabArgs>();
    CLI::App* lab = app.add_subcommand("lab", "Check, generate or reset lab networks");
    // Exactly one of check, generate or reset must follow "lab".
    lab->require_subcommand(1);

    CLI::App* checkCmd =
        lab->add_subcommand("check", "Validate a lab folder; every problem with file and line");
    checkCmd->add_option("DIR", args->checkDir, "Lab folder")->required();
    checkCmd->callback([&ctx, args] { check(ctx, *args); });

    CLI::App* gen =
        lab->add_subcommand("generate", "Write a synthetic lab with the demo lab's mix, for scale tests");
    gen->add_option("--machines", args->machines, "Number of computers")->required();
    gen->add_option("--out", args->out, "Folder to create")->required();
    gen->add_option("--seed", args->seed, "Seed of the mix (default 1)");
    gen->callback([&ctx, args] { generate(ctx, *args); });

    CLI::App* resetCmd =
        lab->add_subcommand("reset", "Replace the working copy of the demo lab with a fresh one");
    resetCmd->callback([&ctx] { reset(ctx); });
});

}  // namespace
