// The autostart entry: the Exec line for program paths that a shell or the desktop would split or
// expand, read back to the same program; a path with a line break is refused. The test program's
// XDG folders are private (IsolatedHome), so the entry is written where the desktop would read it.
#include "app/AutoStart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string EntryText()
{
    std::ifstream in(autostart::EntryPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AutoStart, TheExecLineQuotesThePathAndReadsBackToTheSameProgram)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/tansy/Nimbra", R"(Exec="/opt/tansy/Nimbra" /AUTORUN)"},
        {"/home/a b/Nimbra", R"(Exec="/home/a b/Nimbra" /AUTORUN)"},
        {"/x/$HOME`id`/\"q\"/Nimbra", R"(Exec="/x/\\$HOME\\`id\\`/\\"q\\"/Nimbra" /AUTORUN)"},
        {"/x/back\\slash/100%/Nimbra", R"(Exec="/x/back\\\\slash/100%%/Nimbra" /AUTORUN)"},
    };
    for (const auto& [program, line] : cases) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(autostart::Enable(program));
        EXPECT_NE(EntryText().find(std::string(line) + "\n"), std::string::npos) << EntryText();
        EXPECT_EQ(autostart::EntryProgram(), program);
        EXPECT_TRUE(autostart::StartsProgram(program));
        EXPECT_FALSE(autostart::StartsProgram(std::string(program) + "2")) << "another copy of the program";
    }
    ASSERT_TRUE(autostart::Disable());
    EXPECT_EQ(autostart::EntryProgram(), "");
    EXPECT_TRUE(autostart::Disable()) << "nothing left to remove is fine";
}

TEST(AutoStart, APathWithALineBreakIsRefusedAndTheEntryKept)
{
    ASSERT_TRUE(autostart::Enable("/opt/tansy/Nimbra"));
    EXPECT_FALSE(autostart::Enable("/tmp/x\nExec=/bin/evil"));
    EXPECT_EQ(autostart::EntryProgram(), "/opt/tansy/Nimbra");
    autostart::Disable();
}

} // namespace
