// The registry store: case rules, a value and a subkey of one name, types, enumeration, deleting
// trees, file modes, damaged hive files, and two processes sharing a hive.
#include "platform/core/NamedMutex.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Exercises registry keys stored in SQLite hive files through the public RegKey and RegHives
// calls. The fixture points both hives at a temporary folder, and most tests then create keys
// there, change them through one handle and check the result through another. Later tests go below
// that interface: they swap or overwrite the hive file, fork processes and share one handle
// between threads. The last two read and write through the merged classes view. Order matters in
// the file and fork tests, where the moment a handle closes or a process forks is part of what is
// checked.
constexpr const char* kTansy = "SOFTWARE\\Quorlane\\Tansy";

// Points both hives at a folder of the test's own, so no test touches the user's real hives.
class Registry : public ::testing::Test
{
protected:
    // Only names the folders and does not make them. The damaged-file test relies on this, since
    // its own mkdir of "user" must succeed.
    void SetUp() override
    {
        RegHives::SetFolder(RegHive::CurrentUser, m_dir.File("user"));
        RegHives::SetFolder(RegHive::LocalMachine, m_dir.File("machine"));
    }
    // An empty folder name drops the override, so lookup goes back to the environment. This runs
    // before m_dir is destroyed and after the handles local to the test body have closed.
    void TearDown() override
    {
        RegHives::SetFolder(RegHive::CurrentUser, "");
        RegHives::SetFolder(RegHive::LocalMachine, "");
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failure
    // the test therefore goes on with a key that did not open. When the result is used as a
    // temporary, its handle ends with that statement, which the file replacement test depends on.
    static RegKey Make(RegHive hive, std::string_view path)
    {
        RegKey key;
        EXPECT_EQ(key.Create(hive, path), kErrorSuccess) << path;
        return key;
    }

    testsupport::TempDir m_dir;
};

// Restores an environment variable when the test ends.
class EnvGuard
{
public:
    // Copies the value at once, because a later setenv or unsetenv of the same name may invalidate
    // the pointer getenv returned.
    explicit EnvGuard(const char* name) : m_name(name)
    {
        if (const char* v = std::getenv(name)) {
            m_had = true;
            m_value = v;
        }
    }
    // A variable that was unset is removed again instead of being set to an empty text.
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name, m_value.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Holds the pointer, not a copy, so the name must outlive the guard; the callers pass
    // constants.
    const char* m_name;
    // Tells an unset variable from one set to an empty text, which m_value alone could not.
    bool m_had = false;
    std::string m_value;
};

// A child killed by a signal gives -1, which no exit code can equal, so a crash is not mistaken
// for success or for one of the numbered failures.
int WaitChild(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Asks for index 0, 1, 2 and so on until a call does not succeed; past the last subkey that is
// kErrorNoMoreItems. The keys must not change during the walk, or indexes would shift.
std::vector<std::string> SubKeys(const RegKey& key)
{
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; key.EnumKey(i, name) == kErrorSuccess; ++i)
        names.push_back(name);
    return names;
}

std::vector<std::string> ValueNames(const RegKey& key)
{
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; key.EnumValue(i, name) == kErrorSuccess; ++i)
        names.push_back(name);
    return names;
}

