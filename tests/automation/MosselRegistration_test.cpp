// Mossel's registration through its exports into a registry store of the test's own: every key against
// a golden dump, the machine-wide and per-user destinations of DllInstall, and what unregistration
// keeps (the shared AppID and CLSID keys) and removes (each class key with its whole subtree).
#include "MosselFixture.h"

#include <fstream>
#include <sstream>

#include <sys/wait.h>

using namespace mosseltest;

namespace {

// One class stands for the rest in the spot checks. The paths carry no hive, so the same constant
// is looked up under the machine's and the user's hive.
constexpr char kCatalogProgId[] = "Software\\Classes\\mossel.XCatalog.1";
constexpr char kCatalogClsid[] = "{064961EC-E279-4C29-9DCE-E55ED32CE012}";
// Repeats the id of kCatalogClsid, so the two must be changed together.
constexpr char kCatalogKey[] = "Software\\Classes\\CLSID\\{064961EC-E279-4C29-9DCE-E55ED32CE012}";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every key below path with its values, one line each.
void DumpKey(plat::RegHive hive, const std::string& path, const std::string& label, std::ostringstream& out)
{
    plat::RegKey key;
    // A key that cannot be opened adds no lines, so an absent hive simply leaves its part of the
    // dump out.
    if (key.Open(hive, path) != plat::kErrorSuccess)
        return;
    // The path is empty at a hive's root, where no backslash is added: the label HKLM alone gives
    // [HKLM], and its child Software gives [HKLM\Software].
    out << "[" << label << (path.empty() ? "" : "\\" + path) << "]\n";
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; key.EnumValue(i, name, &type, &data) == plat::kErrorSuccess; ++i)
        out << "  " << (name.empty() ? "@" : name) << " = " << std::string(data.begin(), data.end()) << "\n";
    // The names are collected first, so the enumeration of this key is complete before the
    // recursion opens its children.
    std::vector<std::string> subkeys;
    for (uint32_t i = 0; key.EnumKey(i, name) == plat::kErrorSuccess; ++i)
        subkeys.push_back(name);
    for (const std::string& sub : subkeys)
        DumpKey(hive, path.empty() ? sub : path + "\\" + sub, label, out);
}

std::string Dump()
{
    std::ostringstream out;
    DumpKey(plat::RegHive::LocalMachine, "", "HKLM", out);
    DumpKey(plat::RegHive::CurrentUser, "", "HKCU", out);
    // The module's full path is replaced before its folder. In the other order the folder's
    // replacement would change the start of that path, and "<module>" would never appear. Both
    // make the dump independent of where the build lies.
    std::string text = Replace(out.str(), MOSSEL_MODULE, "<module>");
    const std::string folder = std::string(MOSSEL_MODULE).substr(0, std::string(MOSSEL_MODULE).rfind('/'));
    return Replace(text, folder, "<folder>");
}

