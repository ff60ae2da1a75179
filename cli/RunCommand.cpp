// quillsend-cli run create|remove|fetch | run reapply FILE.fcl: an action run over a queue of
// computers, by the same engine and rules as the window's "Execute Action": the empty-queue
// message, the questions, the workers up to the limit, every result. Ctrl+C asks the run to
// stop after the computers being processed; a second Ctrl+C stops it at once.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/RunCredentials.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "cli/Command.h"
#include "cli/DialogAnswers.h"
#include "definitions/ShortCutDefinitionStore.h"
#include "engine/ActionRun.h"
#include "engine/FailedComputers.h"
#include "engine/Results.h"
#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"
#include "platform/host/Interrupts.h"
#include "queue/MachineQueue.h"
#include "queue/QueueInput.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/TableFile.h"
#include "zyn/UiPort.h"
#include "zyn/ZynEnumNet.h"

namespace qs::cli {

namespace {

namespace fs = std::filesystem;
using definitions::DefinitionKind;
using definitions::ShortCutDefinition;
using engine::RunAction;

// Filled by one run subcommand. The action subcommands bind the machine-source options; reapply
// binds only FILE, --definition and the common options. A `threads` of 0 means the MultiThreads
// setting applies, an empty `kind` means any kind, and `reapplyFile` is empty except for reapply.
struct RunOptions {
    std::string definition;
    std::string kind;
    std::vector<std::string> machines;
    std::string domain;
    std::string provider = queue::kDefaultProvider;
    std::string queueFile;
    bool all = false;
    int threads = 0;
    bool noDelay = false;
    std::string resultsOut;
    std::string failedOut;
    bool json = false;
    std::string reapplyFile;
};

// Texts from computers and files may hold anything: one printable line each.
std::string printable(const std::string& text) {
    return platform::printableLine(platform::sanitizeUtf8(text), ' ');
}

// An empty --kind means no kind was chosen, so findDefinition looks in all three kinds; any other
// unknown word is refused.
std::optional<DefinitionKind> parseKind(const std::string& kind) {
    if (kind.empty()) return std::nullopt;
    if (kind == "normal") return DefinitionKind::Normal;
    if (kind == "filecopy") return DefinitionKind::FileCopy;
    if (kind == "directorycopy") return DefinitionKind::DirectoryCopy;
    throw BadInput("Unknown kind \"" + printable(kind) + "\": use normal, filecopy or directorycopy");
}

// The stored definition of that name: of the given kind, or of the one kind that has it.
ShortCutDefinition findDefinition(const Context& ctx, const std::string& name,
                                  std::optional<DefinitionKind> kind) {
    // The store is refreshed before searching. When `complete` is false, the store's last error is
    // added to the unknown-definition message.
    definitions::ShortCutDefinitionStore store(ctx.dataDir);
    const bool complete = store.RefreshShortCutDefinitions(true);
    std::vector<ShortCutDefinition> found;
    // The kinds are searched in this fixed order, and the message for a name found in several
    // kinds lists them in that order, joined by " and ".
    for (auto k : {DefinitionKind::Normal, DefinitionKind::FileCopy, DefinitionKind::DirectoryCopy}) {
        if (kind && *kind != k) continue;
        if (auto d = store.Find(k, name)) found.push_back(*d);
    }
    if (found.size() == 1) return found.front();
    // This can happen only without --kind, since with a kind at most one lookup runs.
    if (found.size() > 1) {
        std::string kinds;
        for (const auto& d : found)
            kinds += std::string(kinds.empty() ? "" : " and ") + DefinitionKindName(d.kind);
        throw BadInput("Definition \"" + printable(name) + "\" exists as " + kinds +
                       ": choose one with --kind normal|filecopy|directorycopy");
    }
    // The message names the kind only when one was given.
    std::string text = "Unknown definition: \"" + printable(name) + "\"";
    if (kind) text += std::string(" of kind ") + DefinitionKindName(*kind);
    if (!complete) text += " (" + printable(store.lastError()) + ")";
    throw BadInput(text);
}

// ---- where the computers come from ------------------------------------------------------------

struct BrowsedComputer {
    std::string provider;
    std::string domain;
    std::string machine;
};

// Every computer the network browse list shows, with its provider and domain, in browse order.
// A listed name that could change the path or connection it becomes part of is left out and
// handed back in `refused`.
std::vector<BrowsedComputer> browseNetwork(std::vector<std::string>* refused = nullptr) {
    // The cursor loop runs FindFirst, then FindNext until either answers false; an empty browse
    // list gives an empty vector.
    zyn::ZynEnumNet net;
    net.Enumerate(zyn::ZynEnumNet::kMachineLevel);
    std::vector<BrowsedComputer> computers;
    zyn::EnumNetCursor cursor;
    for (bool more = net.FindFirst(cursor); more; more = net.FindNext(cursor)) {
        // Names that fail CheckMachineName are dropped, and a caller that passes no `refused`
        // never hears of them.
        if (!zyn::CheckMachineName(cursor.Machine)) {
            if (refused) refused->push_back(cursor.Machine);
            continue;
        }
        computers.push_back({cursor.Provider, cursor.Domain, cursor.Machine});
    }
    return computers;
}

// Typed names without --domain take the domain the browse list shows them in, else the
// operator's own domain. The names that took the browse list's are added to `fromBrowseList`:
// that domain is the computer's own word, so its credential does not follow from it.
void queueTypedMachines(queue::MachineQueue& q, const RunOptions& o, bool domainGiven,
                        std::set<std::string>& fromBrowseList) {
    // Keyed by the upper-cased name, so a typed "pc1" matches a listed "PC1".
    std::map<std::string, BrowsedComputer> browsed;
    std::string ownDomain = o.domain;
    // With --domain the browse list is never enumerated: every name takes the given domain and
    // provider, and fromBrowseList stays empty.
    if (!domainGiven) {
        for (const auto& c : browseNetwork()) browsed.emplace(platform::toUpper(c.machine), c);
        zyn::DomainMembership kind = zyn::dmWorkgroup;
        // If the operator's membership cannot be read, or reads as empty, the domain falls back to
        // WORKGROUP.
        if (!zyn::GetDomainMembership("", kind, ownDomain) || ownDomain.empty()) ownDomain = "WORKGROUP";
    }
    for (std::string name : o.machines) {
        // Trims spaces at both ends. For an all-space entry, find_first_not_of gives npos, so this
        // erase clears the name; the next erase then starts at npos+1 = 0, and the empty name is
        // skipped.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) continue;
        // The UNC prefix is stripped after trimming, so the browse lookup and the queue both see
        // the bare name.
        name = zyn::ExcludeUncPrefix(name);
        std::string domain = ownDomain;
        std::string provider = o.provider;
        if (const auto it = browsed.find(platform::toUpper(name)); it != browsed.end()) {
            domain = it->second.domain;
            provider = it->second.provider;
            fromBrowseList.insert(platform::toUpper(name));
        }
        try {
            // Names are added one at a time and the queue is never emptied first, so each typed
            // name is appended. A rejected name stops the whole command with the queue's text and
            // that name.
            queue::AddMachinesByName(q, provider, domain, name + "\n", false);
        } catch (const queue::QueueInputError& e) {
            throw BadInput(DialogTextOnOneLine(e.text()) + " (" + printable(name) + ")");
        }
    }
}

// ---- what the run shows while it runs ------------------------------------------------------------

class ConsoleRunView final : public engine::RunView {
public:
    ConsoleRunView(std::ostream& err, const engine::RunResults& results, bool bar)
        : err_(err), results_(results), bar_(bar) {}

