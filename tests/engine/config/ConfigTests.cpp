#include "EngineFixture.h"

#include "engine/config/ConfigApi.h"
#include "engine/config/EnginePaths.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <strings.h>
#include <thread>

namespace wk::engine::test {
namespace {

constexpr const char* kInit = "\\DRIVERS\\PARADOX\\INIT";

class ConfigApiTest : public EngineTest {
protected:
    void TearDown() override {
        // Leave the engine stopped for the next test whatever happened in this one.
        while (DbiExit() == DbiOk) {
        }
        EngineTest::TearDown();
    }

    /// Opens the driver node and fetches entries until `name` (letter case ignored).
    static DbiCursor openAt(const char* name, DbiConfigEntry& entry,
                            DbiOpenMode mode = DbiOpenMode::ReadWrite) {
        DbiCursor cur = 0;
        EXPECT_EQ(DbiOpenConfigList(0, mode, DbiConfigMode::Persistent, kInit, &cur), DbiOk);
        EXPECT_EQ(DbiMoveToStart(cur), DbiOk);
        while (DbiFetchNextEntry(cur, DbiLockMode::None, &entry, nullptr) == DbiOk)
            if (::strcasecmp(entry.nodeName, name) == 0)
                return cur;
        ADD_FAILURE() << "no entry " << name;
        return cur;
    }

