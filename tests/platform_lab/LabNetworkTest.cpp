#include <gtest/gtest.h>

#include "support/LabFixture.h"

using namespace qs::platform;
using qs::test::LabFixture;

TEST(LabNetApi, DomainMembershipComesFromTheLsa) {
    LabFixture lab;
    lab.computer("PC01");
    auto& wg = lab.computer("WG01");
    // Removing domain and adding workgroup turns WG01 into a workgroup member, which the LSA
    // reports by workgroup name and with no SID.
    wg.json().erase("domain");
    wg.json()["workgroup"] = "WORKGROUP";
    auto& n = lab.platform().netapi;
    struct Case {
        const char* machine;
        std::string name;
        bool hasSid;
    };
    // The machine name is given in three forms: a UNC name, a bare name, and an empty string that
    // opens the operator's own computer, which belongs to CORP.
    for (const Case& c :
         {Case{"\\\\PC01", "CORP", true}, Case{"WG01", "WORKGROUP", false}, Case{"", "CORP", true}}) {
        LsaHandle h = 0;
        ASSERT_EQ(n.lsaOpenPolicy(c.machine, kPolicyViewLocalInformation, h), kStatusSuccess) << c.machine;
        PrimaryDomainInfo info;
        ASSERT_EQ(n.lsaQueryPrimaryDomain(h, info), kStatusSuccess);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.sid.has_value(), c.hasSid);
        if (c.hasSid) {
            EXPECT_EQ(info.sid->toString(), LabFixture::kDomainSid);
        }
        // Each handle is closed inside the loop, so every case opens a policy of its own.
        EXPECT_EQ(n.lsaClose(h), kStatusSuccess);
    }
    LsaHandle h = 0;
    // GHOST is not a computer of the lab. Its status is checked only after conversion, which must
    // give the RPC-server-unavailable Win32 code.
    const NtStatus unreachable = n.lsaOpenPolicy("GHOST", kPolicyViewLocalInformation, h);
    EXPECT_EQ(n.lsaNtStatusToWinError(unreachable), kRpcServerUnavailable);
}