// A golden file that cannot be read gives an empty text, so the comparison with a filled store
// fails instead of passing unnoticed.
std::string Golden()
{
    std::ifstream in(std::string(TANSY_SOURCE_DIR) + "/tests/automation/data/Registration.golden");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasKey(plat::RegHive hive, const std::string& path)
{
    plat::RegKey key;
    return key.Open(hive, path) == plat::kErrorSuccess;
}

// The empty value name stands for the key's default value. A key that cannot be opened reads as an
// empty text.
std::string Text(plat::RegHive hive, const std::string& path)
{
    plat::RegKey key;
    std::string value;
    if (key.Open(hive, path) == plat::kErrorSuccess)
        key.QueryString("", value);
    return value;
}

// Built on MosselFixture, not RegisteredMossel, because the tests here carry out the registration
// themselves. The exports are looked up while the fixture object is constructed, before SetUp
// runs.
class MosselRegistration : public MosselFixture
{
protected:
    DllRegisterServerFn m_register = Export<DllRegisterServerFn>("DllRegisterServer");
    DllUnregisterServerFn m_unregister = Export<DllUnregisterServerFn>("DllUnregisterServer");
    DllInstallFn m_install = Export<DllInstallFn>("DllInstall");
};

TEST_F(MosselRegistration, KeysMatchTheGoldenDump)
{
    ASSERT_EQ(m_register(), S_OK);
    const std::string dump = Dump();
    // With this variable set, the dump becomes the new golden file. The temporary stream is closed
    // at the end of the statement, so Golden() reads the finished file and that run compares the
    // dump with itself.
    if (std::getenv("MOSSEL_WRITE_GOLDEN"))
        std::ofstream(std::string(TANSY_SOURCE_DIR) + "/tests/automation/data/Registration.golden") << dump;
    EXPECT_EQ(dump, Golden());
}

TEST_F(MosselRegistration, InstallWithoutTheWordUserRegistersMachineWide)
{
    // "users" shows that the whole word has to match, not just its beginning. The cast gives both
    // list elements one type, without which the loop's list could not be deduced.
    for (const char16_t* commandLine : {static_cast<const char16_t*>(nullptr), u"users"}) {
        ASSERT_EQ(m_install(1, commandLine), S_OK);
        EXPECT_EQ(Text(plat::RegHive::LocalMachine, std::string(kCatalogProgId) + "\\CLSID"), kCatalogClsid);
        EXPECT_FALSE(HasKey(plat::RegHive::CurrentUser, kCatalogProgId));
        // Each pass removes what it registered, so the second one starts without the first one's
        // keys.
        ASSERT_EQ(m_install(0, commandLine), S_OK);
        EXPECT_FALSE(HasKey(plat::RegHive::LocalMachine, kCatalogProgId));
    }
}

// "user" switches every later registration of the process to the user's classes, so it runs in a
// process of its own.
TEST_F(MosselRegistration, InstallForTheUserWritesTheUsersClasses)
{
    // In this style the child starts the test program anew and runs this test up to the death-test
    // statement, instead of going on from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code and the error output come back from the child, so failures are printed
    // and counted here rather than reported through EXPECT macros.
    const auto run = [this] {
        int failures = 0;
        const auto expect = [&failures](bool ok, const char* what) {
            if (!ok) {
                std::fprintf(stderr, "failed: %s\n", what);
                ++failures;
            }
        };
        // The capitals show that the word is matched without regard to case.
        expect(m_install(1, u"USER") == S_OK, "DllInstall(TRUE, \"USER\")");
        expect(Text(plat::RegHive::CurrentUser, std::string(kCatalogProgId) + "\\CLSID") == kCatalogClsid,
               "HKCU\\Software\\Classes\\mossel.XCatalog.1\\CLSID");
        expect(!HasKey(plat::RegHive::LocalMachine, kCatalogProgId), "nothing machine-wide");
        expect(HasKey(plat::RegHive::ClassesRoot, "TypeLib\\{DF00EC5F-FB59-4124-87E6-82575D88B954}\\1.0"),
               "the type library for the user");
        expect(m_register() == S_OK && !HasKey(plat::RegHive::LocalMachine, kCatalogProgId),
               "a later DllRegisterServer stays with the user");
        // "users" is not the switching word, yet the user's keys must go: the choice made by the
        // first call still holds in this process.
        expect(m_install(0, u"users") == S_OK && !HasKey(plat::RegHive::CurrentUser, kCatalogProgId),
               "unregistered from the user's classes");
        return failures == 0 ? 0 : 1;
    };
    // The lambda runs in the child only. _Exit passes its 0 or 1 on without running exit handlers
    // or static destructors.
    EXPECT_EXIT(std::_Exit(run()), ::testing::ExitedWithCode(0), "");
}

TEST_F(MosselRegistration, UnregisteringKeepsTheSharedKeysAndRemovesEachClassWithItsSubtree)
{
    ASSERT_EQ(m_register(), S_OK);
    // A leftover below a class key goes with it.
    plat::RegKey stray;
    ASSERT_EQ(stray.Create(plat::RegHive::LocalMachine, std::string(kCatalogKey) + "\\Implemented Categories\\Old"),
              plat::kErrorSuccess);
    // Closed first, so that no open handle of the test is left on the subtree about to be deleted.
    stray.Close();
    ASSERT_EQ(m_unregister(), S_OK);

    const auto hklm = plat::RegHive::LocalMachine;
    EXPECT_TRUE(HasKey(hklm, "Software\\Classes\\AppID"));
    EXPECT_TRUE(HasKey(hklm, "Software\\Classes\\CLSID"));
    EXPECT_FALSE(HasKey(hklm, kCatalogKey));
    EXPECT_FALSE(HasKey(hklm, kCatalogProgId));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\mossel.XCatalog"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\AppID\\{2FB6F2EC-7522-424A-870C-BB6AC22DFF38}"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\AppID\\mossel.DLL"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\TypeLib\\{DF00EC5F-FB59-4124-87E6-82575D88B954}"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\Interface\\{B8FF14B5-6E4D-4A86-AE40-1861312D5B7B}"));
    plat::RegKey clsid;
    ASSERT_EQ(clsid.Open(hklm, "Software\\Classes\\CLSID"), plat::kErrorSuccess);
    std::string name;
    // Index 0 already fails when the key has no subkeys, so this one call covers all classes. If
    // it succeeds, the message names the first key left behind.
    EXPECT_NE(clsid.EnumKey(0, name), plat::kErrorSuccess) << "no class of the module is left: " << name;
}

TEST_F(MosselRegistration, RegisteringAgainRewritesTheClassKeys)
{
    ASSERT_EQ(m_register(), S_OK);
    plat::RegKey stray;
    // If registration only wrote over existing keys, this one would survive and add a line to the
    // dump. Matching the same golden text shows that the old class key is removed first.
    ASSERT_EQ(stray.Create(plat::RegHive::LocalMachine, std::string(kCatalogKey) + "\\Old"), plat::kErrorSuccess);
    stray.Close();
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(Dump(), Golden());
}

TEST_F(MosselRegistration, ADamagedMachineHiveFailsTheRegistration)
{
    std::filesystem::create_directories(m_dir.File("machine"));
    // The damaged file is in place before any registration runs. Both ways into the machine's hive
    // must then report the failure instead of claiming success.
    testsupport::WriteFile(m_dir.File("machine/hklm.db"), std::string(4096, 'x'));
    EXPECT_TRUE(FAILED(m_register()));
    EXPECT_TRUE(FAILED(m_install(1, nullptr)));
}

} // namespace

