// Registrar scripts in both directions, on a registry store of the test's own: keys and values of each
// type, replacements, ForceRemove rewriting, what unregistration keeps (NoRemove keys, keys that still
// hold others' subkeys) and removes, per-user classes, and malformed scripts that change nothing.
#include "ModuleFixture.h"

#include "platform/com/Registrar.h"
#include "platform/registry/RegKey.h"

using namespace shelltest;
using plat::RegHive;
using plat::RegKey;

namespace {

// Input for the register and unregister tests, written so one script covers the cases they check:
// NoRemove on shared parents, ForceRemove on keys owned whole, a plain key with neither word, and
// values of type s, d and b. Run takes it in both directions, so the paths, names and values here
// must stay in step with the expectations below. The doubled quote in InfoTip stands for one
// quote, read back as "It's the drive".
constexpr char kScript[] = R"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove {CB5DEC9E-175E-45DF-B647-BCBEE0669FE6} = s 'Brindle云盘'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            ForceRemove ShellFolder
            {
                val Attributes = d '4169138432'
                val PinToNameSpaceTree = s ''
            }
            val InfoTip = s 'It''s the drive'
            val Blob = b '00FF10'
        }
    }
    Lumenfold.IVDShellFolder = s 'IVDShellFolder Class'
    {
        CLSID = s '{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}'
    }
}
HKLM
{
    NoRemove Software
    {
        NoRemove Approved
        {
            val {CB5DEC9E-175E-45DF-B647-BCBEE0669FE6} = s 'Brindle云盘'
        }
        NoRemove NameSpace
        {
            ForceRemove {CB5DEC9E-175E-45DF-B647-BCBEE0669FE6} = s 'Brindle云盘'
        }
    }
}
)";

// Fills %MODULE% in the script. It is the one name defined, which is why %NOPE% counts as
// malformed further down.
const CRegistrar::Replacements kModule{{"MODULE", "/opt/tansy/lumenfold.so"}};
// Relative to HKCR. The per-user test puts "Software\\Classes\\" in front to reach the same key
// through a real hive.
const std::string kClass = "CLSID\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}";

// Reads one text value; with no name given, it asks for the key's own value, the one the script
// writes after "Key = s". A missing key and a missing value both give "<missing>", so neither can
// pass for a value stored as empty text.
std::string Text(RegHive hive, const std::string& path, const std::string& name = "")
{
    RegKey key;
    std::string text;
    // Both calls return zero on success, so any error code makes the condition true, and a failed
    // Open skips the query on a key that isn't open.
    if (key.Open(hive, path) || key.QueryString(name, text))
        return "<missing>";
    return text;
}

// Opens the key without creating it, so checking for absence leaves the store as it was.
bool Exists(RegHive hive, const std::string& path)
{
    RegKey key;
    return key.Open(hive, path) == plat::kErrorSuccess;
}

// Gives the tests their suite name and adds nothing to the fixture. gtest builds a new fixture
// object for each test, so keys registered in one test don't carry over into the next.
class Registrar : public ModuleFixture
{
};

