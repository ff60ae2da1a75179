/*
 * Exercises the table build and dump commands in process. build turns a JSON schema of fields and
 * rows into a binary table file, or a CSV table file with --csv. dump prints a table file back as
 * text or JSON. The tests check that build reproduces a known file byte for byte and that both
 * formats survive dump and rebuild. They also check that broken files, schemas, command lines and
 * an unwritable forced log are each refused with exit 2 and one line naming the problem. Two tests
 * call ChooseDataDirectory and IsInstalledProgramFolder directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/DataDirectory.h"
#include "support/CliInProcess.h"
#include "support/FileCopyTable.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using qs::test::kFileCopyExample;
using qs::test::runCliInProcess;

namespace {

class TableCommandTest : public qs::test::FolderTest {
protected:
    TableCommandTest() : FolderTest("qs-cli-table") {}
    qs::test::CliResult cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", path("data")});
        return runCliInProcess(args);
    }
    // Shared check for every refusal: exit code 2, nothing on stdout, and a stderr of exactly one
    // line that contains the given text.
    static void expectBadInput(const qs::test::CliResult& r, const std::string& mention) {
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
        EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
    }
};

}  // namespace

TEST_F(TableCommandTest, BuildReproducesTheFileCopyDefinitionsFile) {
    // Only the first field has a label, and the built file must still equal kFileCopyExample byte
    // for byte.
    const std::string schema = write("fc.json", R"({"fields":[
        {"name":"ShortCutName","type":"String","size":200,"label":"ShortCutName"},
        {"name":"SourceLinkFileName","type":"String","size":200},
        {"name":"ShellSpecialFolder","type":"String","size":100}],
      "rows":[{"ShortCutName":"Tools","SourceLinkFileName":"C:\\Links\\Tools.lnk","ShellSpecialFolder":"rsfDeskTop"}]})");
    const auto r = cli({"table", "build", schema, path("ShortCut_FileCopy.dat"), "--csv"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("ShortCut_FileCopy.dat"), kFileCopyExample);

    const auto dump = cli({"table", "dump", path("ShortCut_FileCopy.dat")});
    EXPECT_EQ(dump.exitCode, 0);
    // The text form of dump prints each field as 'name = value'.
    EXPECT_NE(dump.out.find("SourceLinkFileName = C:\\Links\\Tools.lnk"), std::string::npos) << dump.out;
}

TEST_F(TableCommandTest, BinaryAndCsvFilesDumpBackToTheSameJson) {
    // ordered_json keeps key order and compares objects in that order. Equality with the dump
    // therefore also checks that fields and row keys come back in schema order. The second row
    // mixes nulls with an empty string, so each format must keep null apart from empty.
    const nlohmann::ordered_json schema = nlohmann::ordered_json::parse(R"({"fields":[
        {"name":"MachineName","type":"String","size":100,"label":"Machine"},
        {"name":"Port","type":"Integer","size":0,"label":"Port"},
        {"name":"Online","type":"Boolean","size":0,"label":"Online"},
        {"name":"Seen","type":"DateTime","size":0,"label":"Seen"},
        {"name":"Load","type":"Float","size":0,"label":"Load"},
        {"name":"Notes","type":"Memo","size":0,"label":"Notes"}],
      "rows":[{"MachineName":"PC\u00e9","Port":445,"Online":true,"Seen":"2007-03-01T08:30:00","Load":0.25,"Notes":"a\r\nb 100%"},
              {"MachineName":"","Port":null,"Online":false,"Seen":null,"Load":-1e20,"Notes":null}]})");
    const std::string schemaFile = write("s.json", schema.dump());
    for (const bool csv : {false, true}) {
        // Binary output goes to t.nml and csv output to t.dat; only --csv chooses the format.
        const std::string out = path(csv ? "t.dat" : "t.nml");
        std::vector<std::string> args{"table", "build", schemaFile, out};
        if (csv) args.push_back("--csv");
        ASSERT_EQ(cli(args).exitCode, 0);
        const auto dump = cli({"table", "dump", out, "--json"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_EQ(nlohmann::ordered_json::parse(dump.out), schema) << dump.out;
    }
}

// Amounts go into the file as the amounts they are, and a dump built again is the same file.
TEST_F(TableCommandTest, CurrencyAndBcdAmountsSurviveDumpAndBuildUnchanged) {
    // 922337203685477.5807 has more significant digits than a double holds exactly, so it is
    // written as a JSON string. 12.345 and -0.0001 are plain numbers.
    const std::string schemaFile = write("money.json", R"({"fields":[
        {"name":"Amount","type":"Currency","size":0,"label":"Amount"},
        {"name":"Rate","type":"BCD","size":0,"label":"Rate"}],
      "rows":[{"Amount":12.345,"Rate":-0.0001},{"Amount":7,"Rate":"922337203685477.5807"}]})");
    for (const bool csv : {false, true}) {
        SCOPED_TRACE(csv ? "csv" : "binary");
        const std::string first = path(csv ? "first.dat" : "first.nml");
        const std::string second = path(csv ? "second.dat" : "second.nml");
        std::vector<std::string> args{"table", "build", schemaFile, first};
        if (csv) args.push_back("--csv");
        ASSERT_EQ(cli(args).exitCode, 0);

        const auto text = cli({"table", "dump", first});
        EXPECT_NE(text.out.find("Amount = 12.345\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Amount = 7\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Rate = -0.0001\n"), std::string::npos) << text.out;

        const auto dump = cli({"table", "dump", first, "--json"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        const auto json = nlohmann::ordered_json::parse(dump.out);
        // Currency comes back as a JSON number. The BCD value too long for a double comes back as
        // the same string it went in as.
        EXPECT_EQ(json["rows"][0]["Amount"], 12.345);
        EXPECT_EQ(json["rows"][1]["Amount"], 7);
        EXPECT_EQ(json["rows"][1]["Rate"], "922337203685477.5807");

        // The JSON dump is fed back in as a schema, and the rebuilt file must match the first one
        // byte for byte.
        args = {"table", "build", write("again.json", dump.out), second};
        if (csv) args.push_back("--csv");
        ASSERT_EQ(cli(args).exitCode, 0);
        EXPECT_EQ(read(csv ? "second.dat" : "second.nml"), read(csv ? "first.dat" : "first.nml"));
    }
}

TEST_F(TableCommandTest, UnreadableFilesAreBadInputWithTheLoaderError) {
    write("ok.json", R"({"fields":[{"name":"A","type":"String","size":10}],"rows":[{"A":"x"},{"A":"y"}]})");
    // This valid file supplies the bytes for the truncated case.
    ASSERT_EQ(cli({"table", "build", path("ok.json"), path("ok.nml")}).exitCode, 0);
    const std::string good = read("ok.nml");
    struct Case {
        const char* name;
        std::string content;
        std::string mention;
    };
    const Case cases[] = {
        {"truncated.nml", good.substr(0, good.size() - 5), "Unexpected end of file"},
        {"damaged.nml",
         "TPF0" + std::string("\x03\xFB\x00\x01\x06\x01"
                              "A\x06\x06"
                              "Cursor",
                              15),
         "Unknown field type (Cursor)"},
        {"hostile.nml", "TPF0\x01" + std::string(100000, '\x01'), "Invalid stream format"},
        {"bad.dat", "\"@@TABLEDEF START@@\"\r\n\"A=Nope\r\n\"", "Unknown field type (Nope) in CSV file."},
        {"header-only.dat", "\"A\",\r\n\"x\",\r\n", "Couldnt determine field count for load."},
    };
    for (const auto& c : cases) {
        const auto r = cli({"table", "dump", write(c.name, c.content)});
        SCOPED_TRACE(c.name);
        expectBadInput(r, c.mention);
        // The message must name the file as well as giving the loader's error.
        EXPECT_NE(r.err.find(c.name), std::string::npos);
    }
    // A missing file is reported as 'name: Cannot open file', with exit 2 like the unreadable
    // ones.
    expectBadInput(cli({"table", "dump", path("missing.nml")}), "missing.nml: Cannot open file");
}

TEST_F(TableCommandTest, BadSchemasAreBadInputOnOneLine) {
    struct Case {
        const char* json;
        const char* mention;
    };
    // Type names are case-sensitive ("string" is refused), while field names are compared without
    // case ("A" and "a" clash). The other cases are: invalid JSON, missing fields, an unsupported
    // type, values that do not parse or fit, a non-ISO date, an unknown row key, a quoted size and
    // a non-boolean flag.
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"rows":[]})", "fields: must be a non-empty array"},
        {R"({"fields":[{"name":"A","type":"string"}]})", "fields[0]: Unknown field type (string)"},
        {R"({"fields":[{"name":"A","type":"Cursor"}]})", "Unknown field type (Cursor)"},
        {R"({"fields":[{"name":"A","type":"Integer"},{"name":"a","type":"String"}]})",
         "duplicate field name"},
        {R"({"fields":[{"name":"A","type":"Integer"}],"rows":[{"A":"12x"}]})",
         "rows[0].A: '12x' is not a valid Integer"},
        {R"({"fields":[{"name":"A","type":"SmallInt"}],"rows":[{"A":70000}]})", "rows[0].A:"},
        {R"({"fields":[{"name":"A","type":"Date"}],"rows":[{"A":"31/12/2000"}]})",
         "not an ISO 8601 date-time"},
        {R"({"fields":[{"name":"A","type":"String"}],"rows":[{"B":"x"}]})", "rows[0]: no field named 'B'"},
        {R"({"fields":[{"name":"A","type":"String","size":"10"}]})",
         "fields[0].size: must be a whole number"},
        {R"({"fields":[{"name":"A","type":"Boolean"}],"rows":[{"A":"yes"}]})",
         "rows[0].A: 'yes' is not a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        expectBadInput(cli({"table", "build", write("s.json", c.json), path("out.nml")}), c.mention);
        // A refused schema must leave no output file behind.
        EXPECT_FALSE(fs::exists(path("out.nml")));
    }
    write("ok.json", R"({"fields":[{"name":"A","type":"String"}]})");
    // A missing output folder and a missing schema file are bad input too, and each error names
    // its path.
    expectBadInput(cli({"table", "build", path("ok.json"), path("no/such/dir/out.nml")}), "out.nml");
    expectBadInput(cli({"table", "build", path("none.json"), path("out.nml")}), "none.json");
}

TEST_F(TableCommandTest, CommandLineMistakesAreBadInputOnOneLine) {
    // A missing subcommand, a missing FILE argument and an unknown option each produce an error
    // that names the problem.
    expectBadInput(cli({"table"}), "subcommand");
    expectBadInput(cli({"table", "dump"}), "FILE");
    expectBadInput(cli({"table", "dump", path("x"), "--nope"}), "--nope");
}

TEST_F(TableCommandTest, ForceLogSwitchIsAcceptedInEveryForm) {
    write("ok.json", R"({"fields":[{"name":"A","type":"String"}]})");
    const std::string log = path("data/quillsend-cli.Log");
    // The switch is accepted with a double dash, a slash or a single dash, in any case. The log is
    // removed before each run, so every form must write the same single CRLF-ended trace line on
    // its own.
    for (const char* form : {"--forcelog", "/FORCELOG", "-ForceLog"}) {
        fs::remove(log);
        const auto r = cli({form, "table", "build", path("ok.json"), path("out.nml")});
        EXPECT_EQ(r.exitCode, 0) << form << r.err;
        EXPECT_EQ(read("data/quillsend-cli.Log"), "Trace,FORCELOG=True\r\n") << form;
    }
    fs::remove(log);
    // Without the switch, no log file is created.
    EXPECT_EQ(cli({"table", "build", path("ok.json"), path("out.nml")}).exitCode, 0);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(TableCommandTest, ALogThatCannotBeWrittenIsBadInputWhenLoggingIsForced) {
    write("ok.json", R"({"fields":[{"name":"A","type":"String"}]})");
    // A folder standing where the log file should be makes the log impossible to create.
    fs::create_directories(path("data/quillsend-cli.Log"));
    expectBadInput(cli({"--forcelog", "table", "build", path("ok.json"), path("out.nml")}),
                   "LogZyn CreateFile");
    // The forced log that cannot be created stops the command before out.nml is written. The same
    // build without the switch still succeeds.
    EXPECT_FALSE(fs::exists(path("out.nml")));
    EXPECT_EQ(cli({"table", "build", path("ok.json"), path("out.nml")}).exitCode, 0);
}

TEST(DataDirectory, ChosenInTheDocumentedOrder) {
    using qs::app::ChooseDataDirectory;
    // An explicit folder wins. Otherwise, when the third argument is true, the program's own
    // folder is used (/opt/q). Otherwise an absolute fourth argument gets /Quillsend appended, and
    // a relative one falls back to home plus .local/share/Quillsend. With neither,
    // DataDirectoryError is thrown.
    EXPECT_EQ(ChooseDataDirectory("/given", "/opt/q/quillsend", true, "/x", "/home/u"), "/given");
    EXPECT_EQ(ChooseDataDirectory("", "/opt/q/quillsend", true, "/x", "/home/u"), "/opt/q");
    EXPECT_EQ(ChooseDataDirectory("", "/usr/bin/quillsend", false, "/x/data", "/home/u"),
              "/x/data/Quillsend");
    EXPECT_EQ(ChooseDataDirectory("", "/usr/bin/quillsend", false, "relative", "/home/u"),
              "/home/u/.local/share/Quillsend");
    EXPECT_THROW(ChooseDataDirectory("", "/usr/bin/quillsend", false, "", ""), qs::app::DataDirectoryError);
}

// An installed program's folder takes no files even where it could be written (root's /usr/bin);
// a build folder and a portable copy do.
TEST_F(TableCommandTest, AnInstalledProgramsFolderIsKnownByItsSharedDataBeside) {
    using qs::app::IsInstalledProgramFolder;
    // Only usr/bin has share/quillsend beside it under its parent. opt/bin lacks that folder,
    // build is not a bin folder, and usr/share is not one either.
    fs::create_directories(path("usr/bin"));
    fs::create_directories(path("usr/share/quillsend/lab"));
    fs::create_directories(path("opt/bin"));
    fs::create_directories(path("build/share/quillsend"));
    EXPECT_TRUE(IsInstalledProgramFolder(path("usr/bin")));
    EXPECT_FALSE(IsInstalledProgramFolder(path("opt/bin"))) << "no share/quillsend beside it";
    EXPECT_FALSE(IsInstalledProgramFolder(path("build"))) << "not a bin folder";
    EXPECT_FALSE(IsInstalledProgramFolder(path("usr/share")));
}
