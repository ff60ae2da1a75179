#pragma once
// The domain of the live test network (scripts/live-lab domain-up) seen from a GoogleTest
// program: a Samba AD domain controller with its internal DNS, two member servers (the second
// refuses NTLM) and a client namespace whose only name server is the DC.
//
//   class MyDomainTest : public qs::test::LiveDomainTest {};
//   TEST_F(MyDomainTest, Something) { lab().runInClient({...}, 60s); }
//
// Tests do not start the domain: `scripts/quillsend test` starts it around ctest (it takes half a
// minute or more). Where it is not up the tests are skipped with the reason.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/LiveLab.h"

namespace qs::test {

class LiveDomain {
public:
    // The running domain; null with the reason in whyNot when it is not up.
    static const LiveDomain* get(std::string& whyNot) {
        static Holder holder;
        whyNot = holder.whyNot;
        return holder.domain.get();
    }

    const std::string& value(const std::string& key) const { return env_.at(key); }
    const std::string& domain() const { return value("DOMAIN"); }                   // NetBIOS name, e.g. CORP
    const std::string& realm() const { return value("REALM"); }                     // CORP.LIVELAB.TEST
    const std::string& dnsDomain() const { return value("DNS_DOMAIN"); }            // corp.livelab.test
    const std::string& dcName() const { return value("DC_NAME"); }                  // LIVE-DC1
    const std::string& member() const { return value("MEMBER"); }                   // LIVE-MEM1
    const std::string& kerberosMember() const { return value("KERBEROS_MEMBER"); }  // refuses NTLM
    // A computer account of the domain that no DNS record names.
    const std::string& staleComputer() const { return value("STALE_COMPUTER"); }
    std::filesystem::path memberDrive() const { return value("MEMBER_DRIVE"); }
    std::filesystem::path kerberosMemberDrive() const { return value("KERBEROS_MEMBER_DRIVE"); }
    // A member of Domain Admins, and a plain domain user (the one logged on at the members).
    const std::string& adminUser() const { return value("ADMIN_USER"); }
    const std::string& plainUser() const { return value("PLAIN_USER"); }
    const std::string& plainUserSid() const { return value("PLAIN_SID"); }
    std::string administratorPassword() const { return passwordIn(value("CREDENTIALS")); }
    std::string adminPassword() const { return passwordIn(value("ADMIN_CREDENTIALS")); }
    std::string plainPassword() const { return passwordIn(value("PLAIN_CREDENTIALS")); }
    std::filesystem::path clientConfiguration() const { return value("CLIENT_CONF"); }

    // A command inside the domain's client namespace (the DC as its name server, the lab's
    // Kerberos configuration); `input` is its standard input.
    LiveCommandResult runInClient(const std::vector<std::string>& argv, std::chrono::seconds limit,
                                  const std::string& input = {}) const {
        std::vector<std::string> all = {
            script_.string(), "domain-exec", "--", "timeout", "-s", "KILL", std::to_string(limit.count())};
        all.insert(all.end(), argv.begin(), argv.end());
        return runLiveCommand(all, limit + std::chrono::seconds(5), input);
    }

private:
    static std::string passwordIn(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::string line;
        const std::string key = "password = ";
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return line.substr(key.size());
        return {};
    }

    struct Holder {
        std::unique_ptr<LiveDomain> domain;
        std::string whyNot;

        Holder() {
            if (::geteuid() != 0) {
                whyNot = "the live test domain needs root (network namespaces)";
                return;
            }
            const char* dir = std::getenv("QS_LIVE_LAB_DIR");
            const std::filesystem::path base = dir && *dir ? dir : "/var/tmp/quillsend-live-lab";
            const char* s = std::getenv("QS_LIVE_LAB_SCRIPT");
            const std::filesystem::path script =
                s && *s ? std::filesystem::path(s)
                        : std::filesystem::path(QS_SOURCE_LAB_DIR).parent_path().parent_path() / "scripts" /
                              "live-lab";
            const auto status = runLiveCommand({script.string(), "domain-status"}, std::chrono::seconds(30));
            if (status.exitCode != 0) {
                whyNot = "the live test domain is not up (scripts/live-lab domain-up): " + status.out;
                return;
            }
            auto made = std::make_unique<LiveDomain>();
            made->script_ = script;
            std::ifstream env(base / "domain" / "domain.env");
            std::string line;
            while (std::getline(env, line)) {
                const auto eq = line.find('=');
                if (eq != std::string::npos) made->env_[line.substr(0, eq)] = line.substr(eq + 1);
            }
            for (const char* key :
                 {"DOMAIN", "REALM", "DNS_DOMAIN", "DC_NAME", "MEMBER", "KERBEROS_MEMBER", "MEMBER_DRIVE",
                  "KERBEROS_MEMBER_DRIVE", "STALE_COMPUTER", "ADMIN_USER", "PLAIN_USER", "PLAIN_SID",
                  "CREDENTIALS", "ADMIN_CREDENTIALS", "PLAIN_CREDENTIALS", "CLIENT_CONF"})
                if (!made->env_.count(key)) {
                    whyNot = "the live test domain's state has no " + std::string(key);
                    return;
                }
            domain = std::move(made);
        }
    };

    std::filesystem::path script_;
    std::map<std::string, std::string> env_;
};

// A test that needs the live test domain: skipped with the reason where it is not up.
class LiveDomainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        domain_ = LiveDomain::get(whyNot);
        if (!domain_) GTEST_SKIP() << whyNot;
    }

    const LiveDomain& lab() const { return *domain_; }

private:
    const LiveDomain* domain_ = nullptr;
};

}  // namespace qs::test