TEST(LabNetApi, GroupsControllerTimeAndTransports) {
    LabFixture lab;
    lab.computer("PC01").json()["localGroups"] = {
        {"Administrators", {"PC01\\Administrator", "CORP\\Domain Admins"}}, {"Power Users", {"CORP\\jdoe"}}};
    // PC01's clock runs 3600 seconds ahead at a 120-minute offset, while PC02's offset is null.
    lab.computer("PC01").json()["clock"] = {{"skewSeconds", 3600}, {"utcOffsetMinutes", 120}};
    lab.computer("PC02").json()["clock"] = {{"utcOffsetMinutes", nullptr}};
    auto options = LabFixture::zeroLatency();
    // A fixed clock makes the time-of-day checks exact.
    options.clock = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    };  // 2023-11-14 22:13:20 UTC
    lab.open(options);
    auto& n = lab.platform().netapi;

    std::string dc;
    // An empty server and domain give the controller of the operator's domain, with its UNC
    // prefix. An unknown domain gives kNerrDcNotFound.
    EXPECT_EQ(n.netGetDCName("", "", dc), 0u);
    EXPECT_EQ(dc, "\\\\DC01");
    EXPECT_EQ(n.netGetDCName("", "NODOMAIN", dc), kNerrDcNotFound);

    NameBatch groups;
    ASSERT_EQ(n.netUserGetGroups("\\\\DC01", "admin", 0x8000, groups), 0u);
    EXPECT_EQ(groups.names, (std::vector<std::string>{"Domain Admins", "Domain Users"}));
    EXPECT_EQ(n.netUserGetGroups("\\\\DC01", "nobody", 0x8000, groups), kNerrUserNotFound);
    // A local account of a member computer is in no domain group, so the answer is the single
    // group None.
    ASSERT_EQ(n.netUserGetGroups("\\\\PC01", "Administrator", 0x8000, groups), 0u);
    EXPECT_EQ(groups.names, (std::vector<std::string>{"None"}));

    // Without indirect membership, only groups that list the account itself are returned.
    // CORP\admin reaches Administrators only through CORP\Domain Admins, so that group appears
    // only once kLgIncludeIndirect is passed.
    ASSERT_EQ(n.netUserGetLocalGroups("\\\\PC01", "CORP\\jdoe", 0, 0x8000, groups), 0u);
    EXPECT_EQ(groups.names, (std::vector<std::string>{"Power Users"}));
    ASSERT_EQ(n.netUserGetLocalGroups("\\\\PC01", "CORP\\admin", 0, 0x8000, groups), 0u);
    EXPECT_TRUE(groups.names.empty());
    ASSERT_EQ(n.netUserGetLocalGroups("\\\\PC01", "CORP\\admin", kLgIncludeIndirect, 0x8000, groups), 0u);
    EXPECT_EQ(groups.names, (std::vector<std::string>{"Administrators"}));

    TimeOfDayInfo tod;
    // Worked through: 22:13:20 plus the 3600-second skew gives 23:13 on the same day, and the
    // 120-minute offset comes back with its sign flipped as -120.
    ASSERT_EQ(n.netRemoteTOD("\\\\PC01", tod), 0u);
    EXPECT_EQ(tod.year, 2023u);
    EXPECT_EQ(tod.month, 11u);
    EXPECT_EQ(tod.day, 14u);
    EXPECT_EQ(tod.hours, 23u);  // skewed by an hour
    EXPECT_EQ(tod.mins, 13u);
    EXPECT_EQ(tod.timezone, -120);
    // A null utcOffsetMinutes is answered with a timezone of -1.
    ASSERT_EQ(n.netRemoteTOD("\\\\PC02", tod), 0u);
    EXPECT_EQ(tod.timezone, -1);

    std::vector<WkstaTransportInfo> transports;
    ASSERT_EQ(n.netWkstaTransportEnum("\\\\PC01", transports), 0u);
    ASSERT_EQ(transports.size(), 2u);
    // Only the second transport is checked: its quality of service and the length of its address
    // string.
    EXPECT_EQ(transports[1].qualityOfService, 0xFFFFu);
    EXPECT_EQ(transports[1].transportAddress.size(), 12u);
}

TEST(LabNetApi, GroupBatchesRepeatFromTheStartLikeTheRealCall) {
    LabFixture lab;
    // A groupBatch of 1 makes DC01 return at most one group name per call.
    lab.computer("DC01").json()["groupBatch"] = 1;
    // The second account gets Helpdesk. A totalEntries of 2 then shows that one more group waits
    // beyond the single-name batch.
    lab.labJson()["domains"][0]["accounts"][1]["groups"] = {"Helpdesk"};
    auto& n = lab.platform().netapi;
    NameBatch first, second;
    EXPECT_EQ(n.netUserGetGroups("\\\\DC01", "jdoe", 0x8000, first), kErrorMoreData);
    EXPECT_EQ(first.names, (std::vector<std::string>{"Helpdesk"}));
    EXPECT_EQ(first.totalEntries, 2u);
    // A second call starts again from the first group instead of going on from where the first
    // call stopped, so repeated calls never page through the list.
    EXPECT_EQ(n.netUserGetGroups("\\\\DC01", "jdoe", 0x8000, second), kErrorMoreData);
    EXPECT_EQ(second.names, first.names);
}

