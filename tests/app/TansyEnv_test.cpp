// Small checks of the application object that need no running program: mobile numbers, the URL
// decoding of a handed-over credential, the start of a program by argument vector that the restart
// uses, and the search for a running program by name.
#include "app/Tansy.h"

#include "support/NimbraProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;

TEST(CTansyApp, IsValidMobileNum)
{
    const struct
    {
        const wchar_t* number;
        bool valid;
    } cases[] = {
        {L"13800138000", true},   {L"19912345678", true},  {L"13491234567", false}, {L"1380013800", false},
        {L"138001380001", false}, {L"23800138000", false}, {L"1380013800a", false}, {L"", false},
        {L"13490000000", false},  {L"13500000000", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTansyApp::IsValidMobileNum(c.number), c.valid) << c.number;
}

TEST(CTansyApp, UrlDecodeTakesEachEscapeAsOneCharacter)
{
    EXPECT_EQ(CTansyApp::UrlDecode(L"a%20b+c"), L"a b+c");
    EXPECT_EQ(CTansyApp::UrlDecode(L"%e4%2F"), std::wstring(L"\x00E4/"));
    EXPECT_EQ(CTansyApp::UrlDecode(L"100%"), L"100%");
    EXPECT_EQ(CTansyApp::UrlDecode(L"%zz%4"), L"%zz%4");
}

// A program in a folder whose name holds blanks gets exactly the arguments given, none split or joined.
TEST(CTansyApp, StartProgramPassesTheArgumentVectorAsItIs)
{
    TempDir tmp;
    const std::string folder = tmp.File("my programs");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string probe = folder + "/Nimbra probe";
    const std::string seen = tmp.File("seen");
    // The probe writes its arguments to a side file and renames it whole, so a reader never sees half.
    testsupport::WriteFile(probe, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + seen + ".part' && mv '" +
                                      seen + ".part' '" + seen + "'\n");
    ASSERT_EQ(chmod(probe.c_str(), 0700), 0);

    ASSERT_TRUE(CTansyApp::StartProgram(probe, {"Restart:Tansy"}));
    ASSERT_TRUE(apptest::WaitUntil([&] { return access(seen.c_str(), F_OK) == 0; }));
    EXPECT_EQ(ReadFile(seen), "1|Restart:Tansy|");

    EXPECT_FALSE(CTansyApp::StartProgram(tmp.File("no such program"), {"Restart:Tansy"}));
}

// The test's own program is found by its file name (another run of it may be found first); names
// nobody runs and no name find nothing.
TEST(CTansyApp, GetProcessidFromNameFindsAProcessOfThisUser)
{
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    const std::string self = exe;
    const std::string name = self.substr(self.rfind('/') + 1);

    const pid_t found = CTansyApp::GetProcessidFromName(name.c_str());
    ASSERT_NE(found, 0);
    char foundExe[PATH_MAX] = {};
    ASSERT_GT(readlink(("/proc/" + std::to_string(found) + "/exe").c_str(), foundExe, sizeof(foundExe) - 1),
              0);
    EXPECT_EQ(std::string(foundExe).substr(std::string(foundExe).rfind('/') + 1), name);
    struct stat st {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(found)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());

    EXPECT_EQ(CTansyApp::GetProcessidFromName("no-such-program-anywhere"), 0);
    EXPECT_EQ(CTansyApp::GetProcessidFromName(nullptr), 0);
}
