// quillsend-cli queue analyze: the connection analysis of a queue file over the session's
// network, with the user's settings and alternate credentials in force, one line per computer as
// its result is written, and the statuses saved back into the file. Ctrl+C stops before the next
// computer; a second Ctrl+C stops at once. What was analysed before a stop is saved too.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "app/RunCredentials.h"
#include "app/Session.h"
#include "app/Settings.h"
#include "cli/Command.h"
#include "cli/DialogAnswers.h"
#include "cli/OneLine.h"
#include "engine/RemoteConnectionCheck.h"
#include "platform/host/Interrupts.h"
#include "platform/host/SecretStore.h"
#include "queue/MachineQueue.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"
#include "zyn/UiPort.h"

namespace qs::cli {

namespace {

namespace fs = std::filesystem;

struct AnalyzeOptions {
    std::string file;
    int pingSeconds = engine::kDefaultPingSeconds;
};

const char* statusWord(int status) {
    return status == queue::kStatusOnline ? "Online" : "Offline";
}

// Prints each row as the analysis stores it.
class ConsoleAnalysisView final : public engine::ConnectionAnalysisView {
public:
    ConsoleAnalysisView(std::ostream& out, std::ostream& err, const queue::MachineQueue& queue)
        : out_(out), err_(err), queue_(queue) {}

    void statusPaneText(const std::string& text) override { err_ << text << "\n"; }
    void rowWritten(std::size_t position) override {
        const queue::QueueRow row = queue_.row(position);
        const int status = row.status.value_or(queue::kStatusOnline);
        if (status != queue::kStatusOnline) ++failed_;
        ++written_;
        out_ << OneLine(row.machine) << "\t" << OneLine(row.domain) << "\t" << statusWord(status) << "\t"
             << OneLine(row.operatingSystem) << "\t" << OneLine(row.descriptions) << "\n"
             << std::flush;
    }

    std::size_t failed() const { return failed_; }
    std::size_t written() const { return written_; }

private:
    std::ostream& out_;
    std::ostream& err_;
    const queue::MachineQueue& queue_;
    std::size_t failed_ = 0;
    std::size_t written_ = 0;
};

void runAnalyze(const AnalyzeOptions& o, Context& ctx) {
    const std::string file = o.file.empty() ? (fs::path(ctx.dataDir) / "Queue.mqd").string() : o.file;
    queue::MachineQueue machineQueue;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        try {
            machineQueue.LoadList(file);
        } catch (const queue::QueueFileError& e) {
            ctx.err << OneLine(e.what()) << "\n";
            ctx.exitCode = kExitBadInput;
            return;
        }
    }

    CliDialogPresenter presenter(ctx.err);
    zyn::ScopedDialogPresenter presenterScope(presenter);
    try {
        ctx.session->network();
    } catch (const app::NetworkError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }

    app::SettingsInForce settings;
    settings.loadAtStart(ctx.session->userStore());

    // The credentials file is opened only when the analysis may need it.
    app::RunCredentials credentials(settings.values(), ctx.dataDir);
    if (!credentials.problem().empty()) ctx.err << OneLine(credentials.problem()) << "\n";

    zyn::QueuedUiPort port;
    ConsoleAnalysisView view(ctx.out, ctx.err, machineQueue);
    engine::RemoteConnectionAnalysis analysis(port, machineQueue.table(), view);
    analysis.setOptions({o.pingSeconds, true});
    analysis.setSettingsSource([&settings] { return settings.runSettings(); });
    if (credentials.loaded()) analysis.setCredentialSource(credentials.source());

    // The command line has no options dialog: its options are the dialog's values.
    class OptionsAsGiven final : public engine::ConnectionCheckDialog {
    public:
        bool execute(engine::ConnectionCheckOptions&) override { return true; }
    } dialog;
    if (!analysis.AnalyzeCommand(dialog)) {
        ctx.exitCode = kExitBadInput;  // the empty-queue warning is on standard error
        return;
    }

    platform::host::ResetInterruptCount();
    platform::host::CountInterrupts();
    int cancelled = 0;
    while (analysis.running()) {
        port.waitAndRun(std::chrono::milliseconds(50));
        const int interrupts = platform::host::InterruptCount();
        if (interrupts >= 1 && cancelled == 0) {
            ctx.err << "Stopping after the computer being checked (Ctrl+C again to stop at once)\n";
            analysis.Cancel(false);
            cancelled = 1;
        }
        if (interrupts >= 2 && cancelled == 1 && analysis.running()) {
            ctx.err << "Stopping now\n";
            analysis.Cancel(true);
            cancelled = 2;
        }
    }
    platform::host::StopCountingInterrupts();
    port.runPending();

    try {
        machineQueue.SaveList(file);
    } catch (const queue::QueueFileError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitFailure;
        return;
    }
    if (cancelled)
        ctx.err << "Cancelled: " << view.written() << " of " << machineQueue.rowCount()
                << " computers checked\n";
    ctx.err << view.failed() << " of " << view.written() << " computers failed; statuses saved to " << file
            << "\n";
    ctx.exitCode = (view.failed() != 0 || cancelled) ? kExitFailure : kExitOk;
    if (cancelled == 2) EndWithoutAbandonedWork(ctx);
}

}  // namespace

// Attached to `queue` by the queue command.
void AddQueueAnalyzeCommand(CLI::App& queue, Context& ctx) {
    auto o = std::make_shared<AnalyzeOptions>();
    auto* analyze = queue.add_subcommand(
        "analyze",
        "Check ping, HKLM registry and ADMIN$ share of every queued computer; statuses saved back");
    analyze->add_option("--queue,--file", o->file,
                        "Queue file (.mqd); default: Queue.mqd in the data directory");
    analyze->add_option("--ping-seconds", o->pingSeconds, "Ping response time in seconds (default 3)");
    analyze->callback([o, &ctx] { runAnalyze(*o, ctx); });
}

}  // namespace qs::cli
