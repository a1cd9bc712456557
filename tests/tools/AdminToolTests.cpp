// wikabay-admin as a user runs it: import, export and query of tables, configuration and aliases.

#include "common/AdminRunner.h"

#include "common/PlainSqlite.h"

#include <sys/stat.h>

#include <csignal>
#include <thread>

namespace wk::tools::test {
namespace {

using wk::testing::rawExec;
using wk::testing::rawValue;

// Unicode, quotes, commas, blank fields, a tab, a backslash and a multi-line field, written the
// way the tool writes CSV (quoted only where needed), so that an export must give it back as is.
const std::string kWords = "Tagalo,English,Notes\n"
                           "niña,girl,\n"
                           "Señor,\"Mr., sir\",\"Formal; \"\"po\"\" is commoner\"\n"
                           "ála,\"oh, well\",\n"
                           "café,coffee,\"Two lines:\nfirst\nsecond\"\n"
                           ",,\n"
                           "tab\there,back\\slash,\n";

class AdminTool : public AdminToolTest {
protected:
    void SetUp() override {
        AdminToolTest::SetUp();
        aliasOverTables("Test");
        writeBytes(dir() / "words.csv", kWords);
    }

    std::string exported(const std::string& table = "Words") const {
        return ok({"export", "--alias", "Test", table}).out;
    }

    /// The file of `table`, to be changed or read by SQLite itself as another program would.
    fs::path tableFile(const std::string& table) const {
        return dir() / "tables" / (table + ".db");
    }
};

TEST_F(AdminTool, ImportThenExportGivesTheSameBytes) {
    const RunResult imported = ok({"import", "--alias", "Test", "Words", "words.csv"});
    EXPECT_TRUE(contains(imported.err, "6 records imported")) << imported;
    EXPECT_EQ(exported(), kWords);

    // A one-field table whose record is blank: an empty line would be lost on the next import.
    const std::string single = "Only\na\n\"\"\nb\n";
    writeBytes(dir() / "single.csv", single);
    ok({"import", "--alias", "Test", "Single", "single.csv"});
    writeBytes(dir() / "again.csv", exported("Single"));
    ok({"import", "--alias", "Test", "Again", "again.csv"});
    EXPECT_EQ(exported("Again"), single);
}

TEST_F(AdminTool, QueryPrintsEscapedTabSeparatedRecords) {
    ok({"import", "--alias", "Test", "Words", "words.csv"});
    EXPECT_EQ(ok({"query", "--alias", "Test", "SELECT * FROM Words"}).out,
              "Tagalo\tEnglish\tNotes\n"
              "niña\tgirl\t\n"
              "Señor\tMr., sir\tFormal; \"po\" is commoner\n"
              "ála\toh, well\t\n"
              "café\tcoffee\tTwo lines:\\nfirst\\nsecond\n"
              "\t\t\n"
              "tab\\there\tback\\\\slash\t\n"
              "6 records\n");
    EXPECT_EQ(
        ok({"query", "--alias", "Test", "SELECT English FROM Words WHERE English = \"x\""}).out,
        "English\n0 records\n");
}

TEST_F(AdminTool, UpperFoldsAccentedLetters) {
    ok({"import", "--alias", "Test", "Words", "words.csv"});
    EXPECT_EQ(ok({"query", "--alias", "Test",
                  "SELECT Tagalo FROM Words WHERE Upper(Tagalo) like \"%ÑA%\""})
                  .out,
              "Tagalo\nniña\n1 records\n");
    EXPECT_EQ(ok({"query", "--alias", "Test",
                  "SELECT English FROM Words WHERE Upper(Tagalo) = \"CAFÉ\" OR "
                  "Upper(Tagalo) = \"ÁLA\""})
                  .out,
              "English\noh, well\ncoffee\n2 records\n");
}

TEST_F(AdminTool, ProtectedTableNeedsItsPassword) {
    ok({"import", "--alias", "Test", "--password", "s3cret", "Words", "words.csv"});
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"export", "--alias", "Test", "Words"},
             {"export", "--alias", "Test", "--password", "wrong", "Words"},
             {"query", "--alias", "Test", "SELECT * FROM Words"},
             {"import", "--alias", "Test", "Words", "words.csv"},
             {"import", "--alias", "Test", "--password", "wrong", "Words", "words.csv"}}) {
        const RunResult r = run(args);
        SCOPED_TRACE(args[0]);
        EXPECT_TRUE(r.failed()) << r;
        EXPECT_TRUE(contains(r.err, "'Words'")) << r;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ok({"export", "--alias", "Test", "--password", "s3cret", "Words"}).out, kWords);
    EXPECT_TRUE(contains(
        ok({"query", "--alias", "Test", "--password", "s3cret", "SELECT * FROM Words"}).out,
        "\n6 records\n"));
}