// Runs the script once and reads back each value type through the matching query, then runs it
// again over a changed store.
TEST_F(Registrar, RegistersKeysAndValuesOfEveryType)
{
    // ASSERT rather than EXPECT, since each read below depends on the script having run.
    ASSERT_EQ(CRegistrar::Run(kScript, kModule, true), S_OK);
    EXPECT_EQ(Text(RegHive::ClassesRoot, kClass), "Brindle云盘");
    EXPECT_EQ(Text(RegHive::ClassesRoot, kClass + "\\InprocServer32"), "/opt/tansy/lumenfold.so");
    EXPECT_EQ(Text(RegHive::ClassesRoot, kClass + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Text(RegHive::ClassesRoot, kClass, "InfoTip"), "It's the drive");
    EXPECT_EQ(Text(RegHive::ClassesRoot, kClass + "\\ShellFolder", "PinToNameSpaceTree"), "");
    RegKey folder;
    ASSERT_EQ(folder.Open(RegHive::ClassesRoot, kClass + "\\ShellFolder"), plat::kErrorSuccess);
    uint32_t attributes = 0;
    EXPECT_EQ(folder.QueryDword("Attributes", attributes), plat::kErrorSuccess);
    // The script's decimal 4169138432 is 0xF8800100. It is above 2147483647, so parsing it as a
    // signed 32-bit number would fail here.
    EXPECT_EQ(attributes, 0xF8800100u);
    RegKey cls;
    ASSERT_EQ(cls.Open(RegHive::ClassesRoot, kClass), plat::kErrorSuccess);
    std::vector<uint8_t> blob;
    EXPECT_EQ(cls.QueryBinary("Blob", blob), plat::kErrorSuccess);
    // Two hex digits make one byte: '00FF10' becomes 00, FF, 10. The leading zero byte also shows
    // that the data isn't cut off as text would be.
    EXPECT_EQ(blob, (std::vector<uint8_t>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(Text(RegHive::ClassesRoot, "Lumenfold.IVDShellFolder\\CLSID"), "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}");
    EXPECT_EQ(Text(RegHive::LocalMachine, "Software\\NameSpace\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}"), "Brindle云盘");
    EXPECT_TRUE(Exists(RegHive::LocalMachine, "Software\\Classes\\CLSID")) << "HKCR writes land in the machine's classes";

    // Registering again rewrites a ForceRemove key whole: what was added below it is gone.
    RegKey stale;
    // Stale stands below the class key but not in the script, so it can go only if the whole key
    // is deleted before being written anew.
    ASSERT_EQ(stale.Create(RegHive::ClassesRoot, kClass + "\\Stale"), plat::kErrorSuccess);
    ASSERT_EQ(CRegistrar::Run(kScript, kModule, true), S_OK);
    EXPECT_FALSE(Exists(RegHive::ClassesRoot, kClass + "\\Stale"));
}

// Plants foreign keys and a foreign value beside and below the script's own, then checks that
// unregistration takes out just what the script names.
TEST_F(Registrar, UnregisteringKeepsNoRemoveKeysAndOthersSubkeys)
{
    ASSERT_EQ(CRegistrar::Run(kScript, kModule, true), S_OK);
    RegKey other;
    ASSERT_EQ(other.Create(RegHive::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-000000000001}"), plat::kErrorSuccess);
    // This parent has no NoRemove, so the foreign subkey is all that keeps it: the script's CLSID
    // subkey below it goes, the parent stays.
    ASSERT_EQ(other.Create(RegHive::ClassesRoot, "Lumenfold.IVDShellFolder\\SomeoneElse"), plat::kErrorSuccess);
    RegKey approved;
    ASSERT_EQ(approved.Open(RegHive::LocalMachine, "Software\\Approved"), plat::kErrorSuccess);
    // Approved is a NoRemove key holding a value from the script. The key must survive and lose
    // that one value, with this neighbour untouched.
    ASSERT_EQ(approved.SetString("other", "stays"), plat::kErrorSuccess);

    ASSERT_EQ(CRegistrar::Run(kScript, kModule, false), S_OK);
    EXPECT_FALSE(Exists(RegHive::ClassesRoot, kClass));
    EXPECT_TRUE(Exists(RegHive::ClassesRoot, "CLSID\\{00000000-0000-0000-0000-000000000001}"));
    EXPECT_FALSE(Exists(RegHive::ClassesRoot, "Lumenfold.IVDShellFolder\\CLSID"));
    EXPECT_TRUE(Exists(RegHive::ClassesRoot, "Lumenfold.IVDShellFolder")) << "it still holds another's key";
    EXPECT_FALSE(Exists(RegHive::LocalMachine, "Software\\NameSpace\\{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}"));
    EXPECT_TRUE(Exists(RegHive::LocalMachine, "Software\\NameSpace"));
    EXPECT_EQ(Text(RegHive::LocalMachine, "Software\\Approved", "{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}"), "<missing>");
    EXPECT_EQ(Text(RegHive::LocalMachine, "Software\\Approved", "other"), "stays");
    // By now the script's keys are gone, so the run has to accept missing keys and values as
    // already removed.
    EXPECT_EQ(CRegistrar::Run(kScript, kModule, false), S_OK) << "a second removal is no error";
}

// RegScope::User moves the HKCR part to Software\\Classes under HKCU. Keys under HKLM name their
// hive outright and are not moved.
TEST_F(Registrar, PerUserRegistrationWritesTheUsersClassesOnly)
{
    ASSERT_EQ(CRegistrar::Run(kScript, kModule, true, RegScope::User), S_OK);
    EXPECT_EQ(Text(RegHive::CurrentUser, "Software\\Classes\\" + kClass), "Brindle云盘");
    EXPECT_FALSE(Exists(RegHive::LocalMachine, "Software\\Classes\\" + kClass));
    EXPECT_TRUE(Exists(RegHive::LocalMachine, "Software\\NameSpace")) << "HKLM's part stays the machine's";
}

// Each case joins a good block to a broken one. The whole text has to be checked before the first
// write, or the good block would leave its key behind.
TEST_F(Registrar, MalformedScriptChangesNothing)
{
    // Each entry breaks one rule. 'ABC', for example, has three hex digits, which leaves half a
    // byte over.
    const struct
    {
        const char* name;
        std::string script;
    } cases[] = {
        {"unclosed brace", "HKCR { NoRemove CLSID { Key = s 'x' }"},
        {"unknown root", "HKXX { Key }"},
        {"unterminated quote", "HKCR { Key = s 'x }"},
        {"unknown replacement", "HKCR { Key = s '%NOPE%' }"},
        {"dword not a number", "HKCR { Key { val n = d 'ten' } }"},
        {"odd binary", "HKCR { Key { val n = b 'ABC' } }"},
        {"unknown type", "HKCR { Key = q 'x' }"},
        {"val without value", "HKCR { Key { val n } }"},
    };
    // All cases share one store, so a key written by an earlier case would also fail the later
    // ones.
    for (const auto& c : cases) {
        EXPECT_EQ(CRegistrar::Run("HKCR { Written = s 'first' }\n" + c.script, kModule, true), E_INVALIDARG) << c.name;
        EXPECT_FALSE(Exists(RegHive::ClassesRoot, "Written")) << c.name;
        EXPECT_FALSE(Exists(RegHive::ClassesRoot, "Key")) << c.name;
    }
    // The counterpart that must succeed: %% yields a plain percent sign in key names and values
    // alike, even with no replacements given.
    EXPECT_EQ(CRegistrar::Run("HKCR { 'Per%%cent' = s '100%%' }", {}, true), S_OK);
    EXPECT_EQ(Text(RegHive::ClassesRoot, "Per%cent"), "100%");
}

} // namespace