    static std::string storedNetDir() {
        return ConfigStore().load().get(kInit, "NET DIR").value_or("<missing>");
    }
};

TEST_F(ConfigApiTest, SetsNetDirInTheStoredFile) {
    ASSERT_EQ(DbiInitFn(500, nullptr), DbiOk);
    DbiConfigEntry entry{};
    DbiCursor cur = openAt("NET DIR", entry);
    ASSERT_NE(cur, 0u);
    std::strcpy(entry.value, "C:\\BdeNetDir");
    EXPECT_EQ(DbiModifyEntry(cur, &entry, true), DbiOk);
    EXPECT_EQ(DbiCloseCursor(&cur), DbiOk);
    EXPECT_EQ(cur, 0u);
    EXPECT_EQ(DbiExit(), DbiOk);

    EXPECT_EQ(storedNetDir(), "C:\\BdeNetDir");
    EXPECT_EQ(ConfigStore().load().get(kInit, "BLOCK SIZE"), "4096") << "other entries are kept";
}

TEST_F(ConfigApiTest, EntryStoredInLowerCaseIsFoundAndKeepsItsSpelling) {
    writeBytes(ConfigStore().file(), "[\\Drivers\\Paradox\\Init]\nTYPE=FILE\nnet dir=\n");
    ASSERT_EQ(DbiInitFn(DbiInterfaceVersion, nullptr), DbiOk);
    DbiConfigEntry entry{};
    DbiCursor cur = openAt("NET DIR", entry);
    EXPECT_STREQ(entry.nodeName, "net dir");
    std::strcpy(entry.value, "D:\\Shared");
    EXPECT_EQ(DbiModifyEntry(cur, &entry, true), DbiOk);
    DbiCloseCursor(&cur);
    DbiExit();

    const ConfigTree tree = ConfigStore().load();
    const ConfigNode* node = tree.findNode(kInit);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->entries.size(), 2u);
    EXPECT_EQ(node->entries[1].name, "net dir");
    EXPECT_EQ(node->entries[1].value, "D:\\Shared");
}

TEST_F(ConfigApiTest, FailuresAreCodesNeverCrashes) {
    DbiConfigEntry entry{};
    DbiCursor cur = 5, none = 0, bogus = 9999;
    EXPECT_EQ(DbiCloseCursor(&none), DbiOk);
    // Not started yet, or started with the wrong version.
    EXPECT_NE(DbiOpenConfigList(0, DbiOpenMode::ReadOnly, DbiConfigMode::Persistent, kInit, &cur),
              DbiOk);
    EXPECT_EQ(cur, 0u);
    EXPECT_NE(DbiFetchNextEntry(1, DbiLockMode::None, &entry, nullptr), DbiOk);
    EXPECT_NE(DbiModifyEntry(1, &entry, true), DbiOk);
    EXPECT_NE(DbiExit(), DbiOk);
    EXPECT_NE(DbiInitFn(499, nullptr), DbiOk);
    EXPECT_NE(DbiMoveToStart(1), DbiOk) << "a refused start must not start the engine";

    ASSERT_EQ(DbiInitFn(500, nullptr), DbiOk);
    cur = 77;
    EXPECT_NE(DbiOpenConfigList(0, DbiOpenMode::ReadOnly, DbiConfigMode::Persistent,
                                "\\DRIVERS\\NOSUCH\\INIT", &cur),
              DbiOk);
    EXPECT_EQ(cur, 0u) << "a missing node gives no cursor";
    EXPECT_NE(DbiMoveToStart(bogus), DbiOk);
    EXPECT_NE(DbiFetchNextEntry(bogus, DbiLockMode::None, &entry, nullptr), DbiOk);
    EXPECT_NE(DbiModifyEntry(bogus, &entry, true), DbiOk);
    EXPECT_NE(DbiCloseCursor(&bogus), DbiOk);

    // A cursor left open when the engine stops is gone afterwards.
    ASSERT_EQ(DbiOpenConfigList(0, DbiOpenMode::ReadOnly, DbiConfigMode::Persistent, kInit, &cur),
              DbiOk);
    EXPECT_EQ(DbiExit(), DbiOk);
    EXPECT_NE(DbiFetchNextEntry(cur, DbiLockMode::None, &entry, nullptr), DbiOk);
    EXPECT_NE(DbiCloseCursor(&cur), DbiOk);
}

TEST_F(ConfigApiTest, ModifyNeedsAFetchedEntryAWritableCursorAndATerminatedValue) {
    ASSERT_EQ(DbiInitFn(500, nullptr), DbiOk);
    DbiConfigEntry entry{};
    DbiCursor cur = 0;
    ASSERT_EQ(
        DbiOpenConfigList(0, DbiOpenMode::ReadWrite, DbiConfigMode::Persistent, "\\DRIVERS", &cur),
        DbiOk);
    std::strcpy(entry.value, "C:\\Never");
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "nothing fetched yet";
    ASSERT_EQ(DbiFetchNextEntry(cur, DbiLockMode::None, &entry, nullptr), DbiOk);
    EXPECT_TRUE(entry.hasSubnodes);
    std::strcpy(entry.value, "C:\\Never");
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "a node has no value";
    EXPECT_EQ(DbiFetchNextEntry(cur, DbiLockMode::None, &entry, nullptr), DbiErrEndOfList);
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "fetched past the end";
    DbiCloseCursor(&cur);

    cur = openAt("NET DIR", entry, DbiOpenMode::ReadOnly);
    std::strcpy(entry.value, "C:\\Never");
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "read-only cursor";
    DbiCloseCursor(&cur);

    cur = openAt("NET DIR", entry);
    std::memset(entry.value, 'x', sizeof entry.value);
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "value without terminator";
    std::strcpy(entry.value, "C:\\Bad\nLine");
    EXPECT_NE(DbiModifyEntry(cur, &entry, true), DbiOk) << "value with a line break";
    DbiCloseCursor(&cur);
    EXPECT_EQ(storedNetDir(), "");
}

TEST_F(ConfigApiTest, ValuesAreLimitedTo127Characters) {
    ASSERT_EQ(DbiInitFn(500, nullptr), DbiOk);
    DbiConfigEntry entry{};
    DbiCursor cur = openAt("NET DIR", entry);
    const std::string longest(127, 'a');
    std::strcpy(entry.value, longest.c_str());
    EXPECT_EQ(DbiModifyEntry(cur, &entry, true), DbiOk);
    DbiCloseCursor(&cur);
    EXPECT_EQ(storedNetDir(), longest);

    const std::string tooLong = std::string(127, 'b') + "cdefgh";
    ConfigStore().update([&](ConfigTree& t) { t.set(kInit, "NET DIR", tooLong); });
    std::memset(&entry, '#', sizeof entry);
    cur = openAt("NET DIR", entry);
    EXPECT_EQ(std::string(entry.value), tooLong.substr(0, 127));
    EXPECT_EQ(entry.value[127], '\0');
    DbiCloseCursor(&cur);
}

class ConfigStoreTest : public EngineTest {
protected:
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about entryName(i) at -O3.
    static std::string entryName(int i) {
        std::string name = "E";
        name += std::to_string(i);
        return name;
    }