TEST_F(AdminTool, MalformedCsvNamesFileAndLineAndKeepsTheOldTable) {
    ok({"import", "--alias", "Test", "Words", "words.csv"});
    struct Case {
        const char* what;
        std::string csv;
        int line;
    };
    const Case cases[] = {
        {"unclosed quote", "Tagalo,English,Notes\nok,fine,\n\"open,never closed\n", 3},
        {"field count after a multi-line record",
         "Tagalo,English,Notes\na,b,c\n\"two\nlines\",b,c\nd,e\n", 5},
        {"invalid UTF-8", "Tagalo,English,Notes\na,b,c\nd,\xC3\x28,f\n", 3},
        {"overlong UTF-8", "Tagalo,English,Notes\na,b,c\n\n\xC0\xAF,e,f\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir() / "bad.csv", c.csv);
        const RunResult r = run({"import", "--alias", "Test", "Words", "bad.csv"});
        EXPECT_TRUE(r.failed()) << r;
        EXPECT_TRUE(contains(r.err, "bad.csv")) << r;
        EXPECT_TRUE(contains(r.err, "line " + std::to_string(c.line) + ":")) << r;
        EXPECT_EQ(exported(), kWords);

        // A failed import of a new table leaves no table behind.
        EXPECT_TRUE(run({"import", "--alias", "Test", "Fresh", "bad.csv"}).failed());
        const RunResult q = run({"query", "--alias", "Test", "SELECT * FROM Fresh"});
        EXPECT_TRUE(q.failed()) << q;
        EXPECT_TRUE(contains(q.err, "not found")) << q;
    }
}

TEST_F(AdminTool, QueryRefusesStatementsThatChangeData) {
    ok({"import", "--alias", "Test", "Words", "words.csv"});
    for (const char* sql :
         {"DELETE FROM Words", "UPDATE Words SET English = \"x\"",
          "INSERT INTO Words VALUES (\"a\", \"b\", \"c\")", "DROP TABLE Words",
          "SELECT * FROM Words; DELETE FROM Words", "WITH w AS (SELECT 1) DELETE FROM Words"}) {
        SCOPED_TRACE(sql);
        const RunResult r = run({"query", "--alias", "Test", sql});
        EXPECT_TRUE(r.failed()) << r;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(exported(), kWords);
    }
}

TEST_F(AdminTool, ConfigGetSetShow) {
    const std::string node = "\\DRIVERS\\PARADOX\\INIT";
    EXPECT_EQ(ok({"config", "get", node, "NET DIR"}).out, "\n");
    ok({"config", "set", node, "NET DIR", "C:\\BdeNetDir"});
    EXPECT_EQ(ok({"config", "get", node, "NET DIR"}).out, "C:\\BdeNetDir\n");
    const std::string shown = ok({"config", "show"}).out;
    EXPECT_TRUE(contains(shown, "[\\DRIVERS\\PARADOX\\INIT]\n")) << shown;
    EXPECT_TRUE(contains(shown, "\nNET DIR=C:\\BdeNetDir\n")) << shown;
    EXPECT_TRUE(contains(shown, "\nPATH=" + (dir() / "tables").string() + "\n")) << shown;
    EXPECT_TRUE(fs::exists(dir() / "config" / "wikabay-engine" / "engine.cfg"));

    const RunResult missing = run({"config", "get", node, "NO SUCH ENTRY"});
    EXPECT_TRUE(missing.failed()) << missing;
    EXPECT_TRUE(contains(missing.err, "NO SUCH ENTRY")) << missing;
}

TEST_F(AdminTool, AliasSetListRemove) {
    ok({"alias", "set", "Other", "/srv/wikabay/other"});
    const std::string testLine = "Test\t" + (dir() / "tables").string() + "\n";
    std::string listed = ok({"alias", "list"}).out;
    EXPECT_TRUE(contains(listed, testLine)) << listed;
    EXPECT_TRUE(contains(listed, "Other\t/srv/wikabay/other\n")) << listed;

    ok({"alias", "remove", "Test"});
    listed = ok({"alias", "list"}).out;
    EXPECT_FALSE(contains(listed, "Test\t")) << listed;
    EXPECT_TRUE(contains(listed, "Other\t/srv/wikabay/other\n")) << listed;

    const RunResult again = run({"alias", "remove", "Test"});
    EXPECT_TRUE(again.failed()) << again;
    EXPECT_TRUE(contains(again.err, "'Test'")) << again;
}

TEST_F(AdminTool, PasswordsOfServersAreNeverPrintedAndTheConfigurationIsPrivate) {
    const std::string uri = "postgresql://teacher:s3cret@school.example/lessons";
    const std::string keyValue = "host=/tmp/pg port=5499 dbname=school user=x password='p4ss word'";
    ok({"alias", "set", "Class", uri});
    ok({"alias", "set", "Lab", keyValue});
    const std::string uriShown = "postgresql://teacher:***@school.example/lessons";
    const std::string keyValueShown = "host=/tmp/pg port=5499 dbname=school user=x password='***'";

    const std::string listed = ok({"alias", "list"}).out;
    EXPECT_TRUE(contains(listed, "Class\t" + uriShown + "\n")) << listed;
    EXPECT_TRUE(contains(listed, "Lab\t" + keyValueShown + "\n")) << listed;
    const std::string shown = ok({"config", "show"}).out;
    EXPECT_TRUE(contains(shown, "\nPATH=" + uriShown + "\n")) << shown;
    EXPECT_TRUE(contains(shown, "\nPATH=" + keyValueShown + "\n")) << shown;
    EXPECT_EQ(ok({"config", "get", "\\DATABASES\\Class\\DB INFO", "PATH"}).out, uriShown + "\n");
    EXPECT_EQ(ok({"config", "get", "\\DATABASES\\Lab\\DB INFO", "PATH"}).out, keyValueShown + "\n");
    EXPECT_EQ(ok({"config", "get", "\\DATABASES\\Lab\\DB INFO", "TYPE"}).out, "POSTGRESQL\n");
    for (const std::string& printed : {listed, shown})
        EXPECT_FALSE(contains(printed, "s3cret") || contains(printed, "p4ss")) << printed;

    // libpq's parser checks a key=value string as it checks a URI; the message hides the password.
    const RunResult bad = run({"alias", "set", "Bad", "host=h password=s3cret colour=blue"});
    EXPECT_TRUE(bad.failed()) << bad;
    EXPECT_TRUE(contains(bad.err, "colour")) << bad;
    EXPECT_FALSE(contains(bad.err, "s3cret")) << bad;
    EXPECT_FALSE(contains(ok({"alias", "list"}).out, "Bad\t"));

    // The file holds the passwords: no one but its owner may read it, nor take its lock.
    const fs::path file = dir() / "config" / "wikabay-engine" / "engine.cfg";
    EXPECT_TRUE(contains(readBytes(file), "s3cret"));
    for (const fs::path& f : {file, fs::path(file.string() + ".lock")})
        EXPECT_EQ(static_cast<int>(fs::status(f).permissions() & fs::perms::all), 0600) << f;
}

TEST_F(AdminTool, UnknownAliasIsNamed) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"import", "--alias", "Missing", "Words", "words.csv"},
             {"export", "--alias", "Missing", "Words"},
             {"query", "--alias", "Missing", "SELECT * FROM Words"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args);
        EXPECT_TRUE(r.failed()) << r;
        EXPECT_TRUE(contains(r.err, "'Missing'")) << r;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dir() / "tables" / "Words.db"));
}

