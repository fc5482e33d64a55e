// The shared helpers: the registry values the virtual drive reads (only the named field changes, no
// proxy credentials, the store's file private), commands to the view endpoints (all, first only, and
// past one that never answers), and the file, path, time and file-kind helpers.
#include "Public/inc/Untils/Untils.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>

namespace {

// Runs the helpers against real state (registry stores, temporary folders, local endpoints opened
// in the test process) and then looks at what they left behind. The registry tests share the
// UntilsRegistry fixture; ReadValue and WriteValue reach the same hive through plat::RegKey, so a
// written value is judged apart from the helpers' own readers. ReadValue turns a failed open or
// query into "<missing>", which keeps an absent value distinct from an empty one. The view tests
// open ViewEndpoint objects and tell from the sum of command numbers in each one who was reached.
std::string ReadValue(const char* path, const char* name)
{
    plat::RegKey key;
    std::string value;
    if (key.Open(plat::RegHive::CurrentUser, path) != plat::kErrorSuccess ||
        key.QueryString(name, value) != plat::kErrorSuccess)
        return "<missing>";
    return value;
}

// An ASSERT in here leaves only this function, not the calling test, so after a failed write the
// test runs on and its later checks fail too.
void WriteValue(const char* path, const char* name, const std::string& value)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, path), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString(name, value), plat::kErrorSuccess);
}

// Each test gets a new fixture object and so its own hive folder. TearDown takes the folder path
// away from RegHives while m_hives still exists, because members are destroyed only after TearDown
// has run.
class UntilsRegistry : public ::testing::Test
{
protected:
    void SetUp() override { plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path()); }
    void TearDown() override { plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {}); }

    testsupport::TempDir m_hives;
};

} // namespace

TEST_F(UntilsRegistry, UpdateRCSLoginTokenReplacesOnlyTheTokenField)
{
    // The token is the text between the first and the second ';'. The fields after it hold ':' and
    // '/', which must come through unchanged.
    WriteValue("SOFTWARE\\Quorlane", "RCSLoginInfo", "13800138000;old-token;PC-1;127.0.0.1:5222;http://b/");
    EXPECT_TRUE(Untils::UpdateRCSLoginToken("new-token"));
    EXPECT_EQ(ReadValue("SOFTWARE\\Quorlane", "RCSLoginInfo"),
              "13800138000;new-token;PC-1;127.0.0.1:5222;http://b/");

    // A value with a single ';' has no token field to replace: nothing is written.
    WriteValue("SOFTWARE\\Quorlane", "RCSLoginInfo", "13800138000;old-token");
    EXPECT_FALSE(Untils::UpdateRCSLoginToken("new-token"));
    EXPECT_EQ(ReadValue("SOFTWARE\\Quorlane", "RCSLoginInfo"), "13800138000;old-token");
}

TEST_F(UntilsRegistry, UpdateRCSLoginTokenWithoutTheValueFails)
{
    // A failed update must not create the value as a side effect, which the read below confirms.
    EXPECT_FALSE(Untils::UpdateRCSLoginToken("t"));
    EXPECT_EQ(ReadValue("SOFTWARE\\Quorlane", "RCSLoginInfo"), "<missing>");
}

TEST_F(UntilsRegistry, TheOPTokenIsReadBackInItsThreeParts)
{
    struct Case
    {
        std::string value;
        int result;
        std::string first, second, third;
    };
    // The split is at the first two colons only, so "portal:access:se:cret" keeps "se:cret" as its
    // third part. With one colon the result is 0 although the first part is already filled, so a
    // caller has to go by the result. "::" counts as complete with three empty parts.
    for (const Case& c : {Case{"portal:access:secret", 1, "portal", "access", "secret"},
                          Case{"portal:access", 0, "portal", "", ""},
                          Case{"portal:access:se:cret", 1, "portal", "access", "se:cret"},
                          Case{"nocolon", 0, "", "", ""}, Case{"::", 1, "", "", ""}}) {
        WriteValue(TANSY_REG_KEY, "Nimbra_OPToken", c.value);
        std::string whole, first, second, third;
        EXPECT_EQ(Untils::GetRegNimbra_OPToken(whole, first, second, third), c.result) << c.value;
        EXPECT_EQ(whole, c.value);
        EXPECT_EQ(first, c.first) << c.value;
        EXPECT_EQ(second, c.second) << c.value;
        EXPECT_EQ(third, c.third) << c.value;
    }
}

