// The drive's registration through its exports into a registry store of the test's own: the keys
// against a golden dump, ForceRemove keys on a second run, what unregistration keeps, per-user
// installation and the clean-up after a failed one.
#include "VdFixture.h"

#include "platform/registry/RegKey.h"
#include "vdrive/LumenfoldModule.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vdtest;

namespace {

// Relative to a hive, because the same key is looked up in the machine's hive or the user's,
// depending on the kind of installation.
constexpr char kFolderKey[] = "Software\\Classes\\CLSID\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}";
constexpr char kNameSpace[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\NameSpace\\"
    "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}";
constexpr char kApproved[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// The search goes on behind the inserted text, so a replacement that contains the searched text
// does not loop. The searched text must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every key below path with its values, one line each, keys in name order.
void DumpKey(plat::RegHive hive, const std::string& path, const std::string& label, std::ostringstream& out)
{
    plat::RegKey key;
    // A key that cannot be opened adds nothing to the dump, so a hive without keys gives no line
    // and no error.
    if (key.Open(hive, path) != plat::kErrorSuccess)
        return;
    out << "[" << label << (path.empty() ? "" : "\\" + path) << "]\n";
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; key.EnumValue(i, name, &type, &data) == plat::kErrorSuccess; ++i) {
        // The default value has an empty name and is written as "@".
        out << "  " << (name.empty() ? "@" : name) << " = ";
        // Put together low byte first. The cast of the top byte keeps the number unsigned; without
        // it a value from 0x80000000 up would print as negative.
        if (type == plat::kRegDword && data.size() == 4)
            out << "dword:" << (data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
        else
            out << "sz:" << std::string(data.begin(), data.end());
        out << "\n";
    }
    // The names are gathered before going down, so the enumeration of this key is over before its
    // subkeys are opened.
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
    // The module's path depends on where the build lies; with the placeholder the golden file is
    // the same on each machine.
    return Replace(out.str(), LUMENFOLD_MODULE, "<module>");
}

std::string Golden()
{
    // If the file cannot be read the text is empty, and the comparison with a real dump fails
    // instead of passing unnoticed.
    std::ifstream in(std::string(TANSY_SOURCE_DIR) + "/tests/vdrive/data/Registration.golden");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Any failure to open counts as no key, a damaged hive included, so a false answer is evidence
// only for a hive known to be readable.
bool HasKey(plat::RegHive hive, const std::string& path)
{
    plat::RegKey key;
    return key.Open(hive, path) == plat::kErrorSuccess;
}

class VdRegistration : public HiveFixture
{
protected:
    // Looked up when the fixture object is built, after the HiveFixture base and before the test
    // body runs.
    DllRegisterServerFn m_register = Export<DllRegisterServerFn>("DllRegisterServer");
    DllUnregisterServerFn m_unregister = Export<DllUnregisterServerFn>("DllUnregisterServer");
    DllInstallFn m_install = Export<DllInstallFn>("DllInstall");
};

TEST_F(VdRegistration, KeysMatchTheGoldenDump)
{
    ASSERT_EQ(m_register(), S_OK);
    const std::string dump = Dump();
    // With the variable set, the run replaces the golden file and then compares the dump with
    // itself, so the new file has to be read through by hand. The temporary stream closes at the
    // end of its statement, before Golden reads the file.
    if (std::getenv("VDRIVE_WRITE_GOLDEN"))
        std::ofstream(std::string(TANSY_SOURCE_DIR) + "/tests/vdrive/data/Registration.golden") << dump;
    EXPECT_EQ(dump, Golden());
}

TEST_F(VdRegistration, RegisteringAgainRewritesForceRemoveKeys)
{
    ASSERT_EQ(m_register(), S_OK);
    // Leftovers of an older installation below ForceRemove keys go with their key.
    for (const std::string& path : {std::string(kFolderKey) + "\\ShellFolder\\Old", std::string(kFolderKey) + "\\Old",
                                    std::string(kFolderKey) + "\\shellex\\ContextMenuHandlers\\Old",
                                    std::string("Software\\Classes\\Directory\\shellex\\CopyHookHandlers\\"
                                                "{390685EC-918F-448E-9ADF-EDB89E9AFA75}\\Old"),
                                    std::string(kNameSpace) + "\\Old"}) {
        plat::RegKey key;
        // Planted between the two runs, below keys the first one made. The second run has to
        // delete and rebuild those keys, as writing over them would leave these subkeys in the
        // dump.
        ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, path), plat::kErrorSuccess) << path;
    }
    ASSERT_EQ(m_register(), S_OK);
    EXPECT_EQ(Dump(), Golden());
}

TEST_F(VdRegistration, UnregisteringKeepsTheSharedKeys)
{
    ASSERT_EQ(m_register(), S_OK);
    ASSERT_EQ(m_unregister(), S_OK);
    const auto hklm = plat::RegHive::LocalMachine;
    EXPECT_FALSE(HasKey(hklm, kNameSpace));
    plat::RegKey approved;
    // The Approved key itself must still open, as other extensions list themselves there; only
    // this module's two values are gone.
    ASSERT_EQ(approved.Open(hklm, kApproved), plat::kErrorSuccess);
    std::string value;
    EXPECT_EQ(approved.QueryString("{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}", value), plat::kErrorFileNotFound);
    EXPECT_EQ(approved.QueryString("{A7DEC21D-4E2C-40F8-BA7D-EB5023600937}", value), plat::kErrorFileNotFound);
    // These parent keys hold entries of other programs as well, so unregistering may remove its
    // own subkeys but not them.
    EXPECT_TRUE(HasKey(hklm, "Software\\Classes\\CLSID"));
    EXPECT_TRUE(HasKey(hklm, "Software\\Classes\\Directory\\shellex\\CopyHookHandlers"));
    EXPECT_TRUE(HasKey(hklm, "Software\\Classes\\AppID"));
    EXPECT_FALSE(HasKey(hklm, kFolderKey));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\AppID\\{307B4D9D-E28B-4BB7-8F47-7FDF47FEBDCD}"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\Lumenfold.IVDShellFolder"));
    EXPECT_FALSE(HasKey(hklm, "Software\\Classes\\Directory\\shellex\\CopyHookHandlers\\"
                              "{390685EC-918F-448E-9ADF-EDB89E9AFA75}"));
}