TEST_F(AdminTool, ByteOrderMarkBeforeTheHeaderIsDroppedFromAFileAndFromAPipe) {
    const std::string body = "Tagalo,English\nniña,girl\n";
    const std::string bom = "\xEF\xBB\xBF";
    // A pipe cannot go back: what only begins like the mark must still be read as text.
    const std::string wide = "\xEF\xBC\xA1"; // a fullwidth A, whose first byte is the mark's
    auto importThroughAPipe = [&](const std::string& table, const std::string& csv) {
        const fs::path pipe = dir() / "pipe.csv";
        fs::remove(pipe);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ::signal(SIGPIPE, SIG_IGN); // the tool may stop reading early
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << csv; });
        const RunResult r = run({"import", "--alias", "Test", table, "pipe.csv"});
        // Had the tool not opened the pipe, this lets the writer finish.
        const int fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (fd >= 0)
            ::close(fd);
        return r;
    };
    writeBytes(dir() / "bom.csv", bom + body);
    ok({"import", "--alias", "Test", "FromFile", "bom.csv"});
    EXPECT_EQ(exported("FromFile"), body);
    EXPECT_EQ(importThroughAPipe("FromPipe", bom + body).code, 0);
    EXPECT_EQ(exported("FromPipe"), body);
    EXPECT_EQ(
        ok({"query", "--alias", "Test", "SELECT English FROM FromPipe WHERE Tagalo = 'niña'"}).out,
        "English\ngirl\n1 records\n");

    EXPECT_EQ(importThroughAPipe("Wide", wide + body).code, 0);
    EXPECT_EQ(exported("Wide"), wide + body);
    EXPECT_EQ(importThroughAPipe("Short", "\xEF\xBB").code, 1) << "not valid UTF-8";

    // A first field name that begins with U+FEFF itself is written quoted, so that the export
    // imports again with the same name.
    writeBytes(dir() / "named.csv", "\"" + bom + "Tagalo\",English\nniña,girl\n");
    ok({"import", "--alias", "Test", "Named", "named.csv"});
    writeBytes(dir() / "named-again.csv", exported("Named"));
    ok({"import", "--alias", "Test", "NamedAgain", "named-again.csv"});
    EXPECT_EQ(exported("NamedAgain"), exported("Named"));
    EXPECT_EQ(exported("Named").substr(0, 4), "\"" + bom);
}

