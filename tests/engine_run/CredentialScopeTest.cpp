// Which computers an alternate credential goes to: the rule alone, and a worker over a lab
// whose browse list shows a computer in another workgroup than the one it was queued under.

#include <gtest/gtest.h>

#include "RunLab.h"
#include "engine/CredentialScope.h"
#include "engine/ShortCutThread.h"
#include "zyn/Registry.h"

using namespace qs::engine;

namespace {

// The credential's domain is CORP in every case, and each case changes one fact about computer
// PC1. A domain the operator queued stands unless the browse list shows the computer only under
// other names. A domain taken from the browse list never stands on its own. In both cases a DNS
// name under CORP restores the offer. The last case shows the queued domain is checked before DNS
// can vouch: LAB loses even with a DNS name under corp.
TEST(CredentialScope, TheRuleInItsOrder) {
    struct Case {
        // `queued` is the domain the computer was queued under, `announced` the names the browse
        // list shows it in, `dns` its DNS name (empty for none), and `reasonPart` words every
        // refusal in that case must contain.
        const char* what;
        const char* queued;
        DomainSource source;
        std::set<std::string> announced;
        const char* dns;
        bool offer;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"queued by the operator, not listed", "CORP", DomainSource::Operator, {}, "", true, ""},
        {"queued by the operator, listed there", "corp", DomainSource::Operator, {"CORP"}, "", true, ""},
        {"listed there among others", "CORP", DomainSource::Operator, {"LAB", "CORP"}, "", true, ""},
        {"listed only elsewhere",
         "CORP",
         DomainSource::Operator,
         {"EVIL"},
         "",
         false,
         "is listed under EVIL in the browse list, not CORP"},
        {"listed elsewhere, DNS says CORP",
         "CORP",
         DomainSource::Operator,
         {"EVIL"},
         "pc1.corp.example.com",
         true,
         ""},
        {"listed elsewhere, DNS says another domain",
         "CORP",
         DomainSource::Operator,
         {"EVIL"},
         "pc1.evil.example.com",
         false,
         "not CORP"},
        {"domain from the browse list alone",
         "CORP",
         DomainSource::BrowseList,
         {"CORP"},
         "",
         false,
         "by the browse list alone"},
        {"browse list, and DNS agrees",
         "CORP",
         DomainSource::BrowseList,
         {"CORP"},
         "PC1.CORP.LOCAL.",
         true,
         ""},
        {"queued under another domain",
         "LAB",
         DomainSource::Operator,
         {},
         "pc1.corp.example.com",
         false,
         "is queued under LAB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The aggregate's order is the computer name, the queued domain, its source, the
        // browse-list names, then the DNS name.
        CredentialScopeFacts facts{"PC1", c.queued, c.source, c.announced, c.dns};
        // The credential's domain is always CORP, so a computer queued under LAB is compared
        // against a credential of another domain.
        const auto decision = ScopeAlternateCredential("CORP", facts);
        EXPECT_EQ(decision.offer, c.offer);
        // An offer must carry no reason at all. A refusal must hold its case's own words and also
        // the common ending that names the withheld CORP credential.
        if (c.offer) {
            EXPECT_TRUE(decision.reason.empty());
        } else {
            EXPECT_NE(decision.reason.find(c.reasonPart), std::string::npos) << decision.reason;
            EXPECT_NE(decision.reason.find("the CORP credential is not offered to it"), std::string::npos);
        }
    }
}

// Matching ignores case and one trailing dot. A one-label domain must be the label right above the
// host, so corp matches pc1.corp.example.com but not pc1.example.corp.com. A dotted domain must be
// a whole-label suffix at any depth, so evilcorp does not match corp.example.com. Empty inputs,
// empty labels and a name equal to the domain never match.
TEST(CredentialScope, DnsNamesUnderADomainsSuffix) {
    struct Case {
        const char* name;
        const char* domain;
        bool under;
    };
    const Case cases[] = {
        {"pc1.corp.example.com", "CORP", true},
        {"pc1.corp", "corp", true},
        {"pc1.corp.example.com.", "CORP", true},
        {"pc1.example.corp.com", "CORP", false},  // the domain's label must be the host's parent
        {"corp.example.com", "CORP", false},      // the domain's own name is no computer in it
        {"pc1", "CORP", false},
        {"pc1.corp.example.com", "corp.example.com", true},
        {"pc1.sub.corp.example.com", "CORP.EXAMPLE.COM", true},
        {"pc1.evilcorp.example.com", "corp.example.com", false},
        {"corp.example.com", "corp.example.com", false},
        {"pc1..corp.example.com", "corp.example.com", false},
        {"", "CORP", false},
        {"pc1.corp.example.com", "", false},
    };
    // The message names both inputs, since this loop has no trace of its own.
    for (const auto& c : cases)
        EXPECT_EQ(DnsNameUnderDomain(c.name, c.domain), c.under) << c.name << " / " << c.domain;
}

// Every job here is WG-KIOSK. The browse list puts it in WORKGROUP alone, while DNS resolves it
// both by its short name and by a name under corp.example, and the reverse lookup of its address
// gives the corp.example name.
class CredentialScopeRunTest : public ::testing::Test {
protected:
    CredentialScopeRunTest() {
        // The browse and dns keys are assigned after buildRunLab, so these values replace whatever
        // it put under those keys.
        qs::test::buildRunLab(lab);
        lab.labJson()["browse"] = nlohmann::json::parse(R"([{"provider": "Microsoft Windows Network",
            "domains": [{"name": "WORKGROUP", "machines": ["WG-KIOSK"]}]}])");
        // The network's DNS knows the kiosk as a computer of the CORP domain.
        lab.labJson()["dns"] = nlohmann::json::parse(R"({
            "forward": {"WG-KIOSK": "10.1.0.50", "wg-kiosk.corp.example": "10.1.0.50"},
            "reverse": {"10.1.0.50": "wg-kiosk.corp.example"}})");
        // Built only once the lab JSON is edited, and kept for the fixture's life.
        cued = std::make_unique<qs::test::CuedPlatform>(lab.platform());
    }
    // WG-KIOSK as the lab's browse list shows it: in WORKGROUP.
    WorkerJob kioskJob(const std::string& domain, DomainSource source) {
        // The credential names a local account of the kiosk itself. A new AnnouncedDomains is made
        // for each job, so no two jobs share one.
        WorkerJob j;
        j.machine = "WG-KIOSK";
        j.domain = domain;
        j.action = RunAction::FetchVariables;
        j.actionCaption = "Fetching Variables";
        j.startDelay = false;
        j.credential = WorkerCredential("WG-KIOSK\\Administrator", "kiosk-pass");
        j.domainSource = source;
        j.announcedDomains = std::make_shared<AnnouncedDomains>();
        return j;
    }
    qs::test::RecordingReports run(const WorkerJob& j) {
        qs::test::RecordingReports reports;
        // The pipeline runs to its end before the recorded reports are returned.
        MachinePipeline(j, reports).run();
        return reports;
    }
    qs::test::LabFixture lab;
    std::unique_ptr<qs::test::CuedPlatform> cued;
};