TEST_F(VdRegistration, InstallForTheUserOnlyOnTheExactWord)
{
    struct Case
    {
        const char16_t* commandLine;
        bool user;
    };
    // Case does not matter but the whole text must match: a longer word, a trailing space, an
    // empty text and null all install for the machine.
    const Case cases[] = {{u"USER", true}, {u"user", true}, {u"uSeR", true}, {u"USERS", false},
                          {u"user ", false}, {u"", false},  {nullptr, false}};
    for (const Case& c : cases) {
        // A null command line is tested for first, because a string cannot be built from it. The
        // characters are narrowed only for the failure message.
        SCOPED_TRACE(c.commandLine ? std::string(c.commandLine, c.commandLine + std::char_traits<char16_t>::length(c.commandLine)) : "(null)");
        ASSERT_EQ(m_install(1, c.commandLine), S_OK);
        EXPECT_EQ(HasKey(plat::RegHive::CurrentUser, kFolderKey), c.user);
        EXPECT_EQ(HasKey(plat::RegHive::LocalMachine, kFolderKey), !c.user);
        // The entry below MyComputer goes to the machine's hive even in a per-user installation,
        // which is why that kind can fail on the machine's hive, as the next test uses.
        EXPECT_TRUE(HasKey(plat::RegHive::LocalMachine, kNameSpace));
        // Removal gets the same command line as the installation, so it looks in the same hive. It
        // also leaves both hives clear for the next round.
        ASSERT_EQ(m_install(0, c.commandLine), S_OK);
        EXPECT_FALSE(HasKey(plat::RegHive::CurrentUser, kFolderKey));
        EXPECT_FALSE(HasKey(plat::RegHive::LocalMachine, kFolderKey));
        EXPECT_FALSE(HasKey(plat::RegHive::LocalMachine, kNameSpace));
    }
}

// The machine's hive is damaged: the per-user installation fails at the first machine entry and takes
// back what it wrote into the user's hive.
TEST_F(VdRegistration, FailedInstallIsUndone)
{
    std::filesystem::create_directories(m_dir.File("machine"));
    // Must be in place before the first call opens the store. 4096 bytes of x are no valid
    // database, so opening the machine's hive fails.
    testsupport::WriteFile(m_dir.File("machine/hklm.db"), std::string(4096, 'x'));
    const HRESULT hr = m_install(1, u"user");
    EXPECT_TRUE(FAILED(hr));
    const auto hkcu = plat::RegHive::CurrentUser;
    // The user's hive is intact, so these checks show that the entries written before the failure
    // were taken back.
    EXPECT_FALSE(HasKey(hkcu, kFolderKey));
    EXPECT_FALSE(HasKey(hkcu, "Software\\Classes\\AppID\\{307B4D9D-E28B-4BB7-8F47-7FDF47FEBDCD}"));
    EXPECT_FALSE(HasKey(hkcu, "Software\\Classes\\Lumenfold.IVDShellFolder.1"));
}

TEST_F(VdRegistration, FailedMachineRegistrationIsReported)
{
    std::filesystem::create_directories(m_dir.File("machine"));
    testsupport::WriteFile(m_dir.File("machine/hklm.db"), std::string(4096, 'x'));
    // No clean-up is checked here, just that the error reaches the caller instead of S_OK.
    EXPECT_TRUE(FAILED(m_register()));
}

} // namespace

namespace {

// A quote in the installation folder's name must not break the scripts it is written into.
TEST_F(VdRegistration, ModulePathWithAQuoteIsWrittenAsItIs)
{
    const std::string path = "/opt/it's 100%/vdrive/Lumenfold.so";
    // Called directly because the exports take no path. The name has a quote, a space and a
    // percent sign, each of which could be taken for syntax once the path is put into a script.
    ASSERT_EQ(CLumenfoldModule::RegisterServer(path, RegScope::Classes), S_OK);
    plat::RegKey key;
    // Read through the merged classes view; the check after unregistering shows that the entries
    // themselves belong to the machine's hive.
    ASSERT_EQ(key.Open(plat::RegHive::ClassesRoot, "CLSID\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}\\DefaultIcon"),
              plat::kErrorSuccess);
    std::string icon;
    ASSERT_EQ(key.QueryString("", icon), plat::kErrorSuccess);
    // The default value is the unchanged path followed by the icon index, with no doubled quote or
    // percent sign left over.
    EXPECT_EQ(icon, path + ",0");
    ASSERT_EQ(CLumenfoldModule::UnregisterServer(path, RegScope::Classes), S_OK);
    EXPECT_FALSE(HasKey(plat::RegHive::LocalMachine, kFolderKey));
}

} // namespace
