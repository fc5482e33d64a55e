// The local scan on fixture folders: what it records, when it computes a digest again, and that
// nothing it could not read (an unreadable folder, a missing bound folder, a path too long, a walk cut
// short by a pause) loses its rows.
#include "EngineUserDb.h"
#include "engine/ScanLocal.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

const std::string kId = "1001";

std::mutex g_lock;
std::vector<int> g_codes;
std::vector<std::string> g_rows; // REL_DIR of the notices that carry a task row
CTansyiEventProcesser* g_pauseOnCount = nullptr;

int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_SCANLOCAL_COUNT && g_pauseOnCount)
        g_pauseOnCount->OnPauseSync(TheApp().NewActiveSyncTimeStamp());
    std::lock_guard<std::mutex> guard(g_lock);
    g_codes.push_back(code);
    if (param && (code == TANSYI_NOTIFY_LOCAL_CHANGE || code == TANSYI_NOTIFY_FILE_SIZE_INVALID ||
                  code == TANSYI_NOTIFY_DIR_TOO_DEEP))
        g_rows.push_back(static_cast<const tagTaskTableRow*>(param)->REL_DIR);
    return 0;
}

// Root is exempt from permission checks; a folder made unreadable must be unreadable to this thread
// too, so the checks are switched on for it (capabilities are per thread) while the object lives.
class CPermissionChecks
{
public:
    CPermissionChecks()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~bits;
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~CPermissionChecks()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

class ScanLocalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheApp().SetNotifyCallback(&OnNotify);
        m_root = m_db.Dir().File("sync");
        ASSERT_EQ(::mkdir(m_root.c_str(), 0700), 0);
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, kId, m_root, "0"}));
    }
    void TearDown() override
    {
        g_pauseOnCount = nullptr;
        if (CTansyiEventProcesser::IsPauseSync())
            m_commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
        TheApp().SetNotifyCallback(nullptr);
    }

    void Write(const std::string& relPath, const std::string& content)
    {
        testsupport::WriteFile(m_root + "/" + relPath, content);
    }
    void MakeDir(const std::string& relPath)
    {
        ASSERT_EQ(::mkdir((m_root + "/" + relPath).c_str(), 0700), 0);
    }
    // Sets a file's modification time, seconds since 1970.
    void SetTime(const std::string& relPath, time_t when)
    {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_root + "/" + relPath).c_str(), times, 0), 0);
    }

    bool Scan() { return m_scan.ScanLocal(m_root, kId); }

    // The binding's rows by their path below the bound folder ("sub/b.txt").
    std::map<std::string, tagLocalRow> Rows()
    {
        std::map<std::string, tagLocalRow> keyed;
        m_db.Db().SelectAllKeyedByPath(keyed);
        std::map<std::string, tagLocalRow> rows;
        const std::string prefix = "/" + kId + "/";
        for (auto& [key, row] : keyed)
            if (key.compare(0, prefix.size(), prefix) == 0)
                rows[key.substr(prefix.size())] = row;
        return rows;
    }
    static int Count(int code)
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return static_cast<int>(std::count(g_codes.begin(), g_codes.end(), code));
    }
    void SetStoredMd5(const std::string& relPath, const std::string& md5)
    {
        tagLocalRow row = Rows().at(relPath);
        row.MD5 = md5;
        ASSERT_TRUE(m_db.Db().UpdateLocalTable(row));
    }

    CEngineUserDb m_db;
    CTansyiEventProcesser m_commands;
    CScanLocal m_scan;
    std::string m_root;
};

TEST_F(ScanLocalTest, RecordsFoldersAndFilesAndRefusesHiddenAndEmptyOnes)
{
    Write("a.txt", "alpha");
    MakeDir("sub");
    Write("sub/b.txt", "bravo!");
    Write("empty.txt", "");
    Write(".hidden", "secret");
    ASSERT_TRUE(Scan());

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at("a.txt").LOCAL_TYPE, "F");
    EXPECT_EQ(rows.at("a.txt").LOCAL_SIZE, 5);
    EXPECT_EQ(rows.at("a.txt").MD5, testsupport::Md5OfFile(m_root + "/a.txt"));
    EXPECT_EQ(rows.at("a.txt").CATALOG_NUM, -1);
    EXPECT_EQ(rows.at("a.txt").SYNCSTATE, TASK_WAITING);
    EXPECT_EQ(rows.at("a.txt").LOCAL_TIME.size(), 14u);
    EXPECT_EQ(rows.at("sub").LOCAL_TYPE, "D");
    EXPECT_EQ(rows.at("sub").CATALOG_NUM, 1);
    EXPECT_EQ(rows.at("sub/b.txt").LOCAL_RELPATH, "/" + kId + "/sub/");
    EXPECT_EQ(Count(TANSYI_NOTIFY_LOCAL_CHANGE), 1);
    EXPECT_EQ(g_rows, std::vector<std::string>{"/" + kId + "/empty.txt"});

    // What is gone from the disk leaves the table.
    ASSERT_EQ(::unlink((m_root + "/sub/b.txt").c_str()), 0);
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Rows().count("sub/b.txt"), 0u);
    EXPECT_EQ(Rows().size(), 2u);
}

