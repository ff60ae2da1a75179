// quillsend-cli scan network | domain | iprange | fetch | update | refresh: the scans of the
// machine tree, by the same frame and threads as the window's scan commands, written to the
// enumerate file when they end. Ctrl+C asks the scan to stop after the machine in progress; a
// second Ctrl+C stops it at once. A cancelled scan leaves the enumerate file as it was.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Session.h"
#include "cli/Command.h"
#include "cli/OneLine.h"
#include "discovery/EnumTreeList.h"
#include "discovery/IpRange.h"
#include "discovery/MachineData.h"
#include "platform/host/Interrupts.h"
#include "zyn/MemTable.h"
#include "zyn/TableFile.h"
#include "zyn/UiPort.h"

namespace qs::cli {

namespace {

namespace fs = std::filesystem;
using namespace qs::discovery;

// One kind per scan subcommand. Network and IpRange build the list from nothing; the other four
// start from the enumerate file already on disk (see keepsOthers in execute).
enum class ScanCommandKind { Network, Domain, IpRange, Fetch, Update, Refresh };

// Each subcommand gets its own instance, filled by the parser before that subcommand's callback
// runs. Fields a subcommand does not declare stay empty.
struct ScanOptions {
    std::string provider;
    std::string domain;
    std::string from;
    std::string to;
    std::vector<std::string> ignore;
    std::vector<std::string> machines;
    std::string options;
    std::string file;
    // A non-negative value picks ScanAgeMode::Custom for fetch and update, and it is the day
    // offset ConsoleScanView::askScanDate subtracts.
    int aged = -1;  // days; negative: not given
};

// Each pass searches again from the start after an erase, so every occurrence of both tags goes
// before OneLine collapses the text. For example, "<RED>PC1</RED> down" becomes "PC1 down".
std::string withoutMarkup(std::string text) {
    for (const char* tag : {"<RED>", "</RED>"}) {
        for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag))
            text.erase(at, std::char_traits<char>::length(tag));
    }
    return OneLine(text);
}

// Shows the scan on standard error: a bar redrawn in place on a terminal, plain lines otherwise.
class ConsoleScanView final : public ScanView {
public:
    // bar is true only when standard error is a terminal (execute passes ctx.errIsTerminal).
    // agedDays is the --aged value, or -1 when it was not given.
    ConsoleScanView(std::ostream& err, bool bar, int agedDays) : err_(err), bar_(bar), agedDays_(agedDays) {}

    // The first argument is ignored. The counts are kept so that later status changes and messages
    // can redraw the bar with them.
    void progress(int, std::uint32_t done, std::uint32_t total) override {
        done_ = done;
        total_ = total;
        draw();
    }
    void networkText(const std::string& text) override {
        if (text.empty()) return;
        line(withoutMarkup(text));
    }
    // The stripped status is always stored for the bar. Without a bar, a line is printed only when
    // the raw text's last 11 characters equal the Starting status text, so plain output gets one
    // line per machine started rather than one per status change.
    void statusText(const std::string& text) override {
        status_ = withoutMarkup(text);
        if (bar_)
            draw();
        else if (text.size() >= 11 &&
                 text.compare(text.size() - 11, 11, StatusText(MachineStatus::Starting)) == 0)
            err_ << status_ << "\n";
    }
    void machineFailed(const MachineProblem& problem) override {
        line("Failed: " + OneLine(problem.machine) + ": " + OneLine(problem.reason));
    }
    void nameRefused(const RefusedName& refused) override {
        std::string text = "Refused name: \"" + OneLine(refused.name) + "\"";
        if (!refused.address.empty()) text += " from " + OneLine(refused.address);
        if (!refused.reason.empty()) text += " (" + OneLine(refused.reason) + ")";
        line(text);
    }
    // Without --aged, no date is offered. Otherwise the cutoff is range.latest minus the days: a
    // latest of 45000.0 with --aged 30 gives 44970.0.
    std::optional<double> askScanDate(const std::string&, const ScanDatesRange& range) override {
        if (agedDays_ < 0) return std::nullopt;
        return range.latest - agedDays_;
    }