    void setTotal(std::size_t total) { total_ = total; }
    int done() const { return done_; }

    // Only a non-empty count label counts as one more computer done; empty labels do not advance
    // the bar.
    void countLabel(const std::string& text) override {
        if (text.empty()) return;
        ++done_;
        draw();
    }
    // Progress ticks only redraw the bar; the number of computers done changes only in countLabel.
    void progress(int, bool) override { draw(); }

    // Ends the bar's line so the next message starts on a fresh line. It is called before each
    // Ctrl+C message and after the run.
    void finish() {
        if (bar_ && drawn_) err_ << "\n";
        drawn_ = false;
    }

private:
    // Computers with a failed-computers row so far; the list only grows during a run.
    std::size_t failures() {
        // Reads only the rows added since the last call, from seenRows_ on. The set of (domain,
        // machine) pairs counts a computer with several failed rows once. If either field is
        // missing, nothing is counted.
        const zyn::MemTable& table = results_.failedComputers();
        const int domain = table.fieldIndex("DomainName");
        const int machine = table.fieldIndex("MachineName");
        if (domain < 0 || machine < 0) return 0;
        const auto text = [&](std::size_t row, int field) {
            const auto* value = std::get_if<std::string>(&table.value(row, static_cast<std::size_t>(field)));
            return value ? *value : std::string();
        };
        for (; seenRows_ < table.recordCount(); ++seenRows_)
            failedMachines_.emplace(text(seenRows_, domain), text(seenRows_, machine));
        return failedMachines_.size();
    }