// A download's temporary file stays while a download of its file has not ended: its bytes may be
// coming in, or it resumes from them. One no such download claims is left over (its download given up,
// or its folder renamed away from under it) and goes; so does a patched download's. A hidden file of the
// user's that only looks alike at the start stays, as does a folder of that name.
TEST_F(ScanLocalTest, LeftOverTemporaryFilesOfDownloadsGoAndClaimedOnesStay)
{
    MakeDir("old");
    MakeDir("old/.f.txt.~$tansy_tmp");
    const struct
    {
        const char* path;
        bool kept;
    } cases[] = {
        {"old/.e.txt.~$tansy_tmp", false},       // its download of pics/e.txt was given up
        {"old/.g.log.~$tansy_tmp", true},        // a download of g.log waits to be tried again
        {"old/.c.md.ab12cd.~$tansy_tmp", false}, // a patched download's, left over
        {".a.txt.~$tansy_tmp", true},            // its download runs
        {".d.bin.~$tansy_tmp", false},           // its download ended
        {".e.txt.~$tansy_tmp.keep", true},       // the user's
    };
    for (const auto& c : cases)
        Write(c.path, "partial");
    for (const auto& [type, relDir, state] :
         {std::tuple{DOWNLOAD, "/pics/e.txt", TASK_FAILED},
          std::tuple{DOWNLOAD, "/docs/g.log", TASK_EXCEPTION}, std::tuple{DOWNLOAD, "/a.txt", TASK_SYNCING},
          std::tuple{DOWNLOAD, "/d.bin", TASK_FINISHED}, std::tuple{UPLOAD, "/c.md", TASK_WAITING}}) {
        tagTaskTableRow task;
        task.TYPE = type;
        task.REL_DIR = "/" + kId + relDir;
        task.STATE = state;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(task));
    }
    ASSERT_TRUE(Scan());
    for (const auto& c : cases) {
        struct stat st = {};
        EXPECT_EQ(::lstat((m_root + "/" + c.path).c_str(), &st) == 0, c.kept) << c.path;
    }
    struct stat st = {};
    EXPECT_EQ(::lstat((m_root + "/old/.f.txt.~$tansy_tmp").c_str(), &st), 0);
    EXPECT_EQ(Rows().size(), 1u); // old only: no temporary file is recorded
}

TEST_F(ScanLocalTest, DigestIsComputedAgainWhenSizeOrTimeDiffer)
{
    const time_t then = 1600000000;
    for (const char* name : {"same.txt", "retimed.txt", "resized.txt"}) {
        Write(name, "original");
        SetTime(name, then);
    }
    ASSERT_TRUE(Scan());
    for (const char* name : {"same.txt", "retimed.txt", "resized.txt"})
        SetStoredMd5(name, "STALE");

    Write("retimed.txt", "replaced"); // same size, later time
    SetTime("retimed.txt", then + 1);
    Write("resized.txt", "longer content"); // the time within the same second
    SetTime("resized.txt", then);
    ASSERT_TRUE(Scan());

    const auto rows = Rows();
    EXPECT_EQ(rows.at("same.txt").MD5, "STALE"); // unchanged: the stored digest stands
    EXPECT_EQ(rows.at("retimed.txt").MD5, testsupport::Md5OfFile(m_root + "/retimed.txt"));
    EXPECT_EQ(rows.at("resized.txt").MD5, testsupport::Md5OfFile(m_root + "/resized.txt"));
    EXPECT_EQ(rows.at("resized.txt").LOCAL_SIZE, 14);
}

TEST_F(ScanLocalTest, UnreadableSubfolderKeepsItsRows)
{
    MakeDir("locked");
    MakeDir("locked/inner");
    Write("locked/inner/deep.txt", "deep");
    Write("locked/x.txt", "x");
    Write("open.txt", "o");
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Rows().size(), 5u);

    ASSERT_EQ(::unlink((m_root + "/open.txt").c_str()), 0);
    ASSERT_EQ(::chmod((m_root + "/locked").c_str(), 0), 0);
    {
        CPermissionChecks checks;
        ASSERT_NE(::faccessat(AT_FDCWD, (m_root + "/locked").c_str(), R_OK, AT_EACCESS), 0)
            << "the folder must be unreadable to the scan";
        EXPECT_TRUE(Scan());
    }
    ASSERT_EQ(::chmod((m_root + "/locked").c_str(), 0700), 0);

    const auto rows = Rows();
    EXPECT_EQ(rows.count("open.txt"), 0u); // the readable part is still swept
    for (const char* kept : {"locked", "locked/inner", "locked/inner/deep.txt", "locked/x.txt"})
        EXPECT_EQ(rows.count(kept), 1u) << kept;
}