TEST(LabSecurity, LookupsByNameAndSidAcrossComputerBuiltinAndDomain) {
    LabFixture lab;
    // kiosk is a local account of PC01 with RID 1003, so its SID is the computer's SID with -1003
    // appended.
    lab.computer("PC01").json()["localAccounts"] = {{{"name", "kiosk"}, {"rid", 1003}}};
    const std::string pc = lab.computer("PC01").json()["sid"];
    auto& s = lab.platform().security;
    struct Case {
        const char* account;
        std::string sid;
        std::string domain;
        SidNameUse use;
    };
    // Bare names are tried on the computer first, so Administrator gives PC01's RID 500 while
    // CORP\Administrator gives the domain's. The DNS domain name and any letter case also reach
    // CORP accounts.
    const Case cases[] = {
        {"kiosk", pc + "-1003", "PC01", SidNameUse::User},
        {"PC01\\Administrator", pc + "-500", "PC01", SidNameUse::User},
        {"Administrator", pc + "-500", "PC01", SidNameUse::User},
        {"CORP\\Administrator", std::string(LabFixture::kDomainSid) + "-500", "CORP", SidNameUse::User},
        {"jdoe", LabFixture::corpSid(1106), "CORP", SidNameUse::User},
        {"corp.example\\JDOE", LabFixture::corpSid(1106), "CORP", SidNameUse::User},
        {"Domain Admins", LabFixture::corpSid(512), "CORP", SidNameUse::Group},
        {"Administrators", "S-1-5-32-544", "BUILTIN", SidNameUse::Alias},
        {"SYSTEM", "S-1-5-18", "NT AUTHORITY", SidNameUse::WellKnownGroup},
        {"CORP", LabFixture::kDomainSid, "CORP", SidNameUse::Domain},
    };
    for (const auto& c : cases) {
        AccountLookup r;
        ASSERT_EQ(s.lookupAccountName("\\\\PC01", c.account, r), 0u) << c.account;
        EXPECT_EQ(r.sid.toString(), c.sid) << c.account;
        EXPECT_EQ(r.referencedDomain, c.domain) << c.account;
        EXPECT_EQ(r.use, c.use) << c.account;
        AccountLookup back;
        // Every SID found is looked up again, and the kind of account must survive the round trip.
        ASSERT_EQ(s.lookupAccountSid("\\\\PC01", r.sid, back), 0u) << c.account;
        EXPECT_EQ(back.use, c.use);
    }
    AccountLookup r;
    EXPECT_EQ(s.lookupAccountName("\\\\PC01", "CORP\\nobody", r), kErrorNoneMapped);
    // A well-formed SID from a domain the lab does not know maps to nothing, as does an unknown
    // account in a known domain.
    EXPECT_EQ(s.lookupAccountSid("\\\\PC01", *Sid::parse("S-1-5-21-9-9-9-9"), r), kErrorNoneMapped);
    EXPECT_EQ(s.lookupAccountName("GHOST", "jdoe", r), kRpcServerUnavailable);
}

TEST(LabWNet, AlternateCredentialsOpenAComputerAndCancelClosesIt) {
    LabFixture lab;
    auto& kiosk = lab.computer("KIOSK");
    // KIOSK's Administrators group lists only its own Administrator, so the operator's default
    // credentials are refused until alternate ones are given.
    kiosk.json()["localGroups"] = {{"Administrators", {"KIOSK\\Administrator"}}};
    kiosk.json()["credentials"] = {{{"user", "KIOSK\\Administrator"}, {"password", "s3cret"}}};
    auto& p = lab.platform();
    HKey root = 0;
    EXPECT_EQ(p.registry.connectRegistry("\\\\KIOSK", kHkeyLocalMachine, root), kErrorAccessDenied);
    NetResource res;
    res.remoteName = "\\\\KIOSK";
    // wnetAddConnection2 takes the password before the user name. A wrong password fails and a
    // missing one fails, while the right one succeeds even with a bare, lowercase user name.
    EXPECT_EQ(p.wnet.wnetAddConnection2(res, std::string("wrong"), std::string("KIOSK\\Administrator"), 0),
              kErrorLogonFailure);
    EXPECT_EQ(p.wnet.wnetAddConnection2(res, std::nullopt, std::string("Administrator"), 0),
              kErrorLogonFailure);
    ASSERT_EQ(p.wnet.wnetAddConnection2(res, std::string("s3cret"), std::string("administrator"), 0), 0u);
    // Connecting again with default credentials while the alternate-credential connection stands
    // is a credential conflict.
    EXPECT_EQ(p.wnet.wnetAddConnection2(res, std::nullopt, std::nullopt, 0), kErrorSessionCredentialConflict);
    // While that connection stands, the registry and the C$ share open under its credentials.
    EXPECT_EQ(p.registry.connectRegistry("\\\\KIOSK", kHkeyLocalMachine, root), 0u);
    std::uint32_t attributes = 0;
    EXPECT_EQ(p.files.getFileAttributes("\\\\KIOSK\\C$\\WINDOWS", attributes), 0u);
    EXPECT_EQ(p.wnet.wnetCancelConnection2("\\\\KIOSK", 0, true), 0u);
    // The second cancel shows the connection is gone, and the C$ share is refused once more.
    EXPECT_EQ(p.wnet.wnetCancelConnection2("\\\\KIOSK", 0, true), kErrorNotConnected);
    EXPECT_EQ(p.files.getFileAttributes("\\\\KIOSK\\C$\\WINDOWS", attributes), kErrorAccessDenied);
    res.remoteName = "\\\\GHOST";
    EXPECT_EQ(p.wnet.wnetAddConnection2(res, std::nullopt, std::nullopt, 0), kErrorBadNetpath);
    std::string provider;
    EXPECT_EQ(p.wnet.wnetGetProviderName(kWnncNetLanman, provider), 0u);
    EXPECT_EQ(provider, "Microsoft Windows Network");
}