// The mask drops the file type and keeps the permission and special bits: 0100600 becomes 0600. A
// missing file gives 0, so it fails a comparison with 0600 or 0700.
mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase)
{
    bool created = false;
    RegKey key;
    ASSERT_EQ(key.Create(RegHive::CurrentUser, kTansy, &created), kErrorSuccess);
    EXPECT_TRUE(created);
    ASSERT_EQ(key.SetString("SyncDirPath", "/a;/b;"), kErrorSuccess);

    RegKey again;
    // Other case in all three parts and a trailing backslash still reach the same key. The flag is
    // true from the first Create, so the check below also proves that Create writes false.
    ASSERT_EQ(again.Create(RegHive::CurrentUser, "software\\QUORLANE\\tansy\\", &created), kErrorSuccess);
    EXPECT_FALSE(created);
    std::string text;
    EXPECT_EQ(again.QueryString("SYNCDIRPATH", text), kErrorSuccess);
    EXPECT_EQ(text, "/a;/b;");
    // Writing under another spelling replaces the value; the name keeps its first spelling.
    ASSERT_EQ(again.SetString("syncdirpath", "/c;"), kErrorSuccess);
    // Read through the first handle after the second one wrote, so this also shows that handles to
    // one key do not keep separate views.
    EXPECT_EQ(ValueNames(key), std::vector<std::string>{"SyncDirPath"});
    EXPECT_EQ(key.QueryString("SyncDirPath", text), kErrorSuccess);
    EXPECT_EQ(text, "/c;");

    RegKey software;
    ASSERT_EQ(software.Open(RegHive::CurrentUser, "Software"), kErrorSuccess);
    // The later Create spelled it "QUORLANE", yet the spelling of the first creation is listed,
    // and just once.
    EXPECT_EQ(SubKeys(software), std::vector<std::string>{"Quorlane"});
    // Non-ASCII names fold too, as the system's registry folds them.
    Make(RegHive::CurrentUser, "SOFTWARE\\\xC3\x84pfel"); // Äpfel
    // The two spellings differ in bytes: C3 84 against C3 A4. Folding only A to Z would leave them
    // unequal and this Open would fail.
    RegKey folded;
    EXPECT_EQ(folded.Open(RegHive::CurrentUser, "software\\\xC3\xA4PFEL"), kErrorSuccess); // äPFEL

    RegKey missing;
    EXPECT_EQ(missing.Open(RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Nothing"), kErrorFileNotFound);
    EXPECT_FALSE(missing.IsOpen());
    // A failed Open leaves the handle closed, and a query on it reports the handle, not a missing
    // value.
    EXPECT_EQ(missing.QueryString("x", text), kErrorInvalidHandle);
}

TEST_F(Registry, ValueAndSubkeyMayShareOneName)
{
    RegKey tansy = Make(RegHive::CurrentUser, kTansy);
    ASSERT_EQ(tansy.SetString("SyncDir", "/home/u/Sync"), kErrorSuccess);
    RegKey syncDir;
    ASSERT_EQ(syncDir.Create(tansy, "SyncDir"), kErrorSuccess);
    ASSERT_EQ(syncDir.SetString("100200", "/home/u/Sync"), kErrorSuccess);

    // Removes the value while the subkey of that name stays, then the reverse below, so neither
    // deletion may reach the other kind of entry.
    EXPECT_EQ(tansy.DeleteValue("SyncDir"), kErrorSuccess);
    std::string text;
    EXPECT_EQ(syncDir.QueryString("100200", text), kErrorSuccess);
    ASSERT_EQ(tansy.SetString("SyncDir", "again"), kErrorSuccess);
    // The subkey still holds a value and has an open handle. Neither blocks DeleteKey; subkeys do,
    // as the tree test shows.
    EXPECT_EQ(tansy.DeleteKey("SyncDir"), kErrorSuccess);
    EXPECT_EQ(tansy.QueryString("SyncDir", text), kErrorSuccess);
    EXPECT_EQ(text, "again");
}

TEST_F(Registry, TypesKeepTheirNumbersAndData)
{
    RegKey key = Make(RegHive::CurrentUser, kTansy);
    // The zero bytes show that binary data goes by its length and is not cut at a terminator.
    const uint8_t blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(key.SetString("User_ID", "\xE4\xB8\xAD 13800000000"), kErrorSuccess);
    ASSERT_EQ(key.SetDword("NetStateChange", static_cast<uint32_t>(-1)), kErrorSuccess);
    ASSERT_EQ(key.SetQword("Big", 0x0102030405060708ull), kErrorSuccess);
    ASSERT_EQ(key.SetBinary("Blob", blob, sizeof(blob)), kErrorSuccess);
    // An empty name addresses the key's default value, which is stored and read like a named one.
    ASSERT_EQ(key.SetString("", "default value"), kErrorSuccess);
    ASSERT_EQ(key.SetString("Empty", ""), kErrorSuccess);

    // Types are written as plain numbers so that a changed constant makes the test fail. Texts are
    // expected without a terminating zero and integers with the low byte first: 0x0102030405060708
    // reads back as 8, 7, down to 1.
    const struct
    {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    } cases[] = {
        {"User_ID", 1, {0xE4, 0xB8, 0xAD, ' ', '1', '3', '8', '0', '0', '0', '0', '0', '0', '0', '0'}},
        {"NetStateChange", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Big", 11, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"Blob", 3, {0, 1, 2, 0xFF}},
        {"", 1, {'d', 'e', 'f', 'a', 'u', 'l', 't', ' ', 'v', 'a', 'l', 'u', 'e'}},
        {"Empty", 1, {}},
    };
    for (const auto& c : cases) {
        uint32_t type = 0;
        // Starts with one byte so that a query which leaves the vector alone is noticed, above all
        // for "Empty", whose expected data has no bytes.
        std::vector<uint8_t> data{42};
        EXPECT_EQ(key.QueryValue(c.name, &type, &data), kErrorSuccess) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }

    uint32_t dword = 0;
    uint64_t qword = 0;
    std::vector<uint8_t> bytes;
    std::string text = "unchanged";
    EXPECT_EQ(key.QueryDword("NetStateChange", dword), kErrorSuccess);
    EXPECT_EQ(static_cast<int>(dword), -1);
    EXPECT_EQ(key.QueryQword("Big", qword), kErrorSuccess);
    EXPECT_EQ(qword, 0x0102030405060708ull);
    EXPECT_EQ(key.QueryBinary("Blob", bytes), kErrorSuccess);
    // A reader that wants one type does not take another.
    EXPECT_EQ(key.QueryDword("User_ID", dword), kErrorUnsupportedType);
    EXPECT_EQ(key.QueryString("NetStateChange", text), kErrorUnsupportedType);
    EXPECT_EQ(key.QueryBinary("Big", bytes), kErrorUnsupportedType);
    EXPECT_EQ(key.QueryString("Nothing", text), kErrorFileNotFound);
    // A text longer than the reader's buffer is refused whole; characters, not bytes, count.
    EXPECT_EQ(key.QueryString("User_ID", text, 12), kErrorMoreData);
    // Three failed queries came before this: wrong type, missing value and too long a text. None
    // may touch the caller's string.
    EXPECT_EQ(text, "unchanged");
    // The text is one three-byte character, a space and 11 digits: 13 characters in 15 bytes. A
    // limit of 13 is enough, so the limit counts no terminator, and a limit taken in bytes would
    // fail here.
    EXPECT_EQ(key.QueryString("User_ID", text, 13), kErrorSuccess);
    // Sizes that do not fit the type are refused.
    EXPECT_EQ(key.SetValue("Bad", kRegDword, blob, 3), kErrorInvalidParameter);
    EXPECT_EQ(key.SetValue("Bad", kRegQword, blob, 4), kErrorInvalidParameter);
    // Four bytes would fit a DWORD, so it is the type number 7 that is refused here, not the size.
    EXPECT_EQ(key.SetValue("Bad", 7, blob, 4), kErrorInvalidParameter);
    // Confirms that none of the refused writes left a value behind.
    EXPECT_EQ(key.DeleteValue("Bad"), kErrorFileNotFound);
}

TEST_F(Registry, EnumeratesSubkeysByNameAndValuesInCreationOrder)
{
    RegKey key = Make(RegHive::CurrentUser, kTansy);
    // Each Create also makes the missing parent, so the three subkeys exist through their "deeper"
    // children. Those grandchildren must not show up in the list or the count.
    for (const char* sub : {"zeta", "Alpha", "beta"})
        Make(RegHive::CurrentUser, std::string(kTansy) + "\\" + sub + "\\deeper");
    for (const char* value : {"firstboot", "CurUserNum", "Crash"})
        ASSERT_EQ(key.SetString(value, "1"), kErrorSuccess);
    ASSERT_EQ(key.SetString("FIRSTBOOT", "0"), kErrorSuccess); // replacing keeps the place

    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"firstboot", "CurUserNum", "Crash"}));
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(key.EnumValue(0, name, &type, &data), kErrorSuccess);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(data, std::vector<uint8_t>{'0'});
    // Three entries use indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(key.EnumKey(3, name), kErrorNoMoreItems);
    EXPECT_EQ(key.EnumValue(3, name), kErrorNoMoreItems);
    uint32_t subKeys = 0, values = 0;
    EXPECT_EQ(key.QueryInfo(&subKeys, &values), kErrorSuccess);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(values, 3u);
}

