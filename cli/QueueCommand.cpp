// quillsend-cli queue add|list|remove|clear: the machine queue kept in a ".mqd" file, by default
// Queue.mqd in the data directory, under the same rules and texts as the queue page.

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/OneLine.h"
#include "queue/MachineQueue.h"
#include "queue/QueueInput.h"

namespace qs::cli {

// Defined with its command in QueueAnalyzeCommand.cpp.
void AddQueueAnalyzeCommand(CLI::App& queue, Context& ctx);

namespace {

namespace fs = std::filesystem;
using namespace qs::queue;

// One options object per subcommand; each fills only the fields its own options bind, and the rest
// keep these defaults. `range` holds exactly two addresses when given, because --range expects two
// values. `domainGiven` is set in the add callback from whether --domain appeared at all, so an
// explicitly empty --domain still counts as given.
struct QueueOptions {
    std::string file;
    std::vector<std::string> names;
    std::vector<std::string> range;
    std::string domain;
    bool domainGiven = false;
    std::string provider = kDefaultProvider;
    bool emptyFirst = false;
    bool allowLargeRange = false;
    int status = 0;
    bool json = false;
};

std::string queueFile(const QueueOptions& o, const Context& ctx) {
    return o.file.empty() ? (fs::path(ctx.dataDir) / "Queue.mqd").string() : o.file;
}

// The queue as its file holds it; an absent file is an empty queue. A file that cannot be read
// completely is not touched: writing the queue back would lose what could not be read.
bool openQueue(MachineQueue& queue, const std::string& file, Context& ctx) {
    std::error_code ec;
    // The error_code overload does not throw: if existence cannot be checked, the file counts as
    // absent and the queue starts empty.
    if (!fs::exists(file, ec)) return true;
    try {
        queue.LoadList(file);
        return true;
    } catch (const QueueFileError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitBadInput;
        return false;
    }
}

// A failed write is a failure of the run rather than of its input, hence kExitFailure instead of
// the kExitBadInput of a failed read.
bool saveQueue(const MachineQueue& queue, const std::string& file, Context& ctx) {
    try {
        queue.SaveList(file);
        return true;
    } catch (const QueueFileError& e) {
        ctx.err << OneLine(e.what()) << "\n";
        ctx.exitCode = kExitFailure;
        return false;
    }
}

void runAdd(const QueueOptions& o, Context& ctx) {
    // True both when neither source is given and when both are, so names together with --range, or
    // nothing at all, are refused before the file is opened.
    if (o.names.empty() == o.range.empty()) {
        ctx.err << "Give either machine names or --range FROM TO\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    const std::string file = queueFile(o, ctx);
    MachineQueue queue;
    if (!openQueue(queue, file, ctx)) return;
    std::size_t added = 0;
    try {
        if (!o.range.empty()) {
            // Without --domain a range takes kDefaultRangeDomain; an explicit --domain, even an
            // empty one, is passed as given.
            added =
                AddAddressRange(queue, o.range[0], o.range[1], o.domainGiven ? o.domain : kDefaultRangeDomain,
                                o.emptyFirst, o.allowLargeRange);
        } else {
            // AddMachinesByName takes one name per line; for example, names A and B become
            // "A\nB\n".
            std::string lines;
            for (const std::string& name : o.names) lines += name + "\n";
            added = AddMachinesByName(queue, o.provider, o.domain, lines, o.emptyFirst);
        }
    } catch (const LargeRangeError& e) {
        // Nothing has been saved at this point, so a refused range leaves the file as it was.
        ctx.err << "The range holds " << e.addressCount() << " addresses, more than " << kLargeRangeLimit
                << "; add --allow-large-range to add them all\n";
        ctx.exitCode = kExitBadInput;
        return;
    } catch (const QueueInputError& e) {
        ctx.err << OneLine(e.text());
        // The --domain hint is added only when the text is the required-fields text and no domain
        // was given, which is the case the command line fixes with --domain.
        if (e.text() == kRequiredFieldsText && o.domain.empty())
            ctx.err << " (--domain is required with names)";
        ctx.err << "\n";
        ctx.exitCode = kExitBadInput;
        return;
    }
    // The file is saved before anything is printed, so the "Added" line appears only once the file
    // holds the new rows.
    if (!saveQueue(queue, file, ctx)) return;
    ctx.out << "Added " << added << (added == 1 ? " computer" : " computers") << " to " << file << "\n";
    ctx.out << queue.RefreshQueueCounter().text << "\n";
    ctx.exitCode = kExitOk;
}

// A row with no stored status gives an empty column; a code outside the three known ones prints
// "?".
const char* statusName(const std::optional<int>& status) {
    if (!status) return "";
    switch (*status) {
        case kStatusOnline:
            return "Online";
        case kStatusOffline:
            return "Offline";
        case kStatusUnknown:
            return "Unknown";
        default:
            return "?";
    }
}

void runList(const QueueOptions& o, Context& ctx) {
    const std::string file = queueFile(o, ctx);
    MachineQueue queue;
    if (!openQueue(queue, file, ctx)) return;
    // ordered_json keeps the keys in the order they are set here. Status is null for a row without
    // one. The replace handler writes invalid UTF-8 from the file as replacement characters
    // instead of throwing during dump.
    if (o.json) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const QueueRow& r : queue.rows()) {
            nlohmann::ordered_json j;
            j["id"] = r.id;
            j["status"] = r.status ? nlohmann::ordered_json(*r.status) : nlohmann::ordered_json(nullptr);
            j["provider"] = r.provider;
            j["domain"] = r.domain;
            j["machine"] = r.machine;
            j["operatingSystem"] = r.operatingSystem;
            j["descriptions"] = r.descriptions;
            rows.push_back(j);
        }
        nlohmann::ordered_json j;
        j["file"] = file;
        j["rows"] = rows;
        ctx.out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        // The text form starts with the same counter line the other subcommands end with, followed
        // by one tab-separated row per computer.
        ctx.out << queue.RefreshQueueCounter().text << "\n";
        for (const QueueRow& r : queue.rows()) {
            ctx.out << r.id << "\t" << statusName(r.status) << "\t" << OneLine(r.provider) << "\t"
                    << OneLine(r.domain) << "\t" << OneLine(r.machine) << "\t" << OneLine(r.operatingSystem)
                    << "\t" << OneLine(r.descriptions) << "\n";
        }
    }
    ctx.exitCode = kExitOk;
}

void runRemove(const QueueOptions& o, Context& ctx) {
    const std::string file = queueFile(o, ctx);
    MachineQueue queue;
    if (!openQueue(queue, file, ctx)) return;
    // o.status lies in 0..2 because of the range check on --status. For example, removing status 1
    // from three rows prints "Removed 3 computers with status 1 (Offline)".
    const std::size_t removed = queue.RemoveByStatus(o.status);
    if (!saveQueue(queue, file, ctx)) return;
    ctx.out << "Removed " << removed << (removed == 1 ? " computer" : " computers") << " with status "
            << o.status << " (" << statusName(o.status) << ")\n";
    ctx.out << queue.RefreshQueueCounter().text << "\n";
    ctx.exitCode = kExitOk;
}

void runClear(const QueueOptions& o, Context& ctx) {
    const std::string file = queueFile(o, ctx);
    MachineQueue queue;
    if (!openQueue(queue, file, ctx)) return;
    // Clearing still loads the file first, so an unreadable file is left untouched instead of
    // being overwritten with an empty queue.
    queue.Clear();
    if (!saveQueue(queue, file, ctx)) return;
    ctx.out << queue.RefreshQueueCounter().text << "\n";
    ctx.exitCode = kExitOk;
}

void addFileOption(CLI::App* command, QueueOptions& o) {
    command->add_option("--file", o.file, "Queue file (.mqd); default: Queue.mqd in the data directory");
}

// The constant is initialised by calling registerCommand, which is handed this function to build
// the queue command on the app.
const bool registered = registerCommand([](CLI::App& app, Context& ctx) {
    auto* queue = app.add_subcommand("queue", "The machine queue the next action runs on");
    // A bare "queue" is refused by the parser: exactly one of add, list, remove, clear or analyze
    // must follow.
    queue->require_subcommand(1);

    // Each subcommand has its own options object. It is shared with the subcommand's callback, so
    // it outlives this function and is filled by the parser before the callback runs.
    auto a = std::make_shared<QueueOptions>();
    auto* add = queue->add_subcommand("add", "Add computers by name (upper-cased) or an IPv4 address range");
    add->add_option("NAMES", a->names, "Computer names");
    add->add_option("--range", a->range, "First and last IPv4 address (both included)")->expected(2);
    // The option object is kept so the callback can ask whether --domain was given at all.
    auto* domain = add->add_option(
        "--domain", a->domain, "Domain or workgroup (names: required, upper-cased; ranges: default DEFAULT)");
    add->add_option("--provider", a->provider, "Network provider (default: Microsoft Windows Network)");
    add->add_flag("--empty-first", a->emptyFirst, "Empty the queue before adding");
    add->add_flag("--allow-large-range", a->allowLargeRange,
                  "Add a range of more than 65536 addresses (it takes much memory and a long run)");
    addFileOption(add, *a);
    add->callback([a, domain, &ctx] {
        a->domainGiven = domain->count() > 0;
        runAdd(*a, ctx);
    });

    auto l = std::make_shared<QueueOptions>();
    auto* list = queue->add_subcommand("list", "Show the queue");
    list->add_flag("--json", l->json, "Print JSON: {\"file\":...,\"rows\":[...]}");
    addFileOption(list, *l);
    list->callback([l, &ctx] { runList(*l, ctx); });

    auto r = std::make_shared<QueueOptions>();
    auto* remove = queue->add_subcommand("remove", "Remove the computers of one connection status");
    remove
        ->add_option("--status", r->status,
                     "0 Online (rows without a status count as 0), 1 Offline, 2 Unknown")
        ->required()
        ->check(CLI::Range(0, 2));
    addFileOption(remove, *r);
    remove->callback([r, &ctx] { runRemove(*r, ctx); });

    auto c = std::make_shared<QueueOptions>();
    auto* clear = queue->add_subcommand("clear", "Remove every computer");
    addFileOption(clear, *c);
    clear->callback([c, &ctx] { runClear(*c, ctx); });

    // analyze is added as one more subcommand under the same "queue" parent.
    AddQueueAnalyzeCommand(*queue, ctx);
});

}  // namespace

}  // namespace qs::cli
