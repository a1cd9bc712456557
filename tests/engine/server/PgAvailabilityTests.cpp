// Servers that are not there, go away, come back or turn a connection down, and addresses that
// are not addresses: clear errors that name the server and never a password.

#include "engine/server/PgConnInfo.h"

#include "server/PgFixture.h"

namespace wk::engine::test {
namespace {

/// Starts the cluster again when a test that stopped it ends early.
struct ServerComesBack {
    PgCluster& cluster;
    ~ServerComesBack() {
        try {
            if (!cluster.running())
                cluster.start();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

TEST_F(PgTest, ServerThatWentAwayIsUnavailableUntilResetAfterItCameBack) {
    makeTable("survivors");
    db.exec("INSERT INTO survivors VALUES (1, 'before')");
    auto stale = std::make_unique<PgTransaction>(db);
    ServerComesBack guard{cluster};
    cluster.stop();

    PgError lost = pgErrorOf([&] { db.exec("SELECT 1"); });
    EXPECT_EQ(lost.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(lost, cluster.folder().string())) << lost.what();
    EXPECT_TRUE(mentions(lost, PgCluster::kDatabase)) << lost.what();
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(pgErrorOf([&] { db.exec("SELECT 1"); }).code(), ErrorCode::ServerUnavailable);

    PgError stillDown = pgErrorOf([&] { db.reset(); });
    EXPECT_EQ(stillDown.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(stillDown, cluster.folder().string())) << stillDown.what();

    cluster.start();
    db.reset();
    EXPECT_TRUE(db.connected());
    EXPECT_EQ(scalar("SELECT v FROM survivors"), "before");

    // The transaction begun before the server went away is over; it must not end the one begun
    // after the reset.
    PgTransaction fresh(db);
    db.exec("INSERT INTO survivors VALUES (2, 'after')");
    EXPECT_EQ(pgErrorOf([&] { stale->commit(); }).code(), ErrorCode::State);
    stale.reset();
    EXPECT_TRUE(db.inTransaction());
    fresh.commit();
    EXPECT_EQ(scalar("SELECT count(*) FROM survivors"), "2");
}

TEST_F(PgTest, ServerThatIsNotThereIsNamedInTheError) {
    const std::string nowhere = "postgresql:///" + std::string(PgCluster::kDatabase) +
                                "?host=" + cluster.folder().string() +
                                "&port=" + std::to_string(cluster.port() + 1) +
                                "&user=" + PgCluster::kRole;
    PgError e = pgErrorOf([&] { PgConnection c(nowhere); });
    EXPECT_EQ(e.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(e, "Cannot connect")) << e.what();
    EXPECT_TRUE(mentions(e, cluster.folder().string())) << e.what();
    EXPECT_TRUE(mentions(e, std::to_string(cluster.port() + 1))) << e.what();
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();

    PgError noDatabase = pgErrorOf(
        [&] { PgConnection c(cluster.uriFor(PgCluster::kRole, "", "no_such_database")); });
    EXPECT_EQ(noDatabase.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(noDatabase, "no_such_database")) << noDatabase.what();
}

TEST_F(PgTest, RoleWithAPasswordIsTurnedDownWithoutShowingIt) {
    db.exec("DROP ROLE IF EXISTS wikabay_reader");
    db.exec("CREATE ROLE wikabay_reader LOGIN PASSWORD " + db.quoteLiteral("right p'ässword"));

    PgConnection reader(cluster.uriFor("wikabay_reader", "right p'ässword", PgCluster::kDatabase));
    EXPECT_EQ(reader.exec("SELECT current_user").text(0, 0), "wikabay_reader");

    PgError wrong = pgErrorOf([&] {
        PgConnection c(cluster.uriFor("wikabay_reader", "wrong-s3cret", PgCluster::kDatabase));
    });
    EXPECT_EQ(wrong.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(wrong, "wikabay_reader")) << wrong.what();
    EXPECT_FALSE(mentions(wrong, "s3cret")) << wrong.what();

    PgError none = pgErrorOf(
        [&] { PgConnection c(cluster.uriFor("wikabay_reader", "", PgCluster::kDatabase)); });
    EXPECT_EQ(none.code(), ErrorCode::Password);
}

TEST(PgAddress, MalformedAddressIsRefusedWithoutItsPassword) {
    for (const std::string& address : {
             std::string("postgresql://reader:s3cret@[::1/wikabay"),
             std::string("postgresql://reader:s3cret@host:5432/wikabay?nonsense=1"),
             std::string("postgresql://reader@host/wikabay?password=s3cret&x=%zz"),
             std::string("host=localhost password='s3cret"),
             std::string("just-a-name"),
         }) {
        PgError e = pgErrorOf([&] { PgConnection c(address); });
        EXPECT_EQ(e.code(), ErrorCode::InvalidArgument) << address << ": " << e.what();
        EXPECT_FALSE(mentions(e, "s3cret")) << e.what();
    }
}

TEST(PgAddress, PasswordsAreFoundInEveryWayOfWritingThem) {
    using pgconninfo::writtenPasswords;
    EXPECT_EQ(writtenPasswords("postgresql://u:p%40ss@h/db"),
              (std::vector<std::string>{"p%40ss", "p@ss"}));
    EXPECT_EQ(writtenPasswords("postgres://u:a:b@h/db?user=x&pass%77ord=two&password=three"),
              (std::vector<std::string>{"a:b", "two", "three"}));
    // libpq ends the user part at the first '@' before any '/'.
    EXPECT_EQ(writtenPasswords("postgresql://u:pw@h/db@x"), (std::vector<std::string>{"pw"}));
    EXPECT_EQ(writtenPasswords("postgresql://h/db"), (std::vector<std::string>{}));
    EXPECT_EQ(writtenPasswords("host=h  password = 'it\\'s me' user=u password=plain&more"),
              (std::vector<std::string>{"it\\'s me", "plain&more"}));
    EXPECT_EQ(pgconninfo::maskPasswords("failed: \"u:pw@h\" and pw", "postgresql://u:pw@h"),
              "failed: \"u:***@h\" and ***");
}

} // namespace
} // namespace wk::engine::test