TEST(LabWNet, BrowseListEnumeratesInBatchesWithContainerErrors) {
    LabFixture lab;
    // A browseBatch of 2 caps each enumeration call at two entries. The openError values come back
    // as the test expects below: 1222 as kErrorNoNetwork, and 1208 as kErrorExtendedError with its
    // text.
    lab.labJson()["browseBatch"] = 2;
    lab.labJson()["browse"] = {
        {{"provider", "Microsoft Windows Network"},
         {"domains",
          {{{"name", "CORP"}, {"machines", {"PC01", "PC02", "PC03"}}},
           {{"name", "BROKEN"}, {"openError", 1208}, {"extendedError", "The browser service is down"}}}}},
        {{"provider", "Web Client Network"}, {"openError", 1222}}};
    auto& w = lab.platform().wnet;
    EnumHandle h = 0;
    ASSERT_EQ(w.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, nullptr, h), 0u);
    std::vector<NetResource> entries;
    // A count of 1000 asks for as many entries as fit, and the call overwrites it with the number
    // returned.
    std::uint32_t count = 1000;
    ASSERT_EQ(w.wnetEnumResource(h, count, 32000, entries), 0u);
    ASSERT_EQ(count, 2u);
    const NetResource provider = entries[0], web = entries[1];
    count = 1000;
    // The two providers were all there was, so the next call reports no more items.
    EXPECT_EQ(w.wnetEnumResource(h, count, 32000, entries), kErrorNoMoreItems);
    EXPECT_EQ(w.wnetCloseEnum(h), 0u);

    EXPECT_EQ(w.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &web, h),
              kErrorNoNetwork);
    ASSERT_EQ(w.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &provider, h),
              0u);
    count = 1000;
    ASSERT_EQ(w.wnetEnumResource(h, count, 32000, entries), 0u);
    ASSERT_EQ(entries.size(), 2u);
    const NetResource corp = entries[0], broken = entries[1];
    EXPECT_EQ(corp.displayType, kResourceDisplayTypeDomain);

    // Opening BROKEN fails with an extended error, and its text and provider name are then read
    // back through wnetGetLastError.
    EXPECT_EQ(w.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &broken, h),
              kErrorExtendedError);
    std::uint32_t code = 0;
    std::string text, providerName;
    w.wnetGetLastError(code, text, providerName);
    EXPECT_EQ(text, "The browser service is down");
    EXPECT_EQ(providerName, "Microsoft Windows Network");

    ASSERT_EQ(w.wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &corp, h), 0u);
    std::vector<std::string> machines;
    // Batches of two give PC01 and PC02, then PC03, then a non-zero status. That last call must
    // leave entries empty, or its names would be added a second time.
    for (Status s = 0; s == 0;) {
        count = 1000;
        s = w.wnetEnumResource(h, count, 32000, entries);
        for (const auto& e : entries) machines.push_back(e.remoteName);
    }
    EXPECT_EQ(machines, (std::vector<std::string>{"\\\\PC01", "\\\\PC02", "\\\\PC03"}));
}