TEST_F(AdminTool, AByteOrderMarkLeftInAnUnquotedFieldNameIsRefused) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::string csv;
        std::string said;
    };
    const Case cases[] = {
        {"two marks at the start", bom + bom + "Tagalo,English\nniña,girl\n",
         "field 1 of the header begins with a byte order mark after the file's own"},
        {"a mark before a later name", "Tagalo," + bom + "English\nniña,girl\n",
         "field 2 of the header begins with a byte order mark (U+FEFF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir() / "marked.csv", c.csv);
        const RunResult r = run({"import", "--alias", "Test", "Marked", "marked.csv"});
        EXPECT_TRUE(r.failed()) << r;
        EXPECT_TRUE(contains(r.err, "marked.csv, line 1: " + c.said)) << r;
        EXPECT_FALSE(fs::exists(dir() / "tables" / "Marked.db"));
    }
    // The quoted name of an export keeps the character (see above).
    writeBytes(dir() / "quoted.csv", "Tagalo,\"" + bom + "English\"\nniña,girl\n");
    ok({"import", "--alias", "Test", "Quoted", "quoted.csv"});
}

TEST_F(AdminTool, AHundredThousandFieldNamesAreCheckedInOnePass) {
    // Checking each name against every other took minutes; a name that differs from an earlier
    // one only in letter case is found last.
    std::string header;
    for (int i = 0; i < 100000; ++i)
        header += "Field" + std::to_string(i) + ",";
    writeBytes(dir() / "wide.csv", header + "FIELD99998\n");
    const RunResult twice = run({"import", "--alias", "Test", "Wide", "wide.csv"});
    EXPECT_TRUE(twice.failed()) << twice.err.substr(0, 500);
    EXPECT_TRUE(contains(twice.err, "Field name 'FIELD99998' appears twice"))
        << twice.err.substr(0, 500);

    header.pop_back();
    writeBytes(dir() / "wide.csv", header + "\n");
    const RunResult tooMany = run({"import", "--alias", "Test", "Wide", "wide.csv"});
    EXPECT_TRUE(tooMany.failed()) << tooMany.err.substr(0, 500);
    EXPECT_TRUE(contains(tooMany.err, "Table 'Wide'")) << tooMany.err.substr(0, 500);
    EXPECT_FALSE(fs::exists(dir() / "tables" / "Wide.db"));
}

