// The registry client against a server of the live test network (Samba in a network
// namespace of its own, reached from the client namespace with the administrator's account).

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/LastOsError.h"
#include "platform/live/LiveCredentials.h"
#include "platform/live/LiveRegistry.h"
#include "platform/live/SmbContext.h"
#include "platform/live/SmbPipe.h"
#include "support/LiveLab.h"

namespace qs::platform::live {
namespace {

class LiveLabRegistryTest : public test::LiveLabTest {};

// The client runs on a thread of its own that first calls enterClientNetwork, and every result
// goes back through o. This lets the assertions run on the test thread after join.
TEST_F(LiveLabRegistryTest, ReadsTheVersionAndTheLoadedUserHives) {
    const auto& server = lab().servers().front();
    struct Outcome {
        std::string error;
        Status connected = 0, opened = 0, queried = 0, users = 0;
        RegValue version;
        std::vector<std::string> hives;
    };
    Outcome o;
    std::thread client([&] {
        if (!lab().enterClientNetwork(o.error)) return;
        auto table = std::make_shared<CredentialTable>();
        // The credential table gives the server's address the administrator's account, and the SMB
        // client behind the pipe opener uses it.
        table->set(server.address, credentialFor(lab().adminUser(), lab().adminPassword()));
        LiveRegistry registry(smbPipeOpener(std::make_shared<SmbClient>(table)));
        HKey hklm = 0, key = 0, hku = 0;
        // This connect uses the UNC form of the address, while HKEY_USERS below is connected with
        // the bare address, so both spellings are exercised.
        o.connected = registry.connectRegistry("\\\\" + server.address, kHkeyLocalMachine, hklm);
        if (o.connected != 0) {
            // A failed connect leaves its OS error detail in o.error, which is why only o.error is
            // asserted and not o.connected.
            o.error = TakeLastOsErrorDetail();
            return;
        }
        o.opened = registry.openKey(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead, key);
        if (o.opened == 0) o.queried = registry.queryValue(key, "CurrentVersion", o.version);
        o.users = registry.connectRegistry(server.address, kHkeyUsers, hku);
        if (o.users == 0) {
            std::string name;
            // The enumeration stops at the first nonzero status, which normally comes past the
            // last sub-key, or after 100 names.
            for (std::uint32_t i = 0; i < 100 && registry.enumKey(hku, i, name) == 0; ++i)
                o.hives.push_back(name);
        }
        // The sub-key is closed before the roots, and handles still 0 were never opened and are
        // skipped.
        for (HKey k : {key, hklm, hku})
            if (k) registry.closeKey(k);
    });
    client.join();
    ASSERT_TRUE(o.error.empty()) << o.error;
    ASSERT_EQ(o.opened, 0u);
    ASSERT_EQ(o.queried, 0u);
    // The REG_SZ value comes back as UTF-8 with its terminating NUL kept.
    EXPECT_EQ(std::string(o.version.data.begin(), o.version.data.end()), std::string("6.1") + '\0');
    ASSERT_EQ(o.users, 0u);
    // The hive check only applies when the lab reports a logged-on user.
    if (server.userLoggedOn) {
        EXPECT_NE(std::find(o.hives.begin(), o.hives.end(), server.userSid), o.hives.end())
            << "the logged-on user's hive is listed under HKEY_USERS";
    }
}

}  // namespace
}  // namespace qs::platform::live