    void note(const std::string& text) { line(text); }
    // This ends an unfinished bar line so that later output starts on a fresh line. Because drawn_
    // is cleared, a second call writes nothing.
    void finish() {
        if (bar_ && drawn_) err_ << "\n";
        drawn_ = false;
    }

private:
    // This closes the bar, prints the message, and then redraws the bar under it, so messages
    // scroll above a bar that stays at the bottom.
    void line(const std::string& text) {
        finish();
        err_ << text << "\n";
        draw();
    }
    void draw() {
        if (!bar_) return;
        constexpr int kWidth = 30;
        // The product is taken in 64 bits so that done times 30 cannot wrap a 32-bit value, and it
        // is capped at 30 if done exceeds total. For example, 7 of 20 gives 210/20 = 10 '#' and 20
        // '.'. A total of 0 gives an empty bar.
        const int filled =
            total_ == 0
                ? 0
                : static_cast<int>(std::min<std::uint64_t>(kWidth, std::uint64_t{done_} * kWidth / total_));
        std::string text = "\r[" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                           std::to_string(done_) + " of " + std::to_string(total_) + " computers";
        // The bar has no room for the status pane's prefix.
        constexpr std::string_view kPrefix = "Processing Machine: ";
        // rfind at position 0 is a starts-with test, so the prefix is removed only from the front.
        const std::string status = status_.rfind(kPrefix, 0) == 0 ? status_.substr(kPrefix.size()) : status_;
        // At most 60 characters of the status are shown after two spaces.
        if (!status.empty()) text += "  " + status.substr(0, 60);
        // Pads over what a longer previous line left behind.
        const std::size_t width = text.size();
        // The width includes the leading '\r'. For example, after an 80-character line, a
        // 72-character one gets 8 spaces.
        if (width < lastWidth_) text += std::string(lastWidth_ - width, ' ');
        lastWidth_ = width;
        err_ << text << std::flush;
        drawn_ = true;
    }

    std::ostream& err_;
    bool bar_;
    int agedDays_;
    // These are the last counts reported by progress, both 0 until the first report.
    std::uint32_t done_ = 0;
    std::uint32_t total_ = 0;
    std::string status_;
    // True while a bar line has been written without its closing newline.
    bool drawn_ = false;
    std::size_t lastWidth_ = 0;
};

// An empty list selects only the Base content bits. A parse failure becomes BadInput, so
// runGuarded reports it with the bad-input exit code.
std::uint32_t optionsValue(const std::string& list) {
    if (list.empty()) return bits(DataContent::Base);
    try {
        return OptionsValueFromList(list);
    } catch (const std::invalid_argument& e) {
        throw BadInput(std::string("--options: ") + OneLine(e.what()));
    }
}

// This only checks the text. It returns it unchanged, and the error names the argument it came
// from.
std::string addressArgument(const std::string& text, const char* what) {
    if (!ParseDottedAddress(text))
        throw BadInput(std::string(what) + ": not an IPv4 address: \"" + OneLine(text) + "\"");
    return text;
}

// Selects the machine nodes of the named machines (names compare without case; --domain limits
// them to one domain). Every name must be found.
void selectMachines(EnumTreeList& frame, const std::vector<std::string>& names, const std::string& domain) {
    MachineTree& tree = frame.machineTree();
    // Any earlier selection is cleared, so only the named machines are scanned.
    tree.clearSelection();
    std::vector<std::string> missing;
    // The tree is walked provider, then domain, then machine from the root. A name found in
    // several domains or providers selects every match. Nodes whose image is not a machine image
    // are skipped even when their caption matches.
    for (const std::string& name : names) {
        bool found = false;
        for (const NodeId provider : tree.children(kNoNode)) {
            for (const NodeId domainNode : tree.children(provider)) {
                if (!domain.empty() && zyn::FoldCase(tree.caption(domainNode)) != zyn::FoldCase(domain))
                    continue;
                for (const NodeId machine : tree.children(domainNode)) {
                    if (!IsMachineImage(tree.image(machine)) ||
                        zyn::FoldCase(tree.caption(machine)) != zyn::FoldCase(name))
                        continue;
                    tree.addToSelection(machine);
                    found = true;
                }
            }
        }
        if (!found) missing.push_back(name);
    }
    // All unknown names are gathered into one error, thrown before any scan starts.
    if (!missing.empty()) {
        std::string text;
        for (const auto& name : missing) text += (text.empty() ? "" : ", ") + OneLine(name);
        throw BadInput("Not in the machine list: " + text);
    }
}

