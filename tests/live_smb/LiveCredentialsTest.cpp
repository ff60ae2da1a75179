// The credential table hands each computer its own credential and nothing of another's.

#include <gtest/gtest.h>

#include "platform/live/LiveCredentials.h"

namespace qs::platform::live {
namespace {

// Entries set with leading backslashes or in another case are found under the bare name, and a
// trailing share path is ignored.
TEST(CredentialTable, EachServerSeesOnlyItsOwnEntryOrTheDefault) {
    CredentialTable table;
    table.set("\\\\SRV1", credentialFor("LAB\\admin", "one"));
    table.set("srv2", credentialFor("other", "two"));

    const auto a = table.lookup("srv1");  // case and backslashes do not matter
    ASSERT_TRUE(a);
    EXPECT_EQ(a->domain, "LAB");
    EXPECT_EQ(a->user, "admin");
    EXPECT_EQ(a->password.reveal(), "one");
    // "\\\\SRV2\\IPC$" matches the entry that was set as "srv2".
    const auto b = table.lookup("\\\\SRV2\\IPC$");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->password.reveal(), "two");
    // Without a default, an unknown computer gets nothing rather than a neighbour's credential.
    EXPECT_FALSE(table.lookup("SRV3")) << "a computer without an entry gets no other computer's credential";

    // lookup falls back to the default only when the computer has no entry of its own, while find
    // does not fall back to it.
    table.setDefault(credentialFor("operator", "mine"));
    ASSERT_TRUE(table.lookup("SRV3"));
    EXPECT_EQ(table.lookup("SRV3")->user, "operator");
    EXPECT_EQ(table.lookup("SRV1")->user, "admin") << "an own entry wins over the default";
    EXPECT_FALSE(table.find("SRV3"));
}

// The generation rises on set and on a forget that removes an entry.
TEST(CredentialTable, EveryChangeMovesTheGeneration) {
    CredentialTable table;
    const auto g0 = table.generation();
    table.set("SRV1", credentialFor("a", "p"));
    const auto g1 = table.generation();
    EXPECT_GT(g1, g0);
    EXPECT_TRUE(table.forget("srv1"));
    EXPECT_GT(table.generation(), g1);
    // Forgetting an entry that is already gone returns false.
    EXPECT_FALSE(table.forget("srv1"));
    EXPECT_FALSE(table.lookup("SRV1"));
}

TEST(CredentialTable, UserNamesSplitIntoDomainAndUser) {
    struct Case {
        const char* given;
        const char* domain;
        const char* user;
    };
    const Case cases[] = {
        {"LAB\\admin", "LAB", "admin"},
        {"admin@lab.example", "lab.example", "admin"},
        {"admin", "", "admin"},
        {"PC01\\Administrator", "PC01", "Administrator"},
    };
    for (const auto& c : cases) {
        const auto cred = credentialFor(c.given, "x");
        EXPECT_EQ(cred.domain, c.domain) << c.given;
        EXPECT_EQ(cred.user, c.user) << c.given;
    }
    // sameAccount ignores case and the password, but an empty domain does not match LAB.
    EXPECT_TRUE(sameAccount(credentialFor("lab\\ADMIN", "a"), credentialFor("LAB\\admin", "b")));
    EXPECT_FALSE(sameAccount(credentialFor("LAB\\admin", "a"), credentialFor("admin", "a")));
}

TEST(Secret, WipeOverwritesTheBytes) {
    std::string text = "hunter2";
    const char* data = text.data();  // short-string storage stays in place
    wipe(text);
    EXPECT_TRUE(text.empty());
    // The seven bytes of "hunter2" are read through the pointer taken before wipe; wipe must zero
    // them as well as leave the string empty.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(data[i], '\0');
}

}  // namespace
}  // namespace qs::platform::live
