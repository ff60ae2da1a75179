/*
 * Saves and loads the list view file format: "LVF", a 16-bit little-endian line count, then one
 * block per line. Each block holds a 16-bit sub-item count, a 32-bit image index, and
 * length-prefixed Windows-1252 texts for the caption and sub-items. The tests pin the exact bytes
 * and check that loading and saving again gives the same bytes. They also cover error kinds that
 * leave the list unchanged, truncated files keeping their whole lines, and counts that wrap. Texts
 * outside the code page and texts that are too long are checked too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ListViewFile.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::engine;
using namespace std::string_literals;

namespace {

class ListViewFileTest : public qs::test::FolderTest {
protected:
    ListViewFileTest() : FolderTest("qs-lvf") {}
};

const std::string kPingText = "Failed to ping machine under 3000ms";

// The line DOM / PC1 / ping text / image 1, byte by byte.
const std::string kPingLine =
    "\x02\x00"s + "\x01\x00\x00\x00"s + "\x03\x00"s + "DOM" + "\x03\x00"s + "PC1" + "\x23\x00"s + kPingText;

// This block has image 0, "WORK", "PC02", and a 28-byte (0x1C) text.
const std::string kOkLine = "\x02\x00"s + "\x00\x00\x00\x00"s + "\x04\x00"s + "WORK" + "\x04\x00"s + "PC02" +
                            "\x1C\x00"s + "Creating ShortCut - Finished";

ListViewModel twoLines() {
    ListViewModel list;
    list.addLine(ListViewLine::Of("DOM", "PC1", kPingText, 1));
    list.addLine(ListViewLine::Of("WORK", "PC02", "Creating ShortCut - Finished", 0));
    return list;
}

}  // namespace

TEST_F(ListViewFileTest, WritesTheLayoutByteForByte) {
    // This guards the hard-coded length byte 0x23 in kPingLine.
    ASSERT_EQ(kPingText.size(), 0x23u);
    ListViewModel list = twoLines();
    SaveListViewFile(list, path("r.dat"));
    EXPECT_EQ(read("r.dat"), "LVF\x02\x00"s + kPingLine + kOkLine);

    ListViewModel empty;
    SaveListViewFile(empty, path("e.dat"));
    // An empty list is just the magic and a zero count.
    EXPECT_EQ(read("e.dat"), "LVF\x00\x00"s);
}

TEST_F(ListViewFileTest, LoadsWhatItSavedAndSavesItAgainUnchanged) {
    // Any sub-item count, a negative image and every Windows-1252 byte, the unassigned ones too.
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    // Three sub-items, image -1, an empty caption, then all 255 non-zero bytes, a single zero
    // byte, and an empty text.
    const std::string secondLine = "\x03\x00"s + "\xFF\xFF\xFF\xFF"s + "\x00\x00"s + "\xFF\x00"s + allBytes +
                                   "\x01\x00"s + "\x00"s + "\x00\x00"s;
    const std::string thirdLine =
        "\x02\x00"s + "\x00\x00\x00\x00"s + "\x04\x00"s + "Caf\xE9" + "\x00\x00"s + "\x00\x00"s;
    const std::string bytes = "LVF\x03\x00"s + kPingLine + secondLine + thirdLine;
    ListViewModel list;
    const DecodedListView decoded = LoadListViewFile(list, write("in.dat", bytes));
    EXPECT_FALSE(decoded.truncated);
    ASSERT_EQ(list.lineCount(), 3u);
    EXPECT_EQ(list.lines()[0], ListViewLine::Of("DOM", "PC1", kPingText, 1));
    EXPECT_EQ(list.lines()[1].caption, "");
    EXPECT_EQ(list.lines()[1].imageIndex, -1);
    EXPECT_EQ(list.lines()[1].subItems.size(), 3u);
    EXPECT_EQ(list.lines()[2].caption, "Caf\xC3\xA9");  // held as UTF-8
    EXPECT_EQ(list.lines()[2].subItems, (std::vector<std::string>{"", ""}));

    SaveListViewFile(list, path("out.dat"));
    // Saving again gives identical bytes, so each code page byte converts back to the same byte.
    EXPECT_EQ(read("out.dat"), bytes);
}

// A missing file throws NotFound. A wrong, lowercase, short or empty magic throws NotAList. The
// list's two lines survive every failure.
TEST_F(ListViewFileTest, MissingFilesAndOtherFilesLeaveTheListAlone) {
    ListViewModel list = twoLines();
    try {
        LoadListViewFile(list, path("results.dat"));
        FAIL() << "loaded a missing file";
    } catch (const ListViewFileError& e) {
        EXPECT_EQ(e.kind(), ListViewFileError::Kind::NotFound);
        EXPECT_STREQ(e.what(), "File \"results.dat\" does not exist!");
    }
    for (const std::string& other : {"TPF0\x01\x02"s, "LV"s, ""s, "lvf\x01\x00"s}) {
        try {
            LoadListViewFile(list, write("other.dat", other));
            FAIL() << "loaded a file that is no list";
        } catch (const ListViewFileError& e) {
            EXPECT_EQ(e.kind(), ListViewFileError::Kind::NotAList);
            EXPECT_STREQ(e.what(), "\"other.dat\" is not a ListView file!");
        }
    }
    EXPECT_EQ(list.lineCount(), 2u);
    EXPECT_EQ(std::string(kListViewErrorTitle), "I/O Error");
}

// kPingLine is 2+4+2+3+2+3+2+35 = 53 bytes. A cut at 58 or later, which is 5 header bytes plus
// that block, keeps one line, and any earlier cut keeps none. Every cut reports truncated and
// still reports the announced count of 2.
TEST_F(ListViewFileTest, AShortFileStopsWithTheWholeLinesRead) {
    const std::string full = "LVF\x02\x00"s + kPingLine + kOkLine;
    ListViewModel list = twoLines();
    // Every cut inside the second line gives the first line alone; inside the first, nothing.
    for (std::size_t cut = 5; cut < full.size(); ++cut) {
        const DecodedListView d = DecodeListViewFile(std::string_view(full).substr(0, cut), "x.dat");
        EXPECT_TRUE(d.truncated) << cut;
        EXPECT_EQ(d.announcedCount, 2u);
        EXPECT_EQ(d.lines.size(), cut >= 5 + kPingLine.size() ? 1u : 0u) << cut;
    }
    const DecodedListView loaded =
        LoadListViewFile(list, write("short.dat", full.substr(0, full.size() - 3)));
    EXPECT_TRUE(loaded.truncated);
    ASSERT_EQ(list.lineCount(), 1u);
    EXPECT_EQ(list.lines()[0].computer(), "PC1");
    // A file too short for its count keeps the list.
    list = twoLines();
    // Four bytes are shorter than the five-byte header, so loading throws.
    EXPECT_THROW(LoadListViewFile(list, write("tiny.dat", "LVF\x01"s)), ListViewFileError);
    EXPECT_EQ(list.lineCount(), 2u);
}

TEST_F(ListViewFileTest, ACountBeyondTheBytesDoesNotAllocateForIt) {
    // 65,535 sub-items announced with four bytes behind them.
    const std::string bytes =
        "LVF\x01\x00"s + "\xFF\xFF"s + "\x00\x00\x00\x00"s + "\x00\x00"s + "\x00\x00\x00\x00"s;
    // Decoding ends truncated with no lines, and no line is built for the announced count.
    const DecodedListView d = DecodeListViewFile(bytes);
    EXPECT_TRUE(d.truncated);
    EXPECT_TRUE(d.lines.empty());
}

TEST_F(ListViewFileTest, ListsOfMoreThan65535LinesComeBackWhole) {
    ListViewModel list;
    // This is 65,538 lines, with images alternating between 0 and 1.
    for (int i = 0; i < 65536 + 2; ++i) list.addLine(ListViewLine::Of("D", std::to_string(i), "t", i % 2));
    SaveListViewFile(list, path("big.dat"));
    const std::string bytes = read("big.dat");
    // 65,538 modulo 65,536 is 2, and that is what the count field holds.
    EXPECT_EQ(bytes.substr(3, 2), "\x02\x00"s);  // the count wraps as the format has it

    ListViewModel loaded;
    LoadListViewFile(loaded, path("big.dat"));
    // All 65,538 lines load back, even though the stored count reads 2.
    ASSERT_EQ(loaded.lineCount(), list.lineCount());
    EXPECT_EQ(loaded.lines().back().computer(), "65537");

    // Bytes after the counted lines that are not whole blocks are ignored, as before.
    const DecodedListView d = DecodeListViewFile("LVF\x01\x00"s + kPingLine + kOkLine);
    // With a count of 1, only the first block is read, and the trailing block is not treated as
    // truncation.
    EXPECT_EQ(d.lines.size(), 1u);
    EXPECT_FALSE(d.truncated);
}

// Characters the code page lacks and texts longer than a 16-bit length allows still save to a file
// that loads without truncation.
TEST_F(ListViewFileTest, TextsOutsideTheCodePageAndOverlongTextsStillMakeAReadableFile) {
    ListViewModel list;
    list.addLine(
        ListViewLine::Of("D", "\xE2\x82\xAC \xE6\x97\xA5", std::string(70000, 'x'), 0));  // euro, CJK
    SaveListViewFile(list, path("odd.dat"));
    ListViewModel loaded;
    const DecodedListView d = LoadListViewFile(loaded, path("odd.dat"));
    EXPECT_FALSE(d.truncated);
    ASSERT_EQ(loaded.lineCount(), 1u);
    // The euro sign exists in Windows-1252 and survives, while the CJK character becomes "?".
    EXPECT_EQ(loaded.lines()[0].computer(), "\xE2\x82\xAC ?");
    // The 70,000-character text is cut to 65,535, the largest length a 16-bit field can hold.
    EXPECT_EQ(loaded.lines()[0].text().size(), 65535u);
}