namespace {

// Answers the tool's exit code, or -1 when the command did not exit normally. The arguments reach
// the shell as they are, so a space within a path would split it.
int RunTool(const std::string& arguments)
{
    const int status = std::system((std::string(TANSY_REGSVR) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The registration tool runs the module's own exports in a process of its own.
TEST_F(MosselRegistration, TheToolInstallsForTheUserAndUninstalls)
{
    EXPECT_EQ(RunTool(std::string("install user ") + MOSSEL_MODULE), 0);
    // The keys written by the tool's process are read from this one. The user switch stays in that
    // process and does not affect the tests here.
    EXPECT_EQ(Text(plat::RegHive::CurrentUser, std::string(kCatalogProgId) + "\\CLSID"), kCatalogClsid);
    EXPECT_FALSE(HasKey(plat::RegHive::LocalMachine, kCatalogProgId));
    EXPECT_EQ(RunTool(std::string("uninstall user ") + MOSSEL_MODULE), 0);
    EXPECT_FALSE(HasKey(plat::RegHive::CurrentUser, kCatalogProgId));

    // The exit codes differ by cause: 1 for a module that does not exist, 2 for a command the tool
    // does not know, even with a good module path.
    EXPECT_EQ(RunTool("register /nonexistent/Mossel.so"), 1);
    EXPECT_EQ(RunTool("reboot " + std::string(MOSSEL_MODULE)), 2);
}

} // namespace