    static void setMany(const std::string& node) {
        for (int i = 0; i < 15; ++i)
            ConfigStore().update([&](ConfigTree& t) {
                t.set("\\TEST\\" + node, entryName(i), node + "-" + std::to_string(i));
            });
    }

    static void expectAll(const std::vector<std::string>& nodes) {
        const ConfigTree tree = ConfigStore().load();
        for (const std::string& node : nodes)
            for (int i = 0; i < 15; ++i)
                EXPECT_EQ(tree.get("\\TEST\\" + node, entryName(i)),
                          node + "-" + std::to_string(i));
        EXPECT_EQ(tree.get(kInit, "BLOCK SIZE"), "4096");
    }
};

TEST_F(ConfigStoreTest, ConcurrentUpdatesFromProcessesAndThreadsAreAllKept) {
    std::vector<std::string> nodes;
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        nodes.push_back("Process" + std::to_string(p));
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                setMany(nodes.back());
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        nodes.push_back("Thread" + std::to_string(t));
        threads.emplace_back(setMany, nodes.back());
    }
    for (std::thread& t : threads)
        t.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectAll(nodes);
}

TEST_F(ConfigStoreTest, CorruptFileIsReportedWithItsLineAndNeverOverwritten) {
    const fs::path file = ConfigStore().file();
    const std::string damaged = "[\\SYSTEM\\INIT]\nVERSION=1.0\n\nthis line is not an entry\n";
    writeBytes(file, damaged);

    const EngineError e = engineErrorOf([] { ConfigStore().load(); });
    EXPECT_EQ(e.code(), ErrorCode::Corrupt);
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();

    EXPECT_THROW(ConfigStore().update([](ConfigTree& t) { aliases::set(t, "Other", "C:\\Other"); }),
                 EngineError);
    EXPECT_EQ(readBytes(file), damaged);
}

TEST_F(ConfigStoreTest, ControlCharactersAreRefusedAndNothingIsWritten) {
    const std::string before = readBytes(ConfigStore().file());
    const std::vector<std::string> refused = {"two\nlines", "carriage\rreturn", "tab\t",
                                              std::string("nul\0x", 5), "bell\x07"};
    for (const std::string& bad : refused) {
        const EngineError e = engineErrorOf(
            [&] { ConfigStore().update([&](ConfigTree& t) { t.set(kInit, "NET DIR", bad); }); });
        EXPECT_EQ(e.code(), ErrorCode::InvalidArgument);
    }
    EXPECT_EQ(readBytes(ConfigStore().file()), before);
    // What can be stored comes back unchanged, blanks and '=' included.
    ConfigStore().update([](ConfigTree& t) { t.set(kInit, "NET DIR", " a=b [c] # "); });
    EXPECT_EQ(ConfigStore().load().get(kInit, "net dir"), " a=b [c] # ");
}

// A node found in a temporary tree would dangle at once; asking one does not compile.
template <typename T>
concept FindsNodesIn = requires(T&& tree) {
    std::forward<T>(tree).findNode("\\SYSTEM");
};
template <typename T>
concept ListsNodesOf = requires(T&& tree) {
    std::forward<T>(tree).nodes();
};
static_assert(FindsNodesIn<const ConfigTree&> && ListsNodesOf<const ConfigTree&>);
static_assert(!FindsNodesIn<ConfigTree> && !ListsNodesOf<ConfigTree>);