TEST_F(ScanLocalTest, MissingOrUnreadableBoundFolderSweepsNothingAndNotifies)
{
    Write("a.txt", "alpha");
    MakeDir("sub");
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Rows().size(), 2u);

    ASSERT_EQ(::chmod(m_root.c_str(), 0), 0);
    {
        CPermissionChecks checks;
        EXPECT_FALSE(Scan());
    }
    ASSERT_EQ(::chmod(m_root.c_str(), 0700), 0);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Count(TANSYI_NOTIFY_TRACK_NOACCESS), 1);

    ASSERT_EQ(::rename(m_root.c_str(), (m_root + ".away").c_str()), 0);
    EXPECT_FALSE(Scan());
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Count(TANSYI_NOTIFY_TRACK_NOACCESS), 2);
}

TEST_F(ScanLocalTest, NamesAreStoredAsTheyAreAndMatchNoOtherRows)
{
    const std::vector<std::string> names = {"it's", "50%", "a_b", "back\\slash", "名字.txt", "x%y_z'"};
    for (const std::string& name : names)
        Write(name, "n");
    MakeDir("a%");
    Write("a%/in.txt", "i");
    MakeDir("ab");
    Write("ab/in.txt", "i");
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Rows().size(), names.size() + 4);

    // Removing one folder sweeps its rows only, whatever its name would mean to a pattern.
    ASSERT_EQ(::unlink((m_root + "/a%/in.txt").c_str()), 0);
    ASSERT_EQ(::rmdir((m_root + "/a%").c_str()), 0);
    ASSERT_TRUE(Scan());
    const auto rows = Rows();
    EXPECT_EQ(rows.size(), names.size() + 2);
    for (const std::string& name : names)
        EXPECT_EQ(rows.count(name), 1u) << name;
    EXPECT_EQ(rows.count("ab/in.txt"), 1u);
}

TEST_F(ScanLocalTest, OverlongPathIsSkippedWithItsRowsKept)
{
    // A bound folder whose path nearly fills PATH_MAX, made one level at a time: its files fit, a
    // folder with a long name inside it does not.
    const size_t target = PATH_MAX - 100;
    std::string deep = m_db.Dir().File("long");
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    int fd = ::open(deep.c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    while (deep.size() < target - 1) {
        const std::string part(std::min<size_t>(250, target - deep.size() - 1), 'p');
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0700), 0);
        const int next = ::openat(fd, part.c_str(), O_DIRECTORY | O_RDONLY);
        ::close(fd);
        ASSERT_GE((fd = next), 0);
        deep += "/" + part;
    }
    const std::string name(255, 'q');
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int file = ::openat(fd, "fits.txt", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "f", 1), 1);
    ::close(file);
    ::close(fd);
    ASSERT_GE(deep.size() + 1 + name.size() + 1, static_cast<size_t>(PATH_MAX));

    ASSERT_TRUE(m_db.Db().DeleteByLocalPath({0, kId, m_root, "0"}));
    ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, kId, deep, "0"}));
    tagLocalRow folder;
    folder.LOCAL_RELPATH = "/" + kId + "/";
    folder.LOCAL_NAME = name;
    folder.LOCAL_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(folder));
    tagLocalRow child;
    child.LOCAL_RELPATH = "/" + kId + "/" + name + "/";
    child.LOCAL_NAME = "inside.txt";
    child.LOCAL_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(child));

    ASSERT_TRUE(m_scan.ScanLocal(deep, kId));
    const auto rows = Rows();
    EXPECT_EQ(rows.count("fits.txt"), 1u);
    EXPECT_EQ(rows.count(name), 1u);
    EXPECT_EQ(rows.count(name + "/inside.txt"), 1u);
}

TEST_F(ScanLocalTest, PauseDuringTheWalkSweepsNothing)
{
    for (int i = 0; i < 450; ++i)
        Write("f" + std::to_string(i), "x");
    ASSERT_TRUE(Scan());
    ASSERT_EQ(Rows().size(), 450u);
    for (int i = 0; i < 450; i += 2)
        ASSERT_EQ(::unlink((m_root + "/f" + std::to_string(i)).c_str()), 0);
    for (int i = 0; i < 450; ++i)
        Write("g" + std::to_string(i), "y"); // the 400th entry comes before the walk ends

    const int counted = Count(TANSYI_NOTIFY_SCANLOCAL_COUNT); // one per scan of a large folder
    g_pauseOnCount = &m_commands;
    ASSERT_TRUE(Scan());
    ASSERT_TRUE(CTansyiEventProcesser::IsPauseSync());
    EXPECT_EQ(Count(TANSYI_NOTIFY_SCANLOCAL_COUNT), counted + 1);
    const auto paused = Rows();
    for (int i = 0; i < 450; ++i)
        EXPECT_EQ(paused.count("f" + std::to_string(i)), 1u) << i;

    g_pauseOnCount = nullptr;
    m_commands.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
    ASSERT_TRUE(Scan());
    EXPECT_EQ(Rows().size(), 225u + 450u);
}

} // namespace