    void draw() {
        // Nothing is drawn when standard error is not a terminal or the queue is empty; the second
        // check also keeps the division below from dividing by zero.
        if (!bar_ || total_ == 0) return;
        constexpr int kWidth = 30;
        // For example, with 7 of 20 done, 7 * 30 / 20 = 10, so the bar has 10 '#' and 20 '.'. The
        // leading '\r' returns to the start of the line, so each drawing overwrites the last one.
        const int filled = static_cast<int>(done_ * kWidth / static_cast<int>(total_));
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_
             << " of " << total_ << " computers, " << failures() << " failed " << std::flush;
        drawn_ = true;
    }

    std::ostream& err_;
    const engine::RunResults& results_;
    bool bar_;
    std::size_t total_ = 0;
    int done_ = 0;
    bool drawn_ = false;
    std::size_t seenRows_ = 0;
    std::set<std::pair<std::string, std::string>> failedMachines_;
};

// Hands the run the definition named by --definition whenever the run asks for one. With none
// given, an action that needs one stops the command with BadInput, which runGuarded reports.
class NamedChooser final : public engine::DefinitionChooser {
public:
    explicit NamedChooser(std::optional<ShortCutDefinition> definition)
        : definition_(std::move(definition)) {}
    std::optional<ShortCutDefinition> choose(const std::string&) override {
        if (!definition_) throw BadInput("This action needs a shortcut definition: give --definition NAME");
        return definition_;
    }

private:
    std::optional<ShortCutDefinition> definition_;
};

// ---- what the run leaves ---------------------------------------------------------------------

const engine::ListViewModel& linesOf(const engine::RunResults& results) {
    // The live list is used when it has lines, otherwise the multi-tasking list; printText's
    // heading makes the same choice.
    return results.liveList().empty() ? results.multiTaskingList() : results.liveList();
}

void printText(std::ostream& out, const engine::RunResults& results) {
    auto rows = engine::ResultRows(results.statusQueue());
    // As the results grid shows them: grouped by status, then by machine.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.status != b.status ? a.status < b.status : a.machine < b.machine;
    });
    out << "Detailed results (" << rows.size() << ")\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A status heading is written before the first row and whenever the status changes; after
        // the sort this gives one heading per status.
        if (i == 0 || rows[i].status != rows[i - 1].status) out << "  " << printable(rows[i].status) << "\n";
        out << "    " << printable(rows[i].machine) << "\t" << printable(rows[i].descriptions) << "\n";
    }
    const auto& lines = linesOf(results);
    out << (results.liveList().empty() ? "Multi-tasking results" : "Live results") << " ("
        << lines.lineCount() << ")\n";
    for (const auto& l : lines.lines())
        out << "  " << printable(l.domain()) << "\t" << printable(l.computer()) << "\t" << printable(l.text())
            << (l.imageIndex == engine::kImageFailed ? "\t[failed]" : "") << "\n";
    const auto failed = engine::FailedComputerRows(results.failedComputers());
    out << "Failed computers (" << failed.size() << ")\n";
    for (const auto& f : failed)
        out << "  " << printable(f.provider) << "\t" << printable(f.domain) << "\t" << printable(f.machine)
            << "\t" << printable(f.reason) << "\t" << printable(f.action) << "\n";
    const auto& variables = results.variablesList();
    if (!variables.empty()) {
        out << "Variables (" << variables.lineCount() << ")\n";
        for (const auto& l : variables.lines()) {
            out << "  " << printable(l.caption);
            for (const auto& item : l.subItems) out << "\t" << printable(item);
            out << "\n";
        }
    }
}