TEST(LabIcmp, EchoAnswersStatusesAndRoundTrip) {
    LabFixture lab;
    // Each computer gets its own echo behaviour: an instant reply, no answer, a fixed status, and
    // a round trip longer than the timeout used below.
    lab.computer("PC01").json()["icmp"] = {{"rttMs", 0}};
    lab.computer("PC02").json()["icmp"] = {{"answers", false}};
    lab.computer("PC03").json()["icmp"] = {{"status", 11003}};
    lab.computer("PC04").json()["icmp"] = {{"rttMs", 5000}};
    auto& p = lab.platform();
    IcmpHandle h = 0;
    ASSERT_EQ(p.icmp.icmpCreateFile(h), 0u);
    const std::vector<std::uint8_t> payload(32, 'X');
    struct Case {
        const char* machine;
        std::uint32_t replies;
        std::uint32_t status;
    };
    for (const Case& c : {Case{"PC01", 1, kIpSuccess}, Case{"PC02", 0, kIpReqTimedOut},
                          Case{"PC03", 0, kIpDestHostUnreachable}, Case{"PC04", 0, kIpReqTimedOut}}) {
        std::vector<std::string> addresses;
        ASSERT_EQ(p.resolver.getHostByName(c.machine, addresses), 0u);
        EchoReply reply;
        // icmpSendEcho returns the number of replies, so only PC01 gives 1. PC04 times out because
        // its 5000 ms round trip exceeds the 3000 ms timeout.
        EXPECT_EQ(p.icmp.icmpSendEcho(h, addresses[0], payload, 3000, reply), c.replies) << c.machine;
        EXPECT_EQ(reply.status, c.status) << c.machine;
        if (c.replies) {
            EXPECT_EQ(reply.data, payload);
        }
    }
    EchoReply reply;
    // An address held by no computer times out, like a silent host.
    EXPECT_EQ(p.icmp.icmpSendEcho(h, "10.9.9.9", payload, 3000, reply), 0u);
    EXPECT_EQ(reply.status, kIpReqTimedOut);
    EXPECT_EQ(p.icmp.icmpCloseHandle(h), 0u);
}

TEST(LabResolver, ForwardAndReverseLookups) {
    LabFixture lab;
    lab.computer("PC01");
    // An explicit reverse record for PC01's address sets the name that the address lookup returns.
    lab.labJson()["dns"]["reverse"]["10.0.0.12"] = "pc01.corp.example";
    auto& r = lab.platform().resolver;
    std::vector<std::string> a;
    // Short and fully qualified names match in any letter case, and a dotted address needs no
    // entry at all.
    EXPECT_EQ(r.getHostByName("pc01", a), 0u);
    EXPECT_EQ(a, (std::vector<std::string>{"10.0.0.12"}));
    EXPECT_EQ(r.getHostByName("PC01.corp.example", a), 0u);
    EXPECT_EQ(r.getHostByName("10.1.2.3", a), 0u);
    EXPECT_EQ(r.getHostByName("nowhere", a), kWsaHostNotFound);
    std::string name;
    EXPECT_EQ(r.getHostByAddr("10.0.0.12", name), 0u);
    EXPECT_EQ(name, "pc01.corp.example");
    // Without a reverse record, an address answers with the name of the computer that holds it,
    // here the operator's ADMIN01.
    EXPECT_EQ(r.getHostByAddr("10.0.0.10", name), 0u);
    EXPECT_EQ(name, "ADMIN01");
    EXPECT_EQ(r.getHostByAddr("10.9.9.9", name), kWsaNoData);
}