TEST_F(ConfigStoreTest, WriteCutOffByAFullDiskLeavesNoTemporaryAndTheOldFile) {
    const fs::path file = ConfigStore().file();
    const std::string before = readBytes(file);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The file size limit ends the process by default, as a full quota would stop a write.
        const rlimit noCore{0, 0};
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(SIGXFSZ, SIG_DFL);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        try {
            ConfigStore().update(
                [](ConfigTree& t) { t.set(kInit, "NET DIR", std::string(20000, 'x')); });
        } catch (const EngineError&) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "cannot limit the file size";
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the write cannot have succeeded";
    EXPECT_EQ(readBytes(file), before);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
            << entry.path();
}

TEST_F(ConfigStoreTest, StaleTemporariesOfTheFileGoWithTheNextWriteAndNothingElse) {
    const fs::path dir = ConfigStore().file().parent_path();
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const std::vector<std::string> stale = {"engine.cfg.tmp.4242.17", "engine.cfg.tmp.1.2"};
    const std::vector<std::string> kept = {"engine.cfg.tmp.notes", "engine.cfg.tmp.4242.17.bak",
                                           "engine.cfg.tmp.4242",  "other.cfg.tmp.4242.17",
                                           "engine.cfg.tmp..17",   "engine.cfg.bak"};
    for (const std::string& name : stale)
        writeBytes(dir / name, "[\\HALF");
    for (const std::string& name : kept)
        writeBytes(dir / name, "keep me");
    for (const auto& entry : fs::directory_iterator(dir))
        fs::last_write_time(entry.path(), hourAgo);
    // Changed after the next writer takes the lock: it may be another writer's, and stays.
    const std::string fresh = "engine.cfg.tmp.4242.18";
    writeBytes(dir / fresh, "[\\HALF");
    fs::last_write_time(dir / fresh, fs::file_time_type::clock::now() + std::chrono::hours(1));

    ConfigStore().update([](ConfigTree& t) { t.set(kInit, "NET DIR", "C:\\Shared"); });
    EXPECT_EQ(ConfigStore().load().get(kInit, "NET DIR"), "C:\\Shared");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(readBytes(dir / name), "keep me") << name;
    EXPECT_TRUE(fs::exists(dir / fresh));
}

TEST_F(ConfigStoreTest, FolderOrOtherNonFileInTheFilesPlaceIsAnErrorNamingIt) {
    const fs::path file = ConfigStore().file();
    fs::remove(file);
    fs::create_directory(file);
    const EngineError folder = engineErrorOf([] { ConfigStore().load(); });
    EXPECT_EQ(folder.code(), ErrorCode::Io);
    EXPECT_TRUE(mentions(folder, "'" + file.string() + "'")) << folder.what();
    EXPECT_TRUE(mentions(folder, "is a folder, not a file")) << folder.what();
    EXPECT_THROW(ConfigStore().update([](ConfigTree& t) { aliases::set(t, "Other", "/x"); }),
                 EngineError);
    EXPECT_TRUE(fs::is_directory(file));

    // A device read as an empty text would lose every alias without a word.
    fs::remove(file);
    fs::create_symlink("/dev/null", file);
    const EngineError device = engineErrorOf([] { ConfigStore().load(); });
    EXPECT_EQ(device.code(), ErrorCode::Io);
    EXPECT_TRUE(mentions(device, file.string())) << device.what();
}

// The permissions a file has, of the owner, group and others (0600 for the owner's alone).
int permissionsOf(const fs::path& file) {
    return static_cast<int>(fs::symlink_status(file).permissions() & fs::perms::all);
}