// A row counts only when its flag cell holds an int64 with the Unreachable bit set. Cells of any
// other type are not counted.
std::size_t redMachines(const zyn::MemTable& table) {
    std::size_t red = 0;
    for (std::size_t row = 0; row < table.recordCount(); ++row) {
        const auto* flags = std::get_if<std::int64_t>(&table.value(row, colDataContentFlag));
        if (flags && (*flags & DataContent::Unreachable)) ++red;
    }
    return red;
}

// Everything that can be rejected (options, addresses, the file's folder, the existing file) is
// checked before the scan starts, so bad input never leaves a scan half done.
void execute(ScanCommandKind kind, const ScanOptions& o, Context& ctx) {
    const std::uint32_t options = optionsValue(o.options);
    IgnoreList ignore;
    // FROM and TO are checked only for iprange, and the returned text is dropped. A repeated
    // --ignore address makes IgnoreList throw DuplicateAddressError, which is turned into BadInput
    // naming that address.
    if (kind == ScanCommandKind::IpRange) {
        addressArgument(o.from, "FROM");
        addressArgument(o.to, "TO");
        for (const auto& address : o.ignore) {
            try {
                ignore.Add(addressArgument(address, "--ignore"));
            } catch (const DuplicateAddressError& e) {
                throw BadInput(std::string(e.what()) + ": " + OneLine(address));
            }
        }
    }
    // The default file lies in the data folder. A relative --file is made absolute against the
    // current directory.
    const std::string file = o.file.empty() ? (fs::path(ctx.dataDir) / kDefaultEnumFileName).string()
                                            : fs::absolute(o.file).string();
    std::error_code ec;
    // Only the folder has to exist. Because the error code is swallowed, a folder whose status
    // cannot be read is reported as not found.
    if (!fs::is_directory(fs::path(file).parent_path(), ec))
        throw BadInput("--file: folder not found: " + OneLine(fs::path(file).parent_path().string()));

    ctx.session->network();
    // The loop below drives this port. It calls waitAndRun for up to 50 ms per turn while the
    // frame is busy, then runPending once to drain what is left.
    zyn::QueuedUiPort port;
    ConsoleScanView view(ctx.err, ctx.errIsTerminal, o.aged);
    EnumTreeList frame(port, view);

    // Scans that keep the machines they do not find start from the file as it is.
    const bool keepsOthers = kind != ScanCommandKind::Network && kind != ScanCommandKind::IpRange;
    // A missing file means these scans start from an empty list. A load failure is BadInput,
    // raised before the scan starts.
    if (keepsOthers && fs::exists(file, ec)) {
        try {
            frame.LoadEnumFile(false, file);
        } catch (const zyn::TableFileError& e) {
            throw BadInput(OneLine(e.what()));
        }
    }

    bool started = false;
    switch (kind) {
        case ScanCommandKind::Network:
            started = frame.ScanNetwork(options);
            break;
        case ScanCommandKind::Domain:
            started = frame.ScanDomain(o.provider, o.domain, options);
            break;
        case ScanCommandKind::IpRange:
            started = frame.ScanIpRange(o.provider, o.domain, options, ignore, o.to, o.from);
            break;
        case ScanCommandKind::Fetch:
            // --aged switches fetch to Custom, so the view's askScanDate supplies the cutoff.
            // Otherwise only new machines are fetched.
            started = frame.FetchNewFrom(o.provider, o.domain,
                                         o.aged < 0 ? ScanAgeMode::New : ScanAgeMode::Custom, options);
            break;
        case ScanCommandKind::Update:
            selectMachines(frame, o.machines, o.domain);
            // Without --aged, update takes every selected machine. With it, Custom asks the view
            // for the cutoff.
            started = frame.UpdateSelected(o.aged < 0 ? ScanAgeMode::All : ScanAgeMode::Custom, options);
            break;
        case ScanCommandKind::Refresh:
            selectMachines(frame, o.machines, o.domain);
            started = frame.RefreshSelected(options);
            break;
    }
    if (!started) throw BadInput("The scan could not start");

    // The count is reset first, so a Ctrl+C from before the scan started does not cancel it.
    platform::host::ResetInterruptCount();
    platform::host::CountInterrupts();
    int cancelled = 0;
    // cancelled moves 0 to 1 to 2, so each note and each CancelScan call happens at most once. If
    // two Ctrl+C presses land in one 50 ms wait, both steps run in the same turn: a soft cancel,
    // then a hard one.
    while (frame.IsBusy()) {
        port.waitAndRun(std::chrono::milliseconds(50));
        const int interrupts = platform::host::InterruptCount();
        if (interrupts >= 1 && cancelled == 0) {
            view.note("Stopping after the machine in progress (Ctrl+C again to stop at once)");
            frame.CancelScan(false);
            cancelled = 1;
        }
        if (interrupts >= 2 && cancelled == 1) {
            view.note("Stopping now");
            frame.CancelScan(true);
            cancelled = 2;
        }
    }
    // Work still queued after the frame goes idle is run before the summary is read. The bar line
    // is then ended so that standard output starts on a fresh line.
    port.runPending();
    platform::host::StopCountingInterrupts();
    view.finish();

    const ScanSummary& summary = frame.LastSummary();
    const zyn::MemTable& table = frame.machineTable();
    // A soft-cancelled fetch still lists what it found. A hard-cancelled one lists nothing. Rows
    // are tab-separated: provider, domain, machine, description.
    if (kind == ScanCommandKind::Fetch && !summary.hardCancelled) {
        const auto rows = FetchedMachinesSince(table, summary.startTime);
        for (const auto& row : rows)
            ctx.out << OneLine(row.providerName) << "\t" << OneLine(row.domainName) << "\t"
                    << OneLine(row.machineName) << "\t" << OneLine(row.description) << "\n";
        ctx.out << RecordCountText(rows.size()) << "\n";
    }

    // Any cancel skips the save, so the file keeps its earlier content.
    const bool stopped = summary.cancelled || summary.hardCancelled;
    bool saved = false;
    if (!stopped) {
        try {
            // The name callback always returns the same path.
            frame.SaveEnumFile(file, [&file] { return std::optional<std::string>(file); });
            saved = true;
        } catch (const zyn::TableFileError& e) {
            // A save failure is printed rather than thrown, so the summary below still appears and
            // saved stays false.
            ctx.err << OneLine(e.what()) << "\n";
        }
    }
    if (!summary.error.empty()) ctx.err << OneLine(summary.error) << "\n";

    // A sample line reads "… (3 red), 40 of 42 computers scanned, 2 failed, 0 refused names".
    ctx.out << MachineCounterText(table.recordCount()) << " (" << redMachines(table) << " red), "
            << summary.done << " of " << summary.total << " computers scanned, " << summary.failed.size()
            << " failed, " << summary.refused.size() << " refused names\n";
    if (saved)
        ctx.out << "Saved to " << OneLine(file) << "\n";
    else if (stopped)
        ctx.out << "Cancelled: " << OneLine(file) << " was left unchanged\n";

    const bool problems = !summary.failed.empty() || !summary.refused.empty() || !summary.error.empty();
    // A finished, saved scan with one refused name still exits with kExitFailure. Only a saved
    // scan with no failed machines, refused names or error exits OK.
    ctx.exitCode = (stopped || !saved || problems) ? kExitFailure : kExitOk;
    if (summary.hardCancelled) EndWithoutAbandonedWork(ctx);
}

