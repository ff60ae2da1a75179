/*
 * Builds the four-column admin rights table and runs the window that fills it. Open loads one row
 * per selected machine with an empty rights cell. Start copies the machine names out of the table
 * and hands them to a worker thread. Each answer is posted back to the window's thread, which
 * writes it into its row and tells the view. Open must run first, because Start takes its names
 * from the table.
 */
#include "discovery/AdminRightsCheck.h"

#include "zyn/Security.h"

namespace qs::discovery {

zyn::MemTable NewAdminRightsTable() {
    zyn::MemTable table("tbAdminRights");
    const auto text = [](const char* name, const char* label) {
        zyn::FieldDef f;
        f.name = name;
        f.type = zyn::FieldType::String;
        f.size = 60;
        f.displayLabel = label;
        return f;
    };
    zyn::FieldDef rights;
    rights.name = "HaveIAdminRights";
    rights.type = zyn::FieldType::Boolean;
    rights.displayLabel = "Rights";
    table.setFields({text("ProviderName", "Provider"), text("DomainName", "Domain"),
                     text("MachineName", "Machine"), rights});
    return table;
}

AdminRightsWindow::AdminRightsWindow(zyn::UiPort& port, ProcessedMachinesView& view)
    : ProcessedMachinesWindow(port, view), table_(NewAdminRightsTable()) {}

bool AdminRightsWindow::Open(const std::vector<ToolMachine>& machines) {
    // An empty selection opens nothing and leaves the table as it was.
    if (machines.empty()) return false;
    table_.emptyTable();
    for (const ToolMachine& m : machines)
        table_.appendRecord({m.provider, m.domain, m.machine, std::monostate{}});
    view_.recordsText(RecordsText(table_.recordCount()));
    return true;
}

void AdminRightsWindow::Start() {
    if (workerRunning()) return;
    setBusy(true);
    // The names are copied before the worker starts, so the worker never reads the table. A cell
    // that holds no text becomes an empty name.
    std::vector<std::string> names;
    const auto machine = table_.requireField("MachineName");
    for (std::size_t row = 0; row < table_.recordCount(); ++row) {
        const auto* name = std::get_if<std::string>(&table_.value(row, machine));
        names.push_back(name ? *name : std::string());
    }
    startWorker([this, names](ProcessContext& context) {
        for (std::size_t row = 0; row < names.size(); ++row) {
            if (context.terminated()) break;
            context.status(ProcessingText(names[row]));
            const bool member = zyn::HasAdministratorRights(names[row]);
            context.post([this, row, member] {
                // The row is checked again when the post runs, because the table may hold fewer
                // rows by then.
                if (row >= table_.recordCount()) return;
                table_.setValue(row, table_.requireField("HaveIAdminRights"), member);
                view_.rowChanged(row);
            });
            // Progress counts finished rows from one. For example, after the second of four
            // machines the call is ProgressPercent(2, 4).
            context.progress(ProgressPercent(row + 1, names.size()));
        }
    });
}

std::optional<bool> AdminRightsWindow::rights(std::size_t row) const {
    const auto* value = std::get_if<bool>(&table_.value(row, table_.requireField("HaveIAdminRights")));
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace qs::discovery
