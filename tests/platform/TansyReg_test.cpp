// The registry tool as scripts/run and the install step run it: the installation folder written into
// the machine hive of the environment is what the programs then read, read back by the tool itself;
// a missing value and a wrong call are told apart by the exit status.
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct tagRun
{
    int status = -1;
    std::string out;
};

// Runs the tool with the machine hive in the folder given; its exit status and what it printed.
tagRun RunTool(const std::string& hiveDir, const std::string& args)
{
    const std::string command =
        "TANSY_MACHINE_HIVE_DIR='" + hiveDir + "' '" + std::string(TANSY_REG_BINARY) + "' " + args + " 2>/dev/null";
    tagRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    while (const size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(TansyReg, TheSetupValueItWritesIsWhatTheProgramsRead)
{
    testsupport::TempDir dir;
    const std::string hive = dir.File("machine");
    const std::string setup = "/opt/Tansy folder/bin";
    EXPECT_EQ(RunTool(hive, "set HKLM 'SOFTWARE\\Quorlane\\Tansy' setup '" + setup + "'").status, 0);

    plat::RegHives::SetFolder(plat::RegHive::LocalMachine, hive);
    plat::RegKey key;
    std::string value;
    ASSERT_EQ(key.Open(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    EXPECT_EQ(key.QueryString("setup", value), plat::kErrorSuccess);
    EXPECT_EQ(value, setup);
    key.Close();
    plat::RegHives::SetFolder(plat::RegHive::LocalMachine, "");

    const tagRun read = RunTool(hive, "get HKLM 'SOFTWARE\\Quorlane\\Tansy' SETUP");
    EXPECT_EQ(read.status, 0) << "names compare case-insensitively";
    EXPECT_EQ(read.out, setup + "\n");
}

TEST(TansyReg, MissingValuesAndWrongCallsHaveTheirOwnStatus)
{
    testsupport::TempDir dir;
    const std::string hive = dir.File("machine");
    struct
    {
        const char* args;
        int status;
    } const cases[] = {
        {"get HKLM 'SOFTWARE\\Quorlane\\Tansy' setup", 2}, // nothing written yet
        {"set HKLM 'SOFTWARE\\Quorlane\\Tansy' other x", 0},
        {"get HKLM 'SOFTWARE\\Quorlane\\Tansy' setup", 2}, // the key exists, the value does not
        {"set HKXX key name value", 64},
        {"get HKLM key", 64},
        {"remove HKLM key name", 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTool(hive, c.args).status, c.status) << c.args;
}