// Only BadInput is caught here, and its text is printed as is. Other exceptions pass to the
// caller.
void runGuarded(ScanCommandKind kind, const ScanOptions& o, Context& ctx) {
    try {
        execute(kind, o, ctx);
    } catch (const BadInput& e) {
        ctx.err << e.what() << "\n";
        ctx.exitCode = kExitBadInput;
    }
}

// This is called by all six scan subcommands.
void addCommonOptions(CLI::App* cmd, ScanOptions& o) {
    cmd->add_option("--options", o.options,
                    "Inventory to collect: a comma list of option names "
                    "(dcIPAddress,dcProcessor; the dc may be "
                    "left out) or all; default: names only");
    cmd->add_option("--file", o.file, "Enumerate file to write (default: Machines.nml in the data folder)");
}

// Each subcommand's ScanOptions is held by a shared_ptr that its callback captures, so the options
// outlive this lambda. ctx is captured by reference and must outlive the parsed app.
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* scan = app.add_subcommand("scan", "Scan the network into the machine list (the enumerate file)");
    scan->require_subcommand(1);

    auto* network =
        scan->add_subcommand("network", "Every computer of the network browse list; replaces the list");
    auto n = std::make_shared<ScanOptions>();
    addCommonOptions(network, *n);
    network->callback([n, &ctx] { runGuarded(ScanCommandKind::Network, *n, ctx); });

    auto* domain =
        scan->add_subcommand("domain", "The computers of one domain; keeps every other machine of the list");
    auto d = std::make_shared<ScanOptions>();
    domain->add_option("PROVIDER", d->provider, "Network provider, e.g. \"Microsoft Windows Network\"")
        ->required();
    domain->add_option("DOMAIN", d->domain, "Domain or workgroup")->required();
    addCommonOptions(domain, *d);
    domain->callback([d, &ctx] { runGuarded(ScanCommandKind::Domain, *d, ctx); });

    auto* iprange = scan->add_subcommand(
        "iprange",
        "The computers of an address range (each segment from its FROM to its TO value); replaces the list");
    auto r = std::make_shared<ScanOptions>();
    iprange->add_option("FROM", r->from, "First address, e.g. 10.0.0.1")->required();
    iprange->add_option("TO", r->to, "Last address, e.g. 10.0.1.254")->required();
    iprange->add_option("--provider", r->provider, "Provider of the computers found")->required();
    iprange->add_option("--domain", r->domain, "Domain or workgroup of the computers found")->required();
    // The values are split on commas, and a repeated --ignore adds to the list.
    iprange->add_option("--ignore", r->ignore, "Addresses to skip, separated by commas")->delimiter(',');
    addCommonOptions(iprange, *r);
    iprange->callback([r, &ctx] { runGuarded(ScanCommandKind::IpRange, *r, ctx); });

    auto* fetch = scan->add_subcommand(
        "fetch", "Add the computers of a provider (or one of its domains) not yet listed");
    auto f = std::make_shared<ScanOptions>();
    fetch->add_option("PROVIDER", f->provider, "Network provider")->required();
    fetch->add_option("DOMAIN", f->domain, "Domain or workgroup (default: every domain of the provider)");
    // The check keeps the command line from reaching the -1 "not given" value.
    fetch->add_option("--aged", f->aged, "Also collect listed computers last scanned more than DAYS days ago")
        ->check(CLI::NonNegativeNumber);
    addCommonOptions(fetch, *f);
    fetch->callback([f, &ctx] { runGuarded(ScanCommandKind::Fetch, *f, ctx); });

    auto* update = scan->add_subcommand(
        "update",
        "Collect listed machines again, keeping what is not read anew; unreachable ones stay as they are");
    auto u = std::make_shared<ScanOptions>();
    update->add_option("MACHINES", u->machines, "Machine names")->required();
    update->add_option("--domain", u->domain, "Only the machines of this domain");
    // As for fetch, the check keeps -1 meaning "not given".
    update->add_option("--aged", u->aged, "Only machines last scanned more than DAYS days ago")
        ->check(CLI::NonNegativeNumber);
    addCommonOptions(update, *u);
    update->callback([u, &ctx] { runGuarded(ScanCommandKind::Update, *u, ctx); });

    auto* refresh = scan->add_subcommand(
        "refresh", "Collect listed machines anew, replacing their data; unreachable ones are marked red");
    auto s = std::make_shared<ScanOptions>();
    refresh->add_option("MACHINES", s->machines, "Machine names")->required();
    refresh->add_option("--domain", s->domain, "Only the machines of this domain");
    addCommonOptions(refresh, *s);
    refresh->callback([s, &ctx] { runGuarded(ScanCommandKind::Refresh, *s, ctx); });
});

}  // namespace

}  // namespace qs::cli
