// The collection options the user keeps between runs: stored as the unnamed value of
// Software\Quillsend\Quillsend\Options in decimal text, read back into the options record.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/UserRegistry.h"
#include "discovery/CollectionOptions.h"
#include "platform/Platform.h"
#include "platform/live/LiveNetwork.h"
#include "support/TestDirectory.h"

namespace qs::discovery {
namespace {

using platform::HKey;
using platform::RegValue;

// Each test gets a fresh user registry kept in a file inside its own folder. The store is built in
// SetUp only after the base SetUp has run. It is destroyed in TearDown before the base TearDown
// runs, so it never outlives the folder it writes to.
class CollectionOptionsStore : public test::FolderTest {
protected:
    CollectionOptionsStore() : FolderTest("options-store") {}
    void SetUp() override {
        FolderTest::SetUp();
        userStore.emplace(dir_ / "UserRegistry.reg");
    }
    void TearDown() override {
        userStore.reset();
        FolderTest::TearDown();
    }
    // The store is held in an optional so that building it can wait until SetUp, when the folder
    // exists.
    std::optional<app::UserRegistry> userStore;

    // Writes raw text as the unnamed string value of the options key without going through
    // StoreOptions, so the loader can be fed text that StoreOptions would never write. A failed
    // ASSERT here leaves only this helper, not the test.
    void storeText(const std::string& text) {
        HKey key = 0;
        ASSERT_EQ(userStore->createKey(platform::kHkeyCurrentUser, "Software\\Quillsend\\Quillsend\\Options",
                                       platform::kKeyAllAccess, nullptr, key),
                  0u);
        ASSERT_EQ(userStore->setValue(key, "", RegValue{platform::kRegSz, {text.begin(), text.end()}}), 0u);
        userStore->closeKey(key);
    }
    // Reads back exactly what is stored and returns a marker when the key or the value is missing.
    // Trailing NUL bytes are stripped because a string value may keep its terminator.
    std::string storedText() {
        HKey key = 0;
        if (userStore->openKey(platform::kHkeyCurrentUser, "Software\\Quillsend\\Quillsend\\Options",
                               platform::kKeyRead, key) != 0)
            return "<no key>";
        RegValue value;
        const auto status = userStore->queryValue(key, "", value);
        userStore->closeKey(key);
        if (status != 0) return "<no value>";
        std::string text(value.data.begin(), value.data.end());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
};

// The stored text is the decimal form of the whole options value, so the base item is always part
// of it. Loading it into a new table must give the same value, and item 1, which was never set,
// must stay unchecked.
TEST_F(CollectionOptionsStore, TheChosenValueIsStoredAsDecimalTextAndComesBackIntoTheRecord) {
    zyn::MemTable options = NewOptionsTable();
    SetOption(options, 0, true);   // Description
    SetOption(options, 17, true);  // Use WMI
    StoreOptions(*userStore, OptionsValue(options));
    EXPECT_EQ(storedText(), "262147");  // 0x40003: base, Description, Use WMI

    zyn::MemTable restored = NewOptionsTable();
    const auto stored = LoadStoredOptions(*userStore);
    ASSERT_TRUE(stored.has_value());
    ApplyOptionsValue(restored, *stored);
    EXPECT_EQ(OptionsValue(restored), OptionsValue(options));
    EXPECT_TRUE(OptionChecked(restored, 0));
    EXPECT_FALSE(OptionChecked(restored, 1));
}

TEST_F(CollectionOptionsStore, NothingStoredOrUnreadableLeavesTheBaseItemsOnly) {
    EXPECT_FALSE(LoadStoredOptions(*userStore).has_value());
    // The cases are empty text, letters, a negative number and digits followed by letters. Each
    // one must be rejected as a whole, so a partly parsed number is never used.
    for (const char* junk : {"", "abc", "-5", "12x"}) {
        storeText(junk);
        EXPECT_FALSE(LoadStoredOptions(*userStore).has_value()) << junk;
    }
}

// Applying a value keeps only bits that are options. All ones gives exactly kAllOptionsValue, and
// zero still gives the base item, so the base bit is kept whatever value is stored.
TEST(CollectionOptions, AStoredValueSetsOnlyOptionBits) {
    zyn::MemTable options = NewOptionsTable();
    // The unreachable mark and unknown high bits are no options: a stored value can never make
    // every scanned machine red.
    ApplyOptionsValue(options, 0xFFFFFFFFu);
    EXPECT_EQ(OptionsValue(options), kAllOptionsValue);
    EXPECT_EQ(OptionsValue(options) & DataContent::Unreachable, 0u);
    ApplyOptionsValue(options, 0);
    EXPECT_EQ(OptionsValue(options), bits(DataContent::Base));
}

// With no platform chosen there is no reason to give. Inside the block, where the live network's
// platform is in scope, the reason must mention WMI.
TEST(CollectionOptions, TheLiveNetworkSaysWhyWmiItemsStayEmptyAndALabDoesNot) {
    EXPECT_TRUE(WmiUnavailableReason().empty()) << "no network chosen";
    {
        platform::live::LiveNetwork live;
        platform::ScopedPlatform scope(live.platform());
        EXPECT_NE(WmiUnavailableReason().find("WMI"), std::string::npos);
    }
    // Only items read through WMI are affected by that reason, so the BIOS serial counts and the
    // description does not.
    EXPECT_TRUE(OptionUsesWmi(DataContent::BIOSSerialNumber));
    EXPECT_FALSE(OptionUsesWmi(DataContent::Description));
}

}  // namespace
}  // namespace qs::discovery