TEST(LabWmi, FirstObjectOfAQueryAndTheFaults) {
    LabFixture lab;
    lab.computer("PC01").json()["wmi"] = {
        {"Win32_BIOS",
         {{{"PrimaryBIOS", false}, {"SerialNumber", "SECOND"}},
          {{"PrimaryBIOS", true}, {"SerialNumber", "SN-1"}}}},
        {"Win32_NetworkAdapter", {{{"AdapterType", "Ethernet 802.3"}, {"MACAddress", "00:0C:29:00:00:01"}}}},
        {"Win32_ComputerSystem", {{"TotalPhysicalMemory", 536870912}}}};
    // wmiMissing hides Win32_ComputerSystem from queries even though data for it is set above, and
    // PC02's WMI as a whole is unavailable.
    lab.computer("PC01").faults()["wmiMissing"] = {"Win32_ComputerSystem"};
    lab.computer("PC02").faults()["wmi"] = "unavailable";
    auto& w = lab.platform().wmi;
    const std::string ns = "root\\cimv2";
    // The WHERE clause picks the object with PrimaryBIOS true even though it is listed second, and
    // property names are found in any letter case.
    auto r = w.queryFirst("PC01", ns, "Select * from Win32_BIOS where PrimaryBIOS = true", {});
    ASSERT_EQ(r.connectStatus, 0u);
    ASSERT_TRUE(r.first);
    EXPECT_EQ(std::get<std::string>(*r.first->find("serialnumber")), "SN-1");
    // Uppercase keywords, a quoted string value and a trailing space are all accepted.
    r = w.queryFirst("PC01", ns, "SELECT * FROM Win32_NetworkAdapter WHERE AdapterType = 'Ethernet 802.3' ",
                     {});
    ASSERT_TRUE(r.first);
    EXPECT_EQ(std::get<std::string>(*r.first->find("MACAddress")), "00:0C:29:00:00:01");
    EXPECT_FALSE(w.queryFirst("PC01", ns, "Select * from Win32_ComputerSystem", {}).first);
    EXPECT_FALSE(w.queryFirst("PC01", ns, "Select * from Win32_DesktopMonitor", {}).first);
    // A query that is not a SELECT fails at the query step with kWbemInvalidQuery, not at
    // connection.
    EXPECT_EQ(w.queryFirst("PC01", ns, "delete everything", {}).queryStatus, kWbemInvalidQuery);
    r = w.queryFirst("PC02", ns, "Select * from Win32_BIOS", {});
    EXPECT_EQ(r.connectStatus, kHresultRpcServerUnavailable);
    EXPECT_EQ(r.connectError, "The RPC server is unavailable.");
    // Connecting as CORP\jdoe with a password is refused at connection.
    EXPECT_EQ(w.queryFirst("PC01", ns, "Select * from Win32_BIOS", {"CORP\\jdoe", std::string("x"), 128})
                  .connectStatus,
              kHresultAccessDenied);
}

TEST(LabLocal, OperatorComputerIsTheLocalComputer) {
    LabFixture lab;
    // ADMIN01 is the operator's computer, so the local calls answer for it and for the user logged
    // on there.
    lab.computer("ADMIN01").loggedOn("CORP\\admin", LabFixture::corpSid(1105));
    auto& l = lab.platform().local;
    std::string name;
    EXPECT_EQ(l.getComputerName(name), 0u);
    EXPECT_EQ(name, "ADMIN01");
    EXPECT_EQ(l.getUserName(name), 0u);
    // The user name comes back without its CORP prefix.
    EXPECT_EQ(name, "admin");
    const OsVersionInfo v = l.getVersionEx();
    EXPECT_EQ(v.majorVersion, 5u);
    EXPECT_EQ(v.minorVersion, 1u);
    EXPECT_EQ(v.buildNumber, 2600u);
    // Known variables expand from the operator's computer and user, while an unknown one is left
    // in place with its percent signs.
    EXPECT_EQ(l.expandEnvironmentStrings("%SystemRoot%\\x;%USERPROFILE%;%NOPE%"),
              "C:\\WINDOWS\\x;C:\\Documents and Settings\\admin;%NOPE%");
    // Both bounds are inclusive, so equal bounds can only give that value. The loop then checks
    // that fifty draws stay inside the range.
    EXPECT_EQ(l.randomBetween(5, 5), 5u);
    for (int i = 0; i < 50; ++i) {
        const auto r = l.randomBetween(2000, 9999);
        EXPECT_GE(r, 2000u);
        EXPECT_LE(r, 9999u);
    }
}
