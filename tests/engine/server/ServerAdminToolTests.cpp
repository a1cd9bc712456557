// wikabay-admin on an alias that names a database on the throw-away cluster: the same imports,
// exports and queries as on table files.

#include "engine/server/PgConnection.h"

#include "common/AdminRunner.h"
#include "server/PgFixture.h"

namespace wk::tools::test {
namespace {

using engine::PgConnection;

// Unicode, quotes, commas, blank fields and records, a tab, a backslash and lines in a field.
const std::string kWords = "Tagalo,English,Notes\n"
                           "niña,girl,\n"
                           "Señor,\"Mr., sir\",\"Formal; \"\"po\"\" is commoner\"\n"
                           "café,coffee,\"Two lines:\nfirst\nsecond\"\n"
                           ",,\n"
                           "tab\there,back\\slash,\\N\n";

class ServerAdminTool : public AdminToolTest {
protected:
    engine::test::PgCluster& cluster = engine::test::sharedCluster();
    PgConnection admin{cluster.uri()};

    void SetUp() override {
        AdminToolTest::SetUp();
        if (!cluster.running())
            cluster.start();
        engine::test::dropOurTables(admin);
        admin.exec("DROP TABLE IF EXISTS \"Words\""); // as the dialect tests make it by hand
        aliasOverTables("Local");
        ok({"alias", "set", "School", cluster.uri()});
        writeBytes(dir() / "words.csv", kWords);
    }

    void importBoth(const std::vector<std::string>& options = {}) {
        for (const char* alias : {"Local", "School"}) {
            std::vector<std::string> args = {"import", "--alias", alias};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"Words", "words.csv"});
            ok(args);
        }
    }
};

TEST_F(ServerAdminTool, ImportExportAndQueryGiveWhatTheyGiveOnTableFiles) {
    importBoth({"--search-fields", "Tagalo,English"});
    EXPECT_EQ(ok({"export", "--alias", "School", "Words"}).out, kWords);
    for (const char* statement :
         {"SELECT * FROM Words",
          "SELECT English, Tagalo FROM Words WHERE Upper(Tagalo) like \"%Ñ%\"",
          "SELECT * FROM Words ORDER BY Notes DESC", "SELECT count(*) FROM Words"})
        EXPECT_EQ(ok({"query", "--alias", "School", statement}).out,
                  ok({"query", "--alias", "Local", statement}).out)
            << statement;
    // The chosen fields have their trigram indexes.
    EXPECT_EQ(admin
                  .exec("SELECT count(*) FROM pg_indexes WHERE tablename = 'Words' AND "
                        "indexdef LIKE '%gin%wk_upper%'")
                  .text(0, 0),
              "2");
    // A malformed file leaves the table on the server as it was.
    writeBytes(dir() / "bad.csv", "Tagalo,English,Notes\na,b\n");
    const RunResult bad = run({"import", "--alias", "School", "Words", "bad.csv"});
    EXPECT_TRUE(bad.failed()) << bad;
    EXPECT_EQ(ok({"export", "--alias", "School", "Words"}).out, kWords);
    // Check and reindex are for table files.
    const RunResult check = run({"check", "--alias", "School"});
    EXPECT_TRUE(check.failed() && contains(check.err, "server")) << check;
}

TEST_F(ServerAdminTool, ProtectedTableOnTheServerNeedsItsPassword) {
    ok({"import", "--alias", "School", "--password", "lihim", "Words", "words.csv"});
    const RunResult without = run({"export", "--alias", "School", "Words"});
    EXPECT_TRUE(without.failed() && contains(without.err, "protected")) << without;
    EXPECT_EQ(ok({"export", "--alias", "School", "--password", "lihim", "Words"}).out, kWords);
    const RunResult replace = run({"import", "--alias", "School", "Words", "words.csv"});
    EXPECT_TRUE(replace.failed() && contains(replace.err, "protected")) << replace;
}

TEST_F(ServerAdminTool, AliasListShowsTheServerWithoutItsPassword) {
    ok({"alias", "set", "Hidden", "postgresql://teacher:s3cret@school.example/lessons"});
    const std::string listed = ok({"alias", "list"}).out;
    EXPECT_TRUE(contains(listed, "Hidden\tpostgresql://teacher:***@school.example/lessons\n"))
        << listed;
    EXPECT_FALSE(contains(listed, "s3cret")) << listed;
    const RunResult bad = run({"alias", "set", "Broken", "postgresql://[x"});
    EXPECT_TRUE(bad.failed()) << bad;
}

} // namespace
} // namespace wk::tools::test