TEST_F(AdminTool, SearchFieldsPickWhatTheIndexCoversAndReindexKeepsThem) {
    writeBytes(dir() / "notes.csv", "Tagalo,English,Notes\n"
                                    "bahay,house,a word for home\n"
                                    "araw,sun,home of the day\n"
                                    "kain,to eat,\n");
    ok({"import", "--alias", "Test", "--search-fields", "Tagalo,English", "Dict", "notes.csv"});
    auto indexMark = [&](const char* key) {
        return rawValue(tableFile("Dict"),
                        std::string("SELECT value FROM wk_table_info WHERE key = '") + key + "'");
    };
    auto searches = [&] {
        // Notes, left out of the index, is searched by reading the records.
        EXPECT_EQ(ok({"query", "--alias", "Test",
                      "SELECT Tagalo FROM Dict WHERE Upper(Notes) like \"%HOME%\""})
                      .out,
                  "Tagalo\nbahay\naraw\n2 records\n");
        EXPECT_EQ(ok({"query", "--alias", "Test",
                      "SELECT Tagalo FROM Dict WHERE Upper(English) like \"%O%\" OR "
                      "Upper(Tagalo) like \"%AI%\""})
                      .out,
                  "Tagalo\nbahay\nkain\n2 records\n");
    };
    EXPECT_EQ(indexMark("search_fields"), "0,1");
    EXPECT_EQ(indexMark("search_index"), "3");
    searches();

    const RunResult reindexed = ok({"reindex", "--alias", "Test", "Dict"});
    EXPECT_TRUE(contains(reindexed.err, "the search index of 'Dict' is made anew")) << reindexed;
    EXPECT_EQ(indexMark("search_fields"), "0,1");
    EXPECT_EQ(ok({"check", "--alias", "Test", "Dict"}).out, "Dict: all well\n");
    searches();

    // A name that is no field of the file is refused before the table is touched.
    const RunResult unknown = run(
        {"import", "--alias", "Test", "--search-fields", "Tagalo,Kahulugan", "Dict", "words.csv"});
    EXPECT_EQ(unknown.code, 2) << unknown;
    EXPECT_TRUE(contains(unknown.err, "'Kahulugan'")) << unknown;
    EXPECT_EQ(indexMark("search_fields"), "0,1");
    searches();
}

// A dictionary whose files are forged or damaged by another program, as SQLite itself writes.
class DamagedTables : public AdminTool {
protected:
    void SetUp() override {
        AdminTool::SetUp();
        writeBytes(dir() / "dict.csv", "Tagalo,ActiveVerb,PassiveVerb,English\n"
                                       "araw,,,sun\n"
                                       "Linggo,,,Sunday\n"
                                       "kain,kumain,kainin,to eat\n"
                                       "salamat,,,thank you\n");
        ok({"import", "--alias", "Test", "Tagalog", "dict.csv"});
    }

    std::string mark(const std::string& key) const {
        return rawValue(tableFile("Tagalog"),
                        "SELECT value FROM wk_table_info WHERE key = '" + key + "'");
    }

    std::string sunWords() const {
        return ok({"query", "--alias", "Test",
                   "SELECT Tagalo FROM Tagalog WHERE Upper(English) like \"%SUN%\""})
            .out;
    }
};

TEST_F(DamagedTables, ForgedFilesAreRefusedAndNothingHangs) {
    // Reading the recursive view would never end.
    const std::vector<std::pair<std::string, std::string>> forgeries = {
        {"DROP TABLE records; CREATE VIEW records AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
         "SELECT x + 1 FROM n) SELECT x AS Tagalo, x AS ActiveVerb, x AS PassiveVerb, x AS "
         "English FROM n",
         "'records' is a view"},
        {"DROP TABLE records; CREATE VIEW records AS SELECT * FROM records", "'records' is a view"},
        {"CREATE TRIGGER wipe AFTER INSERT ON records BEGIN DELETE FROM records; END",
         "a trigger 'wipe'"},
        {"DROP TABLE wk_search_blocks", "its table 'wk_search_blocks' is missing"},
    };
    for (const auto& [sql, why] : forgeries) {
        SCOPED_TRACE(sql);
        ok({"import", "--alias", "Test", "Forged", "dict.csv"});
        rawExec(tableFile("Forged"), sql);
        const std::string refused =
            "Table 'Forged' in folder '" + (dir() / "tables").string() + "' is not a table file";
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"export", "--alias", "Test", "Forged"},
                 {"query", "--alias", "Test", "SELECT count(*) FROM Forged"},
                 {"query", "--alias", "Test",
                  "SELECT * FROM Forged WHERE Upper(English) like \"%A%\""},
                 {"reindex", "--alias", "Test", "Forged"}}) {
            const RunResult r = run(args);
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(contains(r.err, refused) && contains(r.err, why)) << r;
        }
        // Checking every table names the forged one and goes on with the others.
        const RunResult checked = run({"check", "--alias", "Test"});
        EXPECT_EQ(checked.code, 1) << checked;
        EXPECT_TRUE(contains(checked.out, "Forged: " + refused)) << checked;
        EXPECT_TRUE(contains(checked.out, why)) << checked;
        EXPECT_TRUE(contains(checked.out, "Tagalog: all well\n")) << checked;
        fs::remove(dir() / "tables" / "Forged.db");
    }
}