// Queued by the operator under OFFICE: the browse list shows WORKGROUP and the DNS name lies under
// corp.example, so nothing vouches for OFFICE. The refusal must be the first results row, the
// credential setup text must never appear live, and no variable lines come back.
TEST_F(CredentialScopeRunTest, ACredentialIsWithheldFromAComputerListedInAnotherDomain) {
    const auto r = run(kioskJob("OFFICE", DomainSource::Operator));
    const auto rows = r.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().first, kCredentialWithheld);
    EXPECT_NE(rows.front().second.find("WG-KIOSK is listed under WORKGROUP in the browse list, not OFFICE"),
              std::string::npos)
        << rows.front().second;
    bool withheldLine = false;
    for (const auto& [text, image] : r.liveTexts()) {
        EXPECT_NE(text, "Initialize Alternate Credential");
        // rfind from position 0 is a prefix test. The last withheld line seen decides whether its
        // image is the failed one.
        if (text.rfind(std::string(kCredentialWithheld) + ": ", 0) == 0) withheldLine = image == kImageFailed;
    }
    EXPECT_TRUE(withheldLine);
    // Without the credential the operator's own rights do not open the kiosk.
    EXPECT_TRUE(r.of("variable").empty());
}

// The browse list still says WORKGROUP, but wg-kiosk.corp.example lies under CORP, so the
// credential is offered and all 44 variable lines arrive.
TEST_F(CredentialScopeRunTest, ADnsNameInTheDomainVouchesWhereTheBrowseListDisagrees) {
    const auto r = run(kioskJob("CORP", DomainSource::Operator));
    for (const auto& row : r.rows()) EXPECT_NE(row.first, kCredentialWithheld) << row.second;
    EXPECT_EQ(r.of("variable").size(), 44u);
}

// WORKGROUP matches the browse list here, yet a domain whose only source is that list is refused.
TEST_F(CredentialScopeRunTest, TheDomainTheBrowseListChoseDoesNotBringItsCredential) {
    const auto r = run(kioskJob("WORKGROUP", DomainSource::BrowseList));
    ASSERT_FALSE(r.rows().empty());
    EXPECT_EQ(r.rows().front().first, kCredentialWithheld);
    EXPECT_NE(r.rows().front().second.find("by the browse list alone"), std::string::npos);
}

// Lower-case workgroup still matches the listed WORKGROUP, and a domain the operator chose needs
// nothing more.
TEST_F(CredentialScopeRunTest, TheOperatorsDomainWhereTheBrowseListAgreesBringsIt) {
    const auto r = run(kioskJob("workgroup", DomainSource::Operator));
    for (const auto& row : r.rows()) EXPECT_NE(row.first, kCredentialWithheld);
    EXPECT_EQ(r.of("variable").size(), 44u);
}

}  // namespace
