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

TEST_F(PgTest, CopyThatTheServerCutsOffIsALostConnection) {
    // A trigger ends its own session halfway through the rows, as an administrator or a
    // server shutting down would.
    makeTable("cut_off");
    db.exec("CREATE OR REPLACE FUNCTION cut_off_session() RETURNS trigger LANGUAGE plpgsql AS $$ "
            "BEGIN IF NEW.id = 500 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
            "PERFORM pg_sleep(5); END IF; RETURN NEW; END $$");
    db.exec("CREATE TRIGGER cut_off BEFORE INSERT ON cut_off FOR EACH ROW EXECUTE FUNCTION "
            "cut_off_session()");
    PgConnection importer(cluster.uri());
    PgError e = pgErrorOf([&] {
        importer.copyIn("COPY cut_off FROM STDIN", [](std::string& out) {
            for (int id = 1; id <= 1000; ++id)
                out += std::to_string(id) + "\tv\n";
            return false;
        });
    });
    EXPECT_EQ(e.code(), ErrorCode::ServerUnavailable);
    EXPECT_TRUE(mentions(e, "Lost the connection")) << e.what();
    EXPECT_TRUE(mentions(e, cluster.folder().string())) << e.what();
    EXPECT_FALSE(importer.connected());
    importer.reset();
    EXPECT_EQ(importer.exec("SELECT count(*) FROM cut_off").text(0, 0), "0");
}

TEST(PgLostConnection, ServerStatesSeveritiesAndLibpqTextsThatEndTheConnection) {
    // libpq's own failures, without a SQLSTATE.
    for (const char* text : {
             "server closed the connection unexpectedly\n\tThis probably means the server "
             "terminated abnormally\n\tbefore or while processing the request.\n",
             "no connection to the server\n",
             "could not send data to server: Broken pipe\n",
             "could not receive data from server: Connection reset by peer\n",
             "FATAL:  terminating connection due to administrator command\n",
             "connection to server was lost\n",
             "lost synchronization with server: got message type \"x\", length 5\n",
         })
        EXPECT_TRUE(connectionLost("", "", text)) << text;
    // The server's states for a connection that failed or a server that went away.
    for (const char* state : {"08000", "08003", "08006", "08P01", "57P01", "57P02", "57P03"})
        EXPECT_TRUE(connectionLost(state, "ERROR", "")) << state;
    // Whatever the state, the server ends the session after a FATAL or PANIC failure (a
    // standby's conflict with recovery is FATAL with 40001).
    EXPECT_TRUE(connectionLost("40001", "FATAL", "terminating connection due to conflict"));
    EXPECT_TRUE(connectionLost("XX000", "PANIC", ""));
    EXPECT_TRUE(connectionLost("25P03", "FATAL", ""));

    // Statements refused on a connection that goes on; a server's message is not read.
    EXPECT_FALSE(connectionLost("40001", "ERROR", "could not serialize access"));
    EXPECT_FALSE(connectionLost("57014", "ERROR", "canceling statement due to user request"));
    EXPECT_FALSE(connectionLost("42P01", "ERROR", "relation \"x\" does not exist"));
    EXPECT_FALSE(connectionLost("23505", "ERROR",
                                "duplicate key value: server closed the connection unexpectedly"));
    EXPECT_FALSE(connectionLost("", "", "another command is already in progress\n"));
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