TEST_F(ConfigStoreTest, FileAndLockAreTheOwnersAloneAlsoWhenTheyWereOpenToAll) {
    const fs::path file = ConfigStore().file();
    const fs::path lock = file.string() + ".lock";
    const int ownerOnly = 0600;
    // No umask takes the permissions away: the file itself must ask for them.
    const mode_t umaskBefore = ::umask(0);
    auto setSchool = [](const std::string& path) {
        ConfigStore().update([&](ConfigTree& t) { aliases::set(t, "School", path); });
    };

    // As an earlier version left them: readable by all.
    fs::permissions(file, fs::perms(0644));
    fs::permissions(lock, fs::perms(0644));
    setSchool("postgresql://teacher:s3cret@school.example/lessons");
    const int rewritten = permissionsOf(file);
    const int relocked = permissionsOf(lock);

    fs::remove(file);
    fs::remove(lock);
    setSchool("host=/tmp/pg dbname=school user=teacher password=s3cret");
    const int created = permissionsOf(file);
    const int locked = permissionsOf(lock);
    ::umask(umaskBefore);

    EXPECT_EQ(rewritten, ownerOnly);
    EXPECT_EQ(relocked, ownerOnly);
    EXPECT_EQ(created, ownerOnly);
    EXPECT_EQ(locked, ownerOnly);
    EXPECT_EQ(aliases::target(ConfigStore().load(), "School").server,
              "host=/tmp/pg dbname=school user=teacher password=s3cret");
}

TEST_F(ConfigStoreTest, ThirtyTwoThousandNodesAreReadAndEachIsFound) {
    constexpr int kCount = 32000;
    std::string text;
    for (int i = 0; i < kCount; ++i)
        text += "[\\DATABASES\\Alias" + std::to_string(i) + "\\DB INFO]\nPATH=/p/" +
                std::to_string(i) + "\n";
    // A later line of a node spelled otherwise adds to the same node.
    text += "[\\databases\\ALIAS7\\db info]\nTYPE=STANDARD\n";
    ConfigTree tree = ConfigTree::parse(text, "big.cfg");
    ASSERT_EQ(tree.nodes().size(), static_cast<size_t>(kCount));
    const auto listed = aliases::list(tree);
    ASSERT_EQ(listed.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const std::string alias = "Alias" + std::to_string(i);
        ASSERT_EQ(listed[i].first, alias);
        ASSERT_EQ(aliases::folder(tree, alias), "/p/" + std::to_string(i));
    }
    EXPECT_EQ(tree.get("\\DATABASES\\Alias7\\DB INFO", "type"), "STANDARD");

    // Removing nodes keeps every other one found where it is.
    EXPECT_TRUE(tree.removeNode("\\DATABASES\\Alias5"));
    EXPECT_EQ(tree.findNode("\\DATABASES\\Alias5\\DB INFO"), nullptr);
    EXPECT_FALSE(aliases::exists(tree, "Alias5"));
    const ConfigNode* last = tree.findNode("\\databases\\alias31999\\db info");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->entries.at(0).value, "/p/31999");
    tree.set("\\DATABASES\\Alias5\\DB INFO", "PATH", "/again");
    EXPECT_EQ(aliases::folder(tree, "Alias5"), "/again");
    EXPECT_EQ(tree.nodes().back().path, "\\DATABASES\\Alias5\\DB INFO");
    EXPECT_EQ(tree.subnodes("\\DATABASES").size(), static_cast<size_t>(kCount));
}

// Sets or unsets environment variables for the object's lifetime.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(EnginePaths, WithoutHomeTheUsersHomeFromTheUserDatabaseIsUsed) {
    const passwd* user = ::getpwuid(::getuid());
    if (!user || !user->pw_dir || user->pw_dir[0] != '/')
        GTEST_SKIP() << "this user has no home folder in the user database";
    const fs::path home = user->pw_dir;
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    for (const char* unsetOrEmpty : {static_cast<const char*>(nullptr), ""}) {
        env.set("HOME", unsetOrEmpty);
        EXPECT_EQ(paths::configFile(), home / ".config" / "wikabay-engine" / "engine.cfg");
        EXPECT_EQ(paths::dataDir(), home / ".local" / "share" / "wikabay-engine");
    }
    env.set("HOME", "/home/someone");
    EXPECT_EQ(paths::configDir(), fs::path("/home/someone/.config/wikabay-engine"));
}

