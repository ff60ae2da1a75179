/*
 * Appends `machines` synthetic rows to the machine table of the given list data, one appendRecord
 * per loop pass. Each row is built from the loop index alone, so the same count always yields the
 * same table. Every tenth row carries only the base and unreachable flags; the rest carry the
 * all-options value.
 */
#pragma once
// A machine table at the size of a large network, for the tree benchmarks: most machines
// scanned with every option (15 data rows, the scan date and a few installed applications:
// about 20 nodes a machine), one in ten unreachable, spread over domains under two providers.

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "discovery/MachineData.h"

namespace qs::bench {

inline constexpr int kTreeDomains = 200;

inline void FillMachineTable(discovery::EnumTreeListData& data, int machines) {
    using namespace qs::discovery;
    namespace zyn = qs::zyn;
    auto& table = data.machineTable();
    // Held for the whole loop, so every append happens while it exists.
    const zyn::ControlsDisabled quiet(table);
    for (int i = 0; i < machines; ++i) {
        std::vector<zyn::FieldValue> v(kMachineColumnCount);
        // Rows 9, 19, 29 and so on are flagged, so 100 machines give 10 unreachable rows.
        const bool red = i % 10 == 9;
        v[colID] = static_cast<std::int64_t>(i + 1);
        v[colDataContentFlag] = static_cast<std::int64_t>(red ? (DataContent::Base | DataContent::Unreachable)
                                                              : kAllOptionsValue);
        // Indices 0, 7, 14 and so on fall under the second provider.
        v[colProviderName] = std::string(i % 7 == 0 ? "NetWare Services" : "Microsoft Windows Network");
        // Domains repeat every kTreeDomains rows, so row 205 lands in DOMAIN5.
        v[colDomainName] = "DOMAIN" + std::to_string(i % kTreeDomains);
        v[colMachineName] = "PC" + std::to_string(100000 + i);
        v[colDescription] = std::string("Workstation of the accounts department");
        // The index is split into base-256 digits: 70000 gives 10.1.17.112.
        v[colIPAddress] = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                          std::to_string(i % 256);
        v[colTimeOfDay] = 39448.4375 + i % 100;
        v[colProductID] = std::string("55274-640-1234567-23");
        v[colOSVersion] = std::string("5.1");
        v[colServicePack] = std::string("Service Pack 2");
        v[colInstallDate] = 38000.0 + i % 1000;
        v[colBuildNumber] = std::int64_t{2600};
        v[colOSType] = std::string("Workstation");
        v[colBIOSSerialNumber] = "SN" + std::to_string(i);
        v[colMonitorType] = std::string("Plug and Play Monitor");
        v[colPhysicalMemory] = std::int64_t{524288};
        v[colMACAddress] = std::string("00-0C-29-12-34-56");
        v[colComputerSystemProductName] = std::string("Vendor Model 7");
        v[colProcessor] = std::string("x86 Family 6 Model 15 ~2000 MHz");
        v[colCurrentUsers] = std::string("CORP\\jdoe");
        v[colScanDate] = 39448.0;
        v[colInstalledApps] =
            std::string("Office Suite 2003\r\nMail Client\r\nPDF Viewer\r\nAntivirus 8\r\n");
        v[colLastUpdateDateTime] = 39448.5;
        // The vector is built fresh on each pass, so moving it out leaves nothing to reuse.
        table.appendRecord(std::move(v));
    }
}

}  // namespace qs::bench