TEST_F(Registry, DeletesKeysAndTrees)
{
    RegKey root = Make(RegHive::CurrentUser, "Software\\Classes");
    RegKey clsid = Make(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{A7DEC21D}\\InProcServer32");
    ASSERT_EQ(clsid.SetString("", "/opt/tansy/lib.so"), kErrorSuccess);
    Make(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{A7DEC21D}\\DefaultIcon");
    Make(RegHive::CurrentUser, "Software\\Classes\\Other");

    // A key with subkeys is not deleted by DeleteKey.
    EXPECT_EQ(root.DeleteKey("CLSID"), kErrorAccessDenied);
    EXPECT_EQ(root.DeleteKey("Missing"), kErrorFileNotFound);
    // The path has two levels and another case, and everything below {A7DEC21D} goes too,
    // including the key that clsid still has open.
    EXPECT_EQ(root.DeleteTree("clsid\\{a7dec21d}"), kErrorSuccess);
    RegKey gone;
    EXPECT_EQ(gone.Open(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{A7DEC21D}"), kErrorFileNotFound);
    // A handle to a deleted key says so, also once a key of the same path exists again.
    std::string text;
    // The handle stays tied to the key it opened and does not look its path up again. Otherwise
    // the write below would land in the newly created key.
    EXPECT_EQ(clsid.QueryString("", text), kErrorKeyDeleted);
    Make(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{A7DEC21D}\\InProcServer32");
    EXPECT_EQ(clsid.SetString("", "x"), kErrorKeyDeleted);
    // DeleteKey accepts a path of several levels; it works here because the last key has no
    // subkeys.
    EXPECT_EQ(root.DeleteKey("CLSID\\{A7DEC21D}\\InProcServer32"), kErrorSuccess);

    // An empty subkey empties the key but keeps it.
    ASSERT_EQ(root.SetDword("Count", 3), kErrorSuccess);
    EXPECT_EQ(root.DeleteTree(""), kErrorSuccess);
    // Both start at 1 so that a QueryInfo which writes nothing cannot pass for an empty key.
    uint32_t subKeys = 1, values = 1;
    EXPECT_EQ(root.QueryInfo(&subKeys, &values), kErrorSuccess);
    EXPECT_EQ(subKeys + values, 0u);
    RegKey software;
    ASSERT_EQ(software.Open(RegHive::CurrentUser, "Software"), kErrorSuccess);
    EXPECT_EQ(SubKeys(software), std::vector<std::string>{"Classes"});
    // The hive's root itself cannot go.
    RegKey hiveRoot;
    ASSERT_EQ(hiveRoot.Open(RegHive::CurrentUser, ""), kErrorSuccess);
    EXPECT_EQ(hiveRoot.DeleteKey(""), kErrorAccessDenied);
    // Emptying the root is allowed although deleting it is not: its subkeys go and the handle
    // stays usable.
    EXPECT_EQ(hiveRoot.DeleteTree(""), kErrorSuccess);
    EXPECT_TRUE(SubKeys(hiveRoot).empty());
}

TEST_F(Registry, HivesAreSeparatePrivateFiles)
{
    RegKey user = Make(RegHive::CurrentUser, kTansy);
    ASSERT_EQ(user.SetString("Crash", "1"), kErrorSuccess);
    RegKey machine = Make(RegHive::LocalMachine, kTansy);
    ASSERT_EQ(machine.SetString("UpLoadLog", "1"), kErrorSuccess);
    std::string text;
    // The same path exists in both hives, so the missing value shows that the data is separate,
    // not just the file names.
    EXPECT_EQ(machine.QueryString("Crash", text), kErrorFileNotFound);

    EXPECT_EQ(RegHives::FilePath(RegHive::CurrentUser), m_dir.File("user") + "/hkcu.db");
    EXPECT_EQ(RegHives::FilePath(RegHive::LocalMachine), m_dir.File("machine") + "/hklm.db");
    for (const char* hive : {"user/hkcu.db", "machine/hklm.db"}) {
        EXPECT_EQ(ModeOf(m_dir.File(hive)), 0600u) << hive;
        EXPECT_EQ(ModeOf(m_dir.File(hive) + "-wal"), 0600u) << hive; // there while a key is open
    }
    EXPECT_EQ(ModeOf(m_dir.File("user")), 0700u);
    EXPECT_EQ(ModeOf(m_dir.File("machine")), 0700u);
}

TEST_F(Registry, FolderComesFromSetterThenVariableThenXdg)
{
    // Declared before the first change, so the old values come back on every way out of the test,
    // a failed ASSERT included.
    const EnvGuard machine(RegHives::kMachineEnv), data("XDG_DATA_HOME"), config("XDG_CONFIG_HOME");
    // SetUp has set a folder, and a set folder wins over the environment, so it must be cleared
    // before the variables can be seen. This test only asks for paths and opens no hive.
    RegHives::SetFolder(RegHive::LocalMachine, "");
    ASSERT_EQ(setenv(RegHives::kMachineEnv, "/opt/tansy/registry", 1), 0);
    EXPECT_EQ(RegHives::Folder(RegHive::LocalMachine), "/opt/tansy/registry");
    ASSERT_EQ(unsetenv(RegHives::kMachineEnv), 0);
    ASSERT_EQ(setenv("XDG_DATA_HOME", "/xdg/data", 1), 0);
    // The XDG folder gets "Tansy/registry" added, while the path from the machine variable above
    // is used as it stands.
    EXPECT_EQ(RegHives::Folder(RegHive::LocalMachine), "/xdg/data/Tansy/registry");
    RegHives::SetFolder(RegHive::CurrentUser, "");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", "/xdg/config", 1), 0);
    EXPECT_EQ(RegHives::FilePath(RegHive::CurrentUser), "/xdg/config/Tansy/registry/hkcu.db");
    // XDG_CONFIG_HOME is still set at this point, which proves that the setter comes first.
    RegHives::SetFolder(RegHive::CurrentUser, "/set/by/test");
    EXPECT_EQ(RegHives::Folder(RegHive::CurrentUser), "/set/by/test");
}

TEST_F(Registry, DamagedHiveFileGivesAnErrorAndStaysAsItWas)
{
    ASSERT_EQ(mkdir(m_dir.File("user").c_str(), 0700), 0);
    const std::string garbage(8192, '\x5A');
    testsupport::WriteFile(m_dir.File("user/hkcu.db"), garbage);
    RegKey key;
    EXPECT_EQ(key.Create(RegHive::CurrentUser, kTansy), kErrorBadDb);
    // Open is tried after Create, so a failed Create must not leave anything that lets the file
    // pass later.
    EXPECT_EQ(key.Open(RegHive::CurrentUser, kTansy), kErrorBadDb);
    // Compared inside EXPECT_TRUE so that a failure does not print 8192 bytes twice.
    EXPECT_TRUE(testsupport::ReadFile(m_dir.File("user/hkcu.db")) == garbage);

    // A database of something else is not taken over either.
    ASSERT_EQ(mkdir(m_dir.File("machine").c_str(), 0700), 0);
    const std::string other = m_dir.File("machine/hklm.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(x); INSERT INTO notes VALUES('keep')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Closed before the bytes are read, so the copy in before is the finished file and a later
    // difference can only come from the registry code.
    sqlite3_close(db);
    const std::string before = testsupport::ReadFile(other);
    EXPECT_EQ(key.Create(RegHive::LocalMachine, kTansy), kErrorBadDb);
    EXPECT_TRUE(testsupport::ReadFile(other) == before);
}

// A closed key's connection waits for the next key of the same file; it must never serve a file that
// was replaced or overwritten meanwhile.
TEST_F(Registry, AFileReplacedAfterItsKeysClosedIsReadAnew)
{
    const std::string file = m_dir.File("user/hkcu.db");
    // The temporary key closes at the end of this statement, which leaves no open handle when the
    // file is moved below.
    Make(RegHive::CurrentUser, kTansy).SetString("PassID", "first");

    // Another hive moved in its place: its values are the ones read.
    const std::string saved = m_dir.File("saved.db");
    ASSERT_EQ(rename(file.c_str(), saved.c_str()), 0);
    // SQLite finds the WAL and its index by the database's path. Left in place, they would be
    // taken as belonging to the new file created next.
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    Make(RegHive::CurrentUser, kTansy).SetString("PassID", "second");
    std::string text;
    EXPECT_EQ(Make(RegHive::CurrentUser, kTansy).QueryString("PassID", text), kErrorSuccess);
    EXPECT_EQ(text, "second");

    // A key held open on the file while another takes its place: once closed, its connection never
    // serves the newer file, and closing it leaves the newer file's WAL alone.
    RegKey held = Make(RegHive::CurrentUser, kTansy);
    // This rename replaces the earlier saved.db. The held handle still refers to the moved file,
    // although its path no longer leads there.
    ASSERT_EQ(rename(file.c_str(), saved.c_str()), 0);
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    RegKey newer = Make(RegHive::CurrentUser, kTansy);
    ASSERT_EQ(newer.SetString("PassID", "third"), kErrorSuccess);
    // The order is the point: the old handle closes while newer is still open. SQLite's last
    // connection to a database deletes the WAL by name, and at that name now lies the newer
    // file's, which may hold "third" alone.
    held.Close();
    EXPECT_EQ(Make(RegHive::CurrentUser, kTansy).QueryString("PassID", text), kErrorSuccess);
    EXPECT_EQ(text, "third");
    // With both handles closed, the next read may take up a waiting connection, which must be the
    // one to the newer file.
    newer.Close();
    EXPECT_EQ(Make(RegHive::CurrentUser, kTansy).QueryString("PassID", text), kErrorSuccess);
    EXPECT_EQ(text, "third");

    // The file overwritten in place: an error, and the bytes stay as they are.
    const std::string garbage(8192, '\x5A');
    testsupport::WriteFile(file, garbage);
    RegKey key;
    // Must fail even though a key of this path was open and closed a moment ago, so a waiting
    // connection may not answer from what it had already read.
    EXPECT_EQ(key.Open(RegHive::CurrentUser, kTansy), kErrorBadDb);
    EXPECT_EQ(key.Create(RegHive::CurrentUser, kTansy), kErrorBadDb);
    EXPECT_TRUE(testsupport::ReadFile(file) == garbage);
}

// Process A writes, process B (already running, waiting on a pipe) reads at once. No hive is open in
// this process when it forks: a connection must not cross fork().
TEST_F(Registry, WriteInOneProcessIsReadInAnotherAtOnce)
{
    // The pipe holds the reader back until the values are written; one byte is the signal to go.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t reader = fork();
    if (reader == 0) {
        // The child must close its own copy of the write end. Otherwise read would not see the end
        // of the pipe if the parent gave up, and the child would wait for ever.
        close(go[1]);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(2); // the writer gave up
        RegKey key;
        std::string text;
        uint32_t net = 0;
        if (key.Open(RegHive::CurrentUser, kTansy) != kErrorSuccess)
            _exit(3);
        if (key.QueryString("PassID", text) != kErrorSuccess || text != "pass-123")
            _exit(4);
        if (key.QueryDword("NetStateChange", net) != kErrorSuccess || net != 1)
            _exit(5);
        // Uses _exit so that the child does not run on into the test program or flush output
        // buffers copied from the parent. The codes 2 to 5 name the step that failed.
        _exit(0);
    }
    close(go[0]);
    {
        RegKey key = Make(RegHive::CurrentUser, kTansy);
        EXPECT_EQ(key.SetString("PassID", "pass-123"), kErrorSuccess);
        EXPECT_EQ(key.SetDword("NetStateChange", 1), kErrorSuccess);
        // Sent after both values are set, while the key is open, so the reader cannot depend on
        // the writer closing the hive first.
        EXPECT_EQ(write(go[1], "x", 1), 1);
        close(go[1]);                    // the reader also ends if the write above failed
        EXPECT_EQ(WaitChild(reader), 0); // read while this process still holds the key open
    }
}

// Two processes each add 1 to one DWORD 1000 times, read-modify-write under a named mutex.
TEST_F(Registry, IncrementsUnderNamedMutexFromTwoProcessesAddUp)
{
    // The process id keeps two runs of this test at the same time from sharing one mutex.
    const std::string mutexName = "registry-test-counter." + std::to_string(getpid());
    // Runs in each child, which makes its own mutex object and opens its own key after the fork. A
    // nonzero result names the failed step; returning with the lock held is harmless to the other
    // child, because it is freed when the process ends.
    auto worker = [&]() -> int {
        plat::NamedMutex mutex(mutexName);
        RegKey key;
        if (key.Create(RegHive::CurrentUser, kTansy) != kErrorSuccess)
            return 2;
        for (int i = 0; i < 1000; ++i) {
            if (mutex.Lock() != plat::WaitResult::Acquired)
                return 3;
            // Starts at 0 because the first round finds no value: kErrorFileNotFound leaves the
            // count at 0 and 1 is stored.
            uint32_t count = 0;
            const long rc = key.QueryDword("Counter", count);
            if (rc != kErrorSuccess && rc != kErrorFileNotFound)
                return 4;
            if (key.SetDword("Counter", count + 1) != kErrorSuccess)
                return 5;
            mutex.Unlock();
        }
        return 0;
    };
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        // The child must leave here, or it would continue the loop and fork children of its own.
        if (child == 0)
            _exit(worker());
    }
    for (const pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);
    RegKey key;
    ASSERT_EQ(key.Open(RegHive::CurrentUser, kTansy), kErrorSuccess);
    uint32_t count = 0;
    EXPECT_EQ(key.QueryDword("Counter", count), kErrorSuccess);
    // 2 processes times 1000 rounds. One lost update, where both read the same count and each
    // stored count + 1, would give 1999.
    EXPECT_EQ(count, 2000u);
}

// One handle shared by threads: each call stays one whole transaction.
TEST_F(Registry, OneHandleServesSeveralThreads)
{
    // The threads use this key by reference, so it has to stay open until all of them are joined.
    RegKey key = Make(RegHive::CurrentUser, kTansy);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&key, t] {
            for (int i = 0; i < 50; ++i) {
                // Thread and round together make each name unique, such as "v2-17", so no thread
                // overwrites what another is about to read back.
                const std::string name = "v" + std::to_string(t) + "-" + std::to_string(i);
                EXPECT_EQ(key.SetDword(name, static_cast<uint32_t>(i)), kErrorSuccess);
                uint32_t back = 0;
                EXPECT_EQ(key.QueryDword(name, back), kErrorSuccess);
                EXPECT_EQ(back, static_cast<uint32_t>(i));
            }
        });
    for (auto& thread : threads)
        thread.join();
    uint32_t values = 0;
    EXPECT_EQ(key.QueryInfo(nullptr, &values), kErrorSuccess);
    // 4 threads times 50 names; a smaller number would mean that a write was lost.
    EXPECT_EQ(values, 200u);
}

// HKCR: the user's classes over the machine's, one view for reading, writes where the key lives.
TEST_F(Registry, ClassesRootReadsTheUsersClassesBeforeTheMachines)
{
    Make(RegHive::LocalMachine, "Software\\Classes\\CLSID\\{A}\\InprocServer32").SetString("", "/machine/a.so");
    RegKey machineOnly = Make(RegHive::LocalMachine, "Software\\Classes\\CLSID\\{A}");
    ASSERT_EQ(machineOnly.SetString("InfoTip", "machine tip"), kErrorSuccess);
    Make(RegHive::LocalMachine, "Software\\Classes\\CLSID\\{B}").SetString("", "machine only");
    Make(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{A}\\InprocServer32").SetString("", "/user/a.so");
    Make(RegHive::CurrentUser, "Software\\Classes\\CLSID\\{C}").SetString("", "user only");

    RegKey server;
    ASSERT_EQ(server.Open(RegHive::ClassesRoot, "clsid\\{a}\\InprocServer32"), kErrorSuccess);
    std::string path;
    // Both hives have this default value, and the user's is returned.
    EXPECT_EQ(server.QueryString("", path), kErrorSuccess);
    EXPECT_EQ(path, "/user/a.so");

    // A value only the machine has shows through the user's key of the same name.
    RegKey a;
    ASSERT_EQ(a.Open(RegHive::ClassesRoot, "CLSID\\{A}"), kErrorSuccess);
    std::string tip;
    EXPECT_EQ(a.QueryString("InfoTip", tip), kErrorSuccess);
    EXPECT_EQ(tip, "machine tip");
    // The user's {A} has no value of its own, so the single name listed comes from the machine's
    // key.
    EXPECT_EQ(ValueNames(a), (std::vector<std::string>{"InfoTip"}));

    RegKey clsid;
    ASSERT_EQ(clsid.Open(RegHive::ClassesRoot, "CLSID"), kErrorSuccess);
    // {A} is in both hives and is listed once, {B} comes from the machine and {C} from the user,
    // in one sorted list.
    EXPECT_EQ(SubKeys(clsid), (std::vector<std::string>{"{A}", "{B}", "{C}"}));
    uint32_t subKeys = 0;
    ASSERT_EQ(clsid.QueryInfo(&subKeys, nullptr), kErrorSuccess);
    EXPECT_EQ(subKeys, 3u);
    RegKey b;
    EXPECT_EQ(b.Open(clsid, "{B}"), kErrorSuccess); // a child of a merged key is merged again
    std::string name;
    EXPECT_EQ(b.QueryString("", name), kErrorSuccess);
    EXPECT_EQ(name, "machine only");
    EXPECT_EQ(b.Open(RegHive::ClassesRoot, "CLSID\\{D}"), kErrorFileNotFound);
}

TEST_F(Registry, ClassesRootWritesWhereTheKeyLivesAndCreatesUnderTheMachine)
{
    Make(RegHive::CurrentUser, "Software\\Classes\\Mine");
    RegKey mine;
    // Create finds the key in the user's hive and opens it there, so the write below goes to the
    // user's file and no machine key is made.
    ASSERT_EQ(mine.Create(RegHive::ClassesRoot, "Mine"), kErrorSuccess);
    ASSERT_EQ(mine.SetString("", "written"), kErrorSuccess);
    RegKey newOne;
    bool created = false;
    // Neither hive has "New", so both levels are created under the machine's classes, as the
    // direct opens below confirm.
    ASSERT_EQ(newOne.Create(RegHive::ClassesRoot, "New\\Sub", &created), kErrorSuccess);
    EXPECT_TRUE(created);
    ASSERT_EQ(newOne.SetDword("n", 7), kErrorSuccess);

    std::string text;
    RegKey userMine;
    ASSERT_EQ(userMine.Open(RegHive::CurrentUser, "Software\\Classes\\Mine"), kErrorSuccess);
    EXPECT_EQ(userMine.QueryString("", text), kErrorSuccess);
    EXPECT_EQ(text, "written");
    RegKey machineNew;
    EXPECT_EQ(machineNew.Open(RegHive::LocalMachine, "Software\\Classes\\New\\Sub"), kErrorSuccess);
    RegKey userNew;
    EXPECT_EQ(userNew.Open(RegHive::CurrentUser, "Software\\Classes\\New"), kErrorFileNotFound);

    // Deleting through the view removes the user's key first; the machine's then shows again.
    Make(RegHive::LocalMachine, "Software\\Classes\\Mine").SetString("", "machine's");
    RegKey classes;
    ASSERT_EQ(classes.Open(RegHive::ClassesRoot, ""), kErrorSuccess);
    // Both hives now have "Mine". One call removes the user's tree and leaves the machine's, so
    // success does not mean that the name is gone from the view.
    ASSERT_EQ(classes.DeleteTree("Mine"), kErrorSuccess);
    RegKey seen;
    ASSERT_EQ(seen.Open(RegHive::ClassesRoot, "Mine"), kErrorSuccess);
    EXPECT_EQ(seen.QueryString("", text), kErrorSuccess);
    EXPECT_EQ(text, "machine's");
}