TEST_F(UntilsRegistry, WithoutTheOPTokenNothingIsRead)
{
    // The preset text shows that the output is left alone when there is no value. A malformed
    // value is different: there the whole text is handed out although the result is 0.
    std::string whole = "kept", first, second, third;
    EXPECT_EQ(Untils::GetRegNimbra_OPToken(whole, first, second, third), 0);
    EXPECT_EQ(whole, "kept");
    // What SaveOPToken writes is what the reader splits.
    ASSERT_EQ(Untils::SaveOPToken("p", "a", "s"), 1);
    EXPECT_EQ(Untils::GetRegNimbra_OPToken(whole, first, second, third), 1);
    EXPECT_EQ(first + "|" + second + "|" + third, "p|a|s");
}

TEST(Untils, CreateMultiDirMakesEveryMissingLevelOfAnAbsolutePath)
{
    testsupport::TempDir dir;
    const std::string deep = dir.File("one/two");
    EXPECT_EQ(Untils::CreateMultiDir(deep), 1);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(Untils::CreateMultiDir(deep + "/"), 1); // there already
    // A relative path is refused before anything is made; otherwise "relative" would appear in the
    // working directory of the test.
    EXPECT_EQ(Untils::CreateMultiDir("relative/two"), 0);
    EXPECT_FALSE(std::filesystem::exists("relative"));
    EXPECT_EQ(Untils::CreateMultiDir(""), 0);
    // A level that is a file cannot be made a folder.
    const std::string file = dir.File("file");
    { std::ofstream(file) << "x"; }
    EXPECT_EQ(Untils::CreateMultiDir(file + "/below"), 0);
}