// Unlike the text form, results stay in status-queue order, unsorted. The replace handler keeps
// invalid UTF-8 in computer texts from making dump throw.
void printJson(std::ostream& out, const engine::RunResults& results) {
    using Json = nlohmann::ordered_json;
    Json j = Json::object();
    j["results"] = Json::array();
    for (const auto& r : engine::ResultRows(results.statusQueue()))
        j["results"].push_back(
            {{"machine", r.machine}, {"status", r.status}, {"descriptions", r.descriptions}});
    j["lines"] = Json::array();
    for (const auto& l : linesOf(results).lines())
        j["lines"].push_back({{"domain", l.domain()},
                              {"computer", l.computer()},
                              {"text", l.text()},
                              {"image", l.imageIndex}});
    j["failed"] = Json::array();
    for (const auto& f : engine::FailedComputerRows(results.failedComputers()))
        j["failed"].push_back({{"provider", f.provider},
                               {"domain", f.domain},
                               {"machine", f.machine},
                               {"reason", f.reason},
                               {"action", f.action}});
    j["variables"] = Json::array();
    for (const auto& l : results.variablesList().lines()) {
        // A variables line with fewer than three sub-items gives empty strings for the missing
        // fields.
        const auto item = [&](std::size_t i) {
            return i < l.subItems.size() ? l.subItems[i] : std::string();
        };
        j["variables"].push_back(
            {{"domain", l.caption}, {"computer", item(0)}, {"variable", item(1)}, {"data", item(2)}});
    }
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

// Runs before any computer is touched, so a mistyped output folder fails the command up front
// rather than after the run. A relative path is resolved against the current directory.
void checkOutputFolder(const std::string& file, const char* option) {
    if (file.empty()) return;
    const fs::path parent = fs::absolute(fs::path(file)).parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec))
        throw BadInput(std::string(option) + ": folder not found: " + printable(parent.string()));
}

// ---- the command ------------------------------------------------------------------------------