// In a child that runs as a user the user database does not know, with no HOME: what the child
// finds is its exit status.
TEST(EnginePaths, WithNoHomeAtAllTheEngineSaysSoAndSharesNoFolder) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        uid_t unknown = 60000;
        while (::getpwuid(unknown) && unknown < 65000)
            ++unknown;
        // Only the superuser can become another user: elsewhere the test cannot run.
        if (::geteuid() != 0 || ::getpwuid(unknown) || ::setuid(unknown) != 0)
            ::_exit(77);
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("XDG_CONFIG_HOME", "/srv/config", 1);
        // A folder given outright needs no home.
        if (paths::configFile() != fs::path("/srv/config/wikabay-engine/engine.cfg"))
            ::_exit(1);
        ::unsetenv("XDG_CONFIG_HOME");
        for (auto ask : {&paths::configDir, &paths::dataDir}) {
            try {
                ask();
                ::_exit(2);
            } catch (const EngineError& e) {
                if (e.code() != ErrorCode::NotFound || !mentions(e, "HOME is not set") ||
                    !mentions(e, std::to_string(unknown)) || !mentions(e, "XDG_CONFIG_HOME"))
                    ::_exit(3);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot run as a user the user database does not know";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a given folder was not used, 2: a folder was given "
                                         "without a home, 3: the error does not say what is "
                                         "missing";
}

} // namespace
TEST(Aliases, AnAliasNamesAFolderOrAServerAndSaysWhich) {
    ConfigTree tree;
    aliases::set(tree, "Class", "POSTGRESQL://teacher@school.example/lessons");
    aliases::set(tree, "Home", "/data/wikabay");
    EXPECT_EQ(tree.get("\\DATABASES\\Class\\DB INFO", "TYPE"), "POSTGRESQL");
    EXPECT_EQ(tree.get("\\DATABASES\\Home\\DB INFO", "TYPE"), "STANDARD");
    const aliases::Target server = aliases::target(tree, "class");
    EXPECT_EQ(server.server, "POSTGRESQL://teacher@school.example/lessons");
    EXPECT_TRUE(server.folder.empty());
    EXPECT_EQ(aliases::target(tree, "Home").folder, "/data/wikabay");
    EXPECT_TRUE(aliases::target(tree, "Home").server.empty());
    // A folder whose name merely begins like an address is a folder.
    EXPECT_FALSE(aliases::isServerAddress("postgresql:/x"));
    EXPECT_FALSE(aliases::isServerAddress("postgres"));
    EXPECT_TRUE(aliases::isServerAddress("postgres://h/d"));
    // A libpq key=value connection string names a server too; a folder's path never begins
    // with a keyword and '='.
    const std::string keyValue = "host=/tmp/pg port=5499 dbname=school user=x password=y";
    aliases::set(tree, "Lab", keyValue);
    EXPECT_EQ(tree.get("\\DATABASES\\Lab\\DB INFO", "TYPE"), "POSTGRESQL");
    EXPECT_EQ(aliases::target(tree, "Lab").server, keyValue);
    for (const char* address : {"dbname=school", "  sslmode = require host=h", "service=x"})
        EXPECT_TRUE(aliases::isServerAddress(address)) << address;
    for (const char* folder : {"/srv/host=x", "C:\\Data=1", "./host=x", "tables", "Host=x", "=x",
                               "host", "host x=y", ""})
        EXPECT_FALSE(aliases::isServerAddress(folder)) << folder;
    try {
        aliases::folder(tree, "Class");
        ADD_FAILURE() << "a server alias has no folder";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidArgument);
        EXPECT_TRUE(mentions(e, "'Class'")) << e.what();
    }
}

} // namespace wk::engine::test