TEST_F(UntilsRegistry, ProductValuesAreWrittenAsTheVirtualDriveReadsThem)
{
    // The value always has five fields and four ';' here. Arguments left out become empty fields,
    // and the last two stay empty even when host and port are given.
    EXPECT_EQ(Untils::SaveProxySetInfo("1"), 1);
    EXPECT_EQ(ReadValue(TANSY_REG_KEY, "ProxySetInfo"), "1;;;;");
    EXPECT_EQ(Untils::SaveProxySetInfo("2", "proxy.local", "3128"), 1);
    EXPECT_EQ(ReadValue(TANSY_REG_KEY, "ProxySetInfo"), "2;proxy.local;3128;;");

    EXPECT_EQ(Untils::SaveOPToken("portal", "access", "secret"), 1);
    EXPECT_EQ(ReadValue(TANSY_REG_KEY, "Nimbra_OPToken"), "portal:access:secret");

    EXPECT_TRUE(Untils::SetRegString(L"PassID", L"pass-1"));
    EXPECT_EQ(ReadValue(TANSY_REG_KEY, "PassID"), "pass-1");

    int value = 0;
    // -1 has all 32 bits set, so this shows that the sign survives being stored as a DWORD.
    EXPECT_TRUE(Untils::SetRegDWORD(L"NetStateChange", -1));
    EXPECT_TRUE(Untils::GetRegDWORD(L"NetStateChange", &value));
    EXPECT_EQ(value, -1);
    // A text value or none is no DWORD.
    value = 5;
    // A failed read leaves the caller's variable as it was, so a default set beforehand (5 here)
    // remains in force.
    EXPECT_FALSE(Untils::GetRegDWORD(L"PassID", &value));
    EXPECT_FALSE(Untils::GetRegDWORD(L"NoSuchValue", &value));
    EXPECT_EQ(value, 5);

    // The tokens lie in a store only the user may read.
    struct stat st {};
    ASSERT_EQ(stat((m_hives.Path() + "/hkcu.db").c_str(), &st), 0);
    // 077 masks the permission bits of group and others. Mode 0600 gives 0 and passes; 0644 would
    // give 044 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

namespace {

// A view endpoint that counts what reaches it; a stalled one holds every send until released.
class ViewEndpoint
{
public:
    explicit ViewEndpoint(bool stalled = false) : m_stalled(stalled)
    {
        EXPECT_EQ(m_endpoint.Open(VD_VIEW_CLASS, "", [this](const plat::CopyData& msg) {
            // Adds the command number itself, not 1 per message, and does so before the wait, so a
            // stalled view still shows what reached it.
            m_received += static_cast<int>(msg.dwData);
            std::unique_lock<std::mutex> lock(m_lock);
            // The predicate is checked before sleeping, so a view that is not stalled answers at
            // once.
            m_wake.wait(lock, [this] { return !m_stalled; });
            return 0;
        }),
                  0);
    }
    ~ViewEndpoint()
    {
        {
            // The flag changes under the lock so that a handler between its check and its sleep
            // cannot miss the wake-up. The lock is released before Close, since a woken handler
            // must take it again to return.
            std::lock_guard<std::mutex> lock(m_lock);
            m_stalled = false;
        }
        m_wake.notify_all();
        m_endpoint.Close();
    }
    int Received() const { return m_received; }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stalled;
    // Atomic because a test reads it without m_lock, possibly while a handler is still waiting.
    std::atomic<int> m_received{0};
    // Declared last, hence destroyed first: the handler uses the lock, the condition and the
    // counter above.
    plat::LocalEndpoint m_endpoint;
};

} // namespace

TEST(UntilsViews, FirstOnlyReachesOneViewAndAllReachEach)
{
    ViewEndpoint older;
    ViewEndpoint newer;
    EXPECT_EQ(Untils::SendCopyData2FirstVD({11, 0, "token"}), 0);
    // Had both views received the command, the sum would be 22.
    EXPECT_EQ(older.Received() + newer.Received(), 11) << "exactly one view got the command";
    EXPECT_EQ(newer.Received(), 11) << "the view found first is the newest";

    // 100 differs from the earlier 11, so the totals show who got what: the older view has 100
    // alone, the newer one 11 + 100 = 111.
    EXPECT_EQ(Untils::SendCopyData2VD({100, 0, {}}), 0);
    EXPECT_EQ(older.Received(), 100);
    EXPECT_EQ(newer.Received(), 111);
}

TEST(UntilsViews, AViewThatNeverAnswersDoesNotHoldTheOthersBack)
{
    ViewEndpoint answering;
    ViewEndpoint stalled(true);
    // The result is 0 although the stalled view has not answered; it is released only by its
    // destructor at the end of the test.
    EXPECT_EQ(Untils::SendCopyData2VD({10, 0, {}}), 0);
    EXPECT_EQ(answering.Received(), 10);
    EXPECT_EQ(stalled.Received(), 10);
}

TEST(UntilsViews, NoViewIsReportedAsNone)
{
    // Needs every view of the earlier tests to be closed, which their destructors do; one left
    // open would be found here.
    EXPECT_EQ(Untils::SendCopyData2VD({10, 0, {}}), ENOENT);
    EXPECT_EQ(Untils::SendCopyData2FirstVD({10, 0, {}}), ENOENT);
}

TEST(Untils, FileKindTable)
{
    // The match is exact, with the dot and in lower case: ".JPG", ".jpeg" and "jpg" all give 0,
    // the result for an unknown kind, while a lone "." has a kind of its own.
    const std::pair<const char*, int> cases[] = {
        {".jpg", 1},  {".tif", 1},  {".mp3", 2}, {".ram", 2}, {".rmvb", 3}, {".flv", 3}, {".docx", 5},
        {".txt", 5},  {".", 6},     {".xls", 7}, {".pptx", 8}, {".JPG", 0},  {".jpeg", 0}, {"jpg", 0},
        {"", 0},      {".exe", 0}};
    for (const auto& [ext, kind] : cases)
        EXPECT_EQ(Untils::GetFileTypeByExt(ext), kind) << ext;
}

TEST(Untils, TimeTextOfRangeEdges)
{
    // The text is in local time, so the zone is fixed before comparing. The setting stays for the
    // rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    // The accepted range runs from 0 to the last second of the year 3000. One step outside at
    // either end gives "0" instead of a date.
    const std::pair<time_t, const char*> cases[] = {
        {0, "19700101000000"},           {1700000000, "20231114221320"}, {-1, "0"},
        {32535216000 - 1, "30001231235959"}, {32535216000, "0"}};
    for (const auto& [t, text] : cases)
        EXPECT_EQ(Untils::GetCurTimeString(t), text) << t;
}

TEST(Untils, FileAndPathHelpers)
{
    testsupport::TempDir dir;
    EXPECT_EQ(Untils::GetFileName("/a/b/report.final.txt", true), "report.final.txt");
    // Only the last suffix is cut, so "report.final.txt" becomes "report.final". The leading dot
    // of ".hidden" does not begin a suffix, or the name would come out empty.
    EXPECT_EQ(Untils::GetFileName("/a/b/report.final.txt", false), "report.final");
    EXPECT_EQ(Untils::GetFileName("C:\\x\\name.doc", true), "name.doc");
    EXPECT_EQ(Untils::GetFileName("plain", true), "plain");
    EXPECT_EQ(Untils::GetFileName("/a/.hidden", false), ".hidden");

    const std::string file = dir.File("new/one.txt");
    EXPECT_EQ(Untils::CreateParentDir(file), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("new")));
    EXPECT_EQ(Untils::CreateParentDir(file), 0) << "an existing folder is no failure";
    // Unlike CreateMultiDir, this makes just the direct parent: "a/b" fails because "a" does not
    // exist.
    EXPECT_EQ(Untils::CreateParentDir(dir.File("a/b/c.txt")), -1) << "one level only";
    testsupport::WriteFile(file, "12345");
    EXPECT_EQ(Untils::GetFileSize(file), 5u);
    // A missing file gives 0, so a size of 0 does not prove that the file is there.
    EXPECT_EQ(Untils::GetFileSize(dir.File("missing")), 0u);

    EXPECT_FALSE(Untils::DeleteFolder(""));
    EXPECT_FALSE(Untils::DeleteFolder(nullptr));
    // The folder still holds one.txt, so its contents go with it; a trailing '/' is accepted.
    EXPECT_TRUE(Untils::DeleteFolder((dir.File("new") + "/").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("new")));
}