void execute(std::optional<RunAction> requested, const RunOptions& o, bool domainGiven, Context& ctx) {
    const auto kind = parseKind(o.kind);
    // No requested action means reapply: both the action and the computers come from the
    // failed-computers list.
    const bool reapply = !requested;
    if (!reapply) {
        // Exactly one source is allowed. For example, --machines A --all counts 2 and giving no
        // source counts 0, and both are refused.
        const int sources = (o.machines.empty() ? 0 : 1) + (o.queueFile.empty() ? 0 : 1) + (o.all ? 1 : 0);
        if (sources != 1) throw BadInput("Give the computers with one of --machines, --queue or --all");
        if (o.machines.empty() && domainGiven) throw BadInput("--domain goes with --machines");
    }
    // 0 is the unset default; any other value must lie between kMinThreads and kMaxThreads.
    if (o.threads != 0 && (o.threads < app::kMinThreads || o.threads > app::kMaxThreads))
        throw BadInput("--threads: a number from 1 to 30");
    checkOutputFolder(o.resultsOut, "--results-out");
    checkOutputFolder(o.failedOut, "--failed-out");

    ctx.session->network();
    CliDialogPresenter presenter(ctx.err);
    // The run goes on whatever the answer; there is no settings window to open here.
    presenter.answer(engine::kHyperThreadCaption, false);
    zyn::ScopedDialogPresenter presenterScope(presenter);

    app::SettingsInForce settings;
    settings.loadAtStart(ctx.session->userStore());
    // The --threads value is written into the settings in force, so the runSettings handed to the
    // run carry it as well as the worker limit.
    if (o.threads != 0) {
        auto values = settings.values();
        values.multiThreads = o.threads;
        settings.assign(values);
    }
    const int workerLimit = o.threads != 0 ? o.threads : settings.workerLimit();

    engine::RunResults results;
    queue::MachineQueue machineQueue;
    std::string keyword = requested ? engine::ActionKeyword(*requested) : "";
    std::set<std::string> domainsFromBrowseList;
    if (reapply) {
        // The file fills the failed-computers table; ReApplyFailedComputers then turns that table
        // into queue rows and answers the keyword of the action to run.
        try {
            engine::LoadFailedComputers(results.failedComputers(), o.reapplyFile);
            keyword = engine::ReApplyFailedComputers(results.failedComputers(), machineQueue);
        } catch (const engine::FailedListFileError& e) {
            throw BadInput(DialogTextOnOneLine(printable(e.what())));
        } catch (const engine::ReApplyError& e) {
            // Shown through the presenter installed above, so the message goes to standard error.
            zyn::ShowMessageDialog(engine::kReApplyFailedText, engine::kReApplyFailedCaption, false, 2,
                                   static_cast<int>(zyn::DialogIcon::Error));
            ctx.exitCode = kExitBadInput;
            return;
        }
    } else if (!o.queueFile.empty()) {
        try {
            machineQueue.LoadList(o.queueFile);
        } catch (const queue::QueueFileError& e) {
            throw BadInput(DialogTextOnOneLine(printable(e.what())));
        }
    } else if (o.all) {
        std::vector<std::string> refused;
        for (const auto& c : browseNetwork(&refused)) {
            // Each browsed computer is queued with status online and marked as taking its domain
            // from the browse list.
            machineQueue.AppendQueueRow(c.provider, c.domain, c.machine, queue::kStatusOnline, "", "");
            domainsFromBrowseList.insert(platform::toUpper(c.machine));
        }
        for (const auto& name : refused)
            ctx.err << "Left out of the browse list: \"" << printable(name)
                    << "\" is no usable computer name\n";
    } else {
        queueTypedMachines(machineQueue, o, domainGiven, domainsFromBrowseList);
    }

    const auto action = engine::ActionFromKeyword(keyword);
    // The message is worded for a keyword read from a failed-computers list.
    if (!action)
        throw BadInput(printable(o.reapplyFile) + " names no action to apply again: \"" + printable(keyword) +
                       "\"");
    std::optional<ShortCutDefinition> definition;
    // The definition is looked up only when --definition is given; otherwise the chooser refuses
    // any action that asks for one.
    if (!o.definition.empty()) definition = findDefinition(ctx, o.definition, kind);

    // The credentials file is opened only when a run may need it.
    app::RunCredentials credentials(settings.values(), ctx.dataDir);
    if (!credentials.problem().empty()) ctx.err << printable(credentials.problem()) << "\n";

    zyn::QueuedUiPort port;
    ConsoleRunView view(ctx.err, results, ctx.errIsTerminal);
    // The bar's total is the number of queue rows when the run starts.
    view.setTotal(machineQueue.rowCount());
    engine::ActionRun run(port, machineQueue.table(), results, view);
    run.setWorkerLimit(workerLimit);
    run.setSettingsSource([&settings] { return settings.runSettings(); });
    run.setStartDelay(!o.noDelay);
    run.setDomainsFromBrowseList(std::move(domainsFromBrowseList));
    if (credentials.loaded()) run.setCredentialSource(credentials.source());
    NamedChooser chooser(definition);

    bool started = false;
    try {
        // False means the run did not start, for example with an empty queue. The two caught
        // errors become bad input.
        started = run.CommandForKeyword(keyword, chooser);
    } catch (const definitions::UnsafeDefinitionError& e) {
        throw BadInput(printable(e.what()));
    } catch (const NoPersonToAnswer& e) {
        throw BadInput(printable(e.what()));
    }
    if (!started) {
        ctx.exitCode = kExitBadInput;  // the empty-queue message is already on standard error
        return;
    }

    platform::host::ResetInterruptCount();
    platform::host::CountInterrupts();
    int cancelled = 0;
    // Each turn waits up to 50 ms on the port, then checks the Ctrl+C count. The first interrupt
    // asks for a stop after the computers in hand, and a second asks for an immediate stop;
    // `cancelled` makes each request happen only once.
    while (run.actionRunning()) {
        port.waitAndRun(std::chrono::milliseconds(50));
        const int interrupts = platform::host::InterruptCount();
        if (interrupts >= 1 && cancelled == 0) {
            view.finish();
            ctx.err << "Stopping after the computers being processed (Ctrl+C again to stop at once)\n";
            run.CancelRun(false);
            cancelled = 1;
        }
        if (interrupts >= 2 && cancelled == 1) {
            view.finish();
            ctx.err << "Stopping now\n";
            run.CancelRun(true);
            cancelled = 2;
        }
    }
    platform::host::StopCountingInterrupts();
    view.finish();

    // Results are printed even after a cancel and cover the computers processed so far.
    if (o.json)
        printJson(ctx.out, results);
    else
        printText(ctx.out, results);

    bool saved = true;
    // Each save is independent. An empty option skips its save, and a failed write is reported and
    // clears `saved` without skipping the other file.
    const auto save = [&](const std::string& file, const auto& write) {
        if (file.empty()) return;
        try {
            write(file);
        } catch (const std::exception& e) {
            ctx.err << printable(e.what()) << "\n";
            saved = false;
        }
    };
    save(o.resultsOut, [&](const std::string& file) {
        zyn::SaveTableToFile(results.statusQueue(), file, zyn::TableFileFormat::Binary);
    });
    save(o.failedOut,
         [&](const std::string& file) { engine::SaveFailedComputers(results.failedComputers(), file); });

    if (cancelled)
        ctx.err << "Cancelled: " << view.done() << " of " << machineQueue.rowCount()
                << " computers processed\n";
    // Any failed-computers row, a cancel or a failed save makes the exit code kExitFailure.
    const bool failures = results.failedComputers().recordCount() != 0;
    ctx.exitCode = (failures || cancelled || !saved) ? kExitFailure : kExitOk;
    // Only an immediate stop that left workers behind ends the process this way.
    if (cancelled == 2 && run.abandonedWorkerCount() > 0) EndWithoutAbandonedWork(ctx);
}