TEST_F(DamagedTables, CheckFindsADamagedSearchIndexAndReindexMendsIt) {
    const std::string before = sunWords();
    EXPECT_EQ(before, "Tagalo\naraw\nLinggo\n2 records\n");
    EXPECT_EQ(ok({"check", "--alias", "Test", "Tagalog"}).out, "Tagalog: all well\n");

    // The records of gram SUN of field English (number 3 from 0), block 0: row id 0, no record,
    // instead of records 1 and 2. The file stays marked in step.
    rawExec(tableFile("Tagalog"),
            "UPDATE wk_search_postings SET rows = X'01' WHERE key = (3 << 32) | (3 << 24) "
            "| (unicode('S') << 16) | (unicode('U') << 8) | unicode('N')");
    EXPECT_EQ(mark("search_index"), "3");
    EXPECT_NE(sunWords(), before) << "the damage changes what a search finds";

    const RunResult checked = run({"check", "--alias", "Test", "Tagalog"});
    EXPECT_EQ(checked.code, 1) << checked;
    for (const char* line :
         {"Tagalog: the search index holds row id 0, which is not in the table, in field English\n",
          "Tagalog: record 1, field English, does not match the search index\n",
          "Tagalog: record 2, field English, does not match the search index\n"})
        EXPECT_TRUE(contains(checked.out, line)) << checked;
    // Set aside: searches read the records and find what they should.
    EXPECT_EQ(mark("search_index"), "0");
    EXPECT_EQ(sunWords(), before);
    EXPECT_EQ(ok({"check", "--alias", "Test", "Tagalog"}).code, 0);

    const RunResult reindexed = ok({"reindex", "--alias", "Test", "Tagalog"});
    EXPECT_TRUE(contains(reindexed.err, "the search index of 'Tagalog' is made anew")) << reindexed;
    EXPECT_EQ(mark("search_index"), "3");
    EXPECT_EQ(ok({"check", "--alias", "Test"}).out, "Tagalog: all well\n");
    EXPECT_EQ(sunWords(), before);

    EXPECT_EQ(run({"check", "--alias", "Test", "Tagalog", "Other"}).code, 2);
    EXPECT_EQ(run({"reindex", "--alias", "Test"}).code, 2);
}

TEST_F(DamagedTables, CheckFindsDamagedLookupKeys) {
    // A key of salamat's (record 4) says it is araw.
    rawExec(tableFile("Tagalog"), "DELETE FROM wk_lookup WHERE key = 'kain' AND kind = 0;"
                                  "INSERT INTO wk_lookup VALUES ('araw', 0, 4)");
    auto lookUp = [&] { return runProgram(WIKABAY_LOOKUP, {"--alias", "Test", "araw"}).out; };
    EXPECT_TRUE(contains(lookUp(), "salamat  [headword]")) << "the damage changes what is found";

    const RunResult checked = run({"check", "--alias", "Test"});
    EXPECT_EQ(checked.code, 1) << checked;
    EXPECT_TRUE(
        contains(checked.out, "Tagalog: the lookup keys lack 'kain' (headword) of record 3\n"))
        << checked;
    EXPECT_TRUE(contains(checked.out, "Tagalog: the lookup keys hold 'araw' (headword) for record "
                                      "4, which does not have it\n"))
        << checked;
    // Set aside: the lookup reads the records.
    EXPECT_EQ(mark("lookup_index"), "0");
    const std::string found = lookUp();
    EXPECT_TRUE(contains(found, "araw  [headword]\n  English: sun")) << found;
    EXPECT_FALSE(contains(found, "salamat")) << found;

    ok({"reindex", "--alias", "Test", "Tagalog"});
    EXPECT_EQ(mark("lookup_index"), "1");
    EXPECT_EQ(ok({"check", "--alias", "Test"}).out, "Tagalog: all well\n");
}

} // namespace
} // namespace wk::tools::test