TEST(Untils, ResetVDViewStyleReachesEveryAccountsSettings)
{
    testsupport::TempDir dir;
    // Three places with the same setting: an account folder, a folder whose name begins with a
    // dot, and a file of another name in the root. Only the first may change from 3 to 0.
    std::filesystem::create_directories(dir.File("13800138000"));
    std::filesystem::create_directories(dir.File(".skipped"));
    testsupport::WriteFile(dir.File("13800138000/NimbraSet.ini"), "[Lumenfold]\nVDViewStyle=3\n");
    testsupport::WriteFile(dir.File(".skipped/NimbraSet.ini"), "[Lumenfold]\nVDViewStyle=3\n");
    testsupport::WriteFile(dir.File("Other.ini"), "[Lumenfold]\nVDViewStyle=3\n");
    EXPECT_TRUE(Untils::ResetVDViewStyle(dir.Path(), "NimbraSet.ini"));
    EXPECT_NE(testsupport::ReadFile(dir.File("13800138000/NimbraSet.ini")).find("VDViewStyle=0"),
              std::string::npos);
    EXPECT_NE(testsupport::ReadFile(dir.File(".skipped/NimbraSet.ini")).find("VDViewStyle=3"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(dir.File("Other.ini")).find("VDViewStyle=3"), std::string::npos);
    EXPECT_FALSE(Untils::ResetVDViewStyle(dir.File("missing"), "NimbraSet.ini"));
}

TEST(Untils, FreeSpaceDriveIsAMountedRoot)
{
    std::vector<std::string> roots;
    EXPECT_TRUE(Untils::GetLogicalDriveRoots(&roots));
    const std::string best = Untils::GetMaxFreeSpaceDrive();
    // Which root has the most space depends on the machine, so only membership in the list is
    // checked, and an empty answer is allowed.
    if (!best.empty()) {
        EXPECT_NE(std::find(roots.begin(), roots.end(), best), roots.end());
    }
}

TEST(UntilsProgram, DoubleClickUploadsAreCountedToTheProgram)
{
    // Without the program's window: not delivered, still counted.
    EXPECT_FALSE(Untils::CntDBClkUploadTast(+1, ""));
    // Takes back the upload counted above. The count outlives the call, and the steps below rely
    // on starting from zero.
    Untils::CntDBClkUploadTast(-1, "");

    std::mutex lock;
    std::vector<uint64_t> codes;
    std::vector<std::string> data;
    plat::LocalEndpoint program;
    // The handler captures lock, codes and data by reference; they are declared before the
    // endpoint and so outlive it.
    ASSERT_EQ(program.Open(COMMAND_WINDOW_CLASS, "", [&](const plat::CopyData& msg) {
        std::lock_guard<std::mutex> guard(lock);
        codes.push_back(msg.dwData);
        data.push_back(msg.bytes);
        return 0;
    }),
              0);
    struct Step
    {
        int change;
        uint64_t code;
    };
    // Each +1 sends 300. The count goes 1, 2, then 1 with code 0, as an upload is still open, then
    // 0 with code 400. A further -1 with nothing left sends 400 again.
    for (const Step& step : {Step{+1, 300}, Step{+1, 300}, Step{-1, 0}, Step{-1, 400}, Step{-1, 400}}) {
        EXPECT_TRUE(Untils::CntDBClkUploadTast(step.change, step.change > 0 ? "a.txt" : ""));
        // Taken only after the call has returned, because the handler needs the same lock while
        // the command is delivered.
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.back(), step.code) << step.change;
    }
    // Closed before data is read without the lock. The expected name is 12 bytes: five characters
    // and the terminator, two bytes each. The explicit length is needed because the text contains
    // zero bytes.
    program.Close();
    // The name as UTF-16LE with its terminator; an empty name carries nothing.
    EXPECT_EQ(data[0], std::string("a\0.\0t\0x\0t\0\0\0", 12));
    // Index 2 is the third step, the first -1, which passed an empty name.
    EXPECT_TRUE(data[2].empty());
}