// A BadInput thrown anywhere in execute, including by NamedChooser while the run starts, is turned
// into its message and kExitBadInput; other exceptions pass on.
void runGuarded(std::optional<RunAction> action, const RunOptions& o, bool domainGiven, Context& ctx) {
    try {
        execute(action, o, domainGiven, ctx);
    } catch (const BadInput& e) {
        ctx.err << e.what() << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

// Shared by the three action subcommands and reapply.
void addCommonOptions(CLI::App* cmd, RunOptions& o) {
    cmd->add_option("--kind", o.kind, "Kind of the definition: normal, filecopy or directorycopy");
    cmd->add_option("--threads", o.threads,
                    "Computers processed at once (1-30; default: the MultiThreads setting)");
    cmd->add_flag("--no-delay", o.noDelay, "Start each computer at once, without the random 2-10 s wait");
    cmd->add_option("--results-out", o.resultsOut, "Save the detailed results to this file (binary table)");
    cmd->add_option("--failed-out", o.failedOut, "Save the failed computers to this list (.fcl)");
    cmd->add_flag("--json", o.json, "Structured output");
}

const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* run =
        app.add_subcommand("run", "Create or remove a shortcut on many computers, or fetch their variables");
    run->require_subcommand(1);

    const struct {
        const char* name;
        RunAction action;
        const char* help;
    } actions[] = {
        {"create", RunAction::CreateShortcut, "Create the definition's shortcut on every computer"},
        {"remove", RunAction::RemoveShortcut, "Remove the definition's shortcut from every computer"},
        {"fetch", RunAction::FetchVariables, "Show the path variables of every computer"},
    };
    for (const auto& a : actions) {
        auto* cmd = run->add_subcommand(a.name, a.help);
        auto o = std::make_shared<RunOptions>();
        auto* definition =
            cmd->add_option("--definition", o->definition, "Name of the stored shortcut definition");
        // fetch needs no definition; the parser refuses create and remove without one.
        if (a.action != RunAction::FetchVariables) definition->required();
        // The comma delimiter splits one value, so "--machines A,B" gives two names.
        cmd->add_option("--machines", o->machines, "Computer names, separated by commas")->delimiter(',');
        auto* domain = cmd->add_option("--domain", o->domain, "Domain or workgroup of the named computers");
        cmd->add_option("--provider", o->provider, "Network provider of the named computers");
        cmd->add_option("--queue", o->queueFile, "A machine queue file (.mqd)");
        cmd->add_flag("--all", o->all, "Every computer the network browse list shows");
        addCommonOptions(cmd, *o);
        // The action is copied out because `actions` is local to this function and no longer
        // exists when the callback runs.
        const RunAction action = a.action;
        // domain->count() tells an explicit --domain apart from none.
        cmd->callback([o, domain, action, &ctx] { runGuarded(action, *o, domain->count() > 0, ctx); });
    }

    auto* reapply =
        run->add_subcommand("reapply", "Run the action of a failed-computers list again on its computers");
    auto r = std::make_shared<RunOptions>();
    reapply->add_option("FILE", r->reapplyFile, "Failed-computers list (.fcl)")->required();
    reapply->add_option("--definition", r->definition, "Name of the stored shortcut definition");
    addCommonOptions(reapply, *r);
    // reapply has no --domain option, so domainGiven is false, and nullopt marks the run as a
    // reapply.
    reapply->callback([r, &ctx] { runGuarded(std::nullopt, *r, false, ctx); });
});

}  // namespace

}  // namespace qs::cli
