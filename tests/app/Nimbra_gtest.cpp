// The program started as a process, offscreen, in a home of the test's own: one instance at a time
// (a second start brings the first one's login window forward and ends, also when the first does not
// answer; one after the sign-in hands over and ends; a killed first start leaves nothing that stops the
// next), the exit request and its logged shutdown, a command line whose secrets reach no file, and a
// start whose engine cannot be set up, which says so in a box and ends with an error.
//
// The sign-in is driven past with the login window's hook (TANSY_SIGNIN_AS). Every wait is a deadline
// on something the program shows: a file, a line of its log, an endpoint, its exit.
#include "support/NimbraProcess.h"

#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/EndpointClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>

using apptest::NimbraHome;
using apptest::NimbraProcess;
using apptest::WaitUntil;
using namespace std::chrono_literals;

namespace {

constexpr char kLoginTitle[] = "登录";
constexpr char kSignInAs[] = "TANSY_SIGNIN_AS=13800138000";
// A start that has nothing to wait for ends at once (well under 2 s on an idle machine); the deadline
// only keeps a start that hangs from hanging the test, so a loaded machine cannot fail it.
constexpr auto kEndDeadline = 30s;

bool LoginWindowUp()
{
    return plat::EndpointClient::Exists(plat::kTopLevelWindowClass, kLoginTitle);
}
bool SignedIn()
{
    return plat::EndpointClient::Exists("TANSY_APPLICATION_WAIT_EXIT");
}

// Positions of the texts in the log, in the order given; npos for a missing one.
std::vector<size_t> Positions(const std::string& log, const std::vector<std::string>& texts)
{
    std::vector<size_t> at;
    for (const std::string& t : texts)
        at.push_back(log.find(t));
    return at;
}

std::string RandomWord(const char* prefix)
{
    std::random_device rd;
    return prefix + std::to_string(rd()) + std::to_string(rd());
}

// The exit request. The program may still be busy starting its signed-in services on its GUI
// thread, which under a loaded sanitizer build takes longer than the default second.
int RequestExit()
{
    return plat::EndpointClient::SendToFirst("TANSY_APPLICATION_WAIT_EXIT", {}, nullptr, 20000);
}

} // namespace

TEST(Nimbra, SecondStartBringsTheFirstForwardAndEnds)
{
    NimbraHome home;
    NimbraProcess first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(WaitUntil(LoginWindowUp)) << "the first start never showed its login window";
    EXPECT_TRUE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_FLAG"));

    NimbraProcess second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitExit(kEndDeadline), std::optional<int>(0)) << "the second start did not end";
    EXPECT_TRUE(WaitUntil([&] {
        return home.MainLog().find("BringWindowToFront: 登录") != std::string::npos;
    })) << home.MainLog();
    EXPECT_FALSE(first.WaitExit(0ms).has_value()) << "the first start ended";
}

// A first start that does not answer (stopped) costs the second its send's time-out, and then it ends.
TEST(Nimbra, SecondStartEndsWhenTheFirstDoesNotAnswer)
{
    NimbraHome home;
    NimbraProcess first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(WaitUntil(LoginWindowUp)) << "the first start never showed its login window";
    ASSERT_EQ(kill(first.Pid(), SIGSTOP), 0);

    NimbraProcess second;
    ASSERT_TRUE(second.Start());
    const std::optional<int> ended = second.WaitExit(kEndDeadline);
    kill(first.Pid(), SIGCONT);
    EXPECT_EQ(ended, std::optional<int>(0)) << "the second start waited for a first that does not answer";
    EXPECT_FALSE(first.WaitExit(0ms).has_value()) << "the first start ended";
    EXPECT_TRUE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_FLAG"));
}

// After the sign-in a start without a credential hands over (opens the virtual drive) and ends; it never
// becomes a second instance nor disturbs the first.
TEST(Nimbra, StartAfterTheSignInEndsAndLeavesTheFirstRunning)
{
    NimbraHome home;
    NimbraProcess first;
    ASSERT_TRUE(first.Start({}, {kSignInAs}));
    ASSERT_TRUE(WaitUntil(SignedIn)) << home.MainLog();

    NimbraProcess second;
    ASSERT_TRUE(second.Start({}, {kSignInAs}));
    EXPECT_EQ(second.WaitExit(kEndDeadline), std::optional<int>(0)) << "the second start did not end";
    EXPECT_FALSE(first.WaitExit(0ms).has_value()) << "the first start ended";
    EXPECT_TRUE(SignedIn());
    EXPECT_TRUE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_SUCCESS"));
}

TEST(Nimbra, AKilledFirstStartLeavesNothingThatStopsTheNext)
{
    NimbraHome home;
    {
        NimbraProcess first;
        ASSERT_TRUE(first.Start({}, {kSignInAs}));
        ASSERT_TRUE(WaitUntil(SignedIn)) << home.MainLog();
        first.Kill9();
    }
    EXPECT_FALSE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_FLAG"));
    EXPECT_FALSE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_SUCCESS"));

    NimbraProcess next;
    ASSERT_TRUE(next.Start());
    EXPECT_TRUE(WaitUntil(LoginWindowUp)) << "the next start did not run";
    EXPECT_TRUE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_FLAG"));
    EXPECT_FALSE(next.WaitExit(0ms).has_value());
}

TEST(Nimbra, ExitRequestRunsTheShutdownStepsInOrder)
{
    NimbraHome home;
    NimbraProcess program;
    ASSERT_TRUE(program.Start({}, {kSignInAs}));
    ASSERT_TRUE(WaitUntil(SignedIn)) << home.MainLog();
    EXPECT_TRUE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_SUCCESS"));

    EXPECT_EQ(RequestExit(), 0);
    EXPECT_EQ(program.WaitExit(30s), std::optional<int>(0));

    const std::string log = home.MainLog();
    const std::vector<std::string> steps = {
        "Exit Step 1 开始退出程序",
        "Exit Step 2 Kill tarnel.exe",
        "Exit Step 3 logOutAasServer",
        "Exit Step 4 ShellHelperUninit",
        "Exit Step 5 停止网络监视",
        "Exit Step 6 退出托盘",
        "Exit Step 7 FlashSynFolder",
        "Exit Step 8 CoUninitialize",
        "Exit Step 8 程序退出",
    };
    const std::vector<size_t> at = Positions(log, steps);
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << "missing: " << steps[i] << "\n" << log;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << steps[i - 1] << " comes after " << steps[i];
        }
    }
    EXPECT_FALSE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_FLAG"));
    EXPECT_FALSE(plat::NamedMutex::IsHeld("$$$TANSY_RUNNING_SUCCESS"));
}

TEST(Nimbra, ClosingTheLoginWindowEndsWithoutTheShutdownSteps)
{
    NimbraHome home;
    NimbraProcess program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(WaitUntil(LoginWindowUp));
    // Before the sign-in only the login window is there to close. A program still starting under a
    // loaded sanitizer build may take longer than the default second to answer.
    EXPECT_EQ(plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, kLoginTitle,
                                                {plat::kCloseWindowCode, 0, {}}, nullptr, 20000),
              0);
    EXPECT_EQ(program.WaitExit(30s), std::optional<int>(0));
    EXPECT_EQ(home.MainLog().find("Exit Step 3"), std::string::npos);
}

TEST(Nimbra, SecretsOfTheCommandLineReachNoFile)
{
    NimbraHome home;
    const std::string credential = RandomWord("cred");
    const std::string password = RandomWord("pass");
    NimbraProcess program;
    ASSERT_TRUE(
        program.Start({"nimbra://login?u=13800138000&c=" + credential + "&p=" + password}, {kSignInAs}));
    ASSERT_TRUE(WaitUntil(SignedIn)) << home.MainLog();
    EXPECT_EQ(RequestExit(), 0);
    EXPECT_EQ(program.WaitExit(30s), std::optional<int>(0));

    EXPECT_NE(home.MainLog().find("Argments: nimbra://login?u=13800138000&c=***&p=***"), std::string::npos)
        << home.MainLog();
    const std::vector<std::string> files = home.AllFiles();
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files) {
        const std::string text = testsupport::ReadFile(file);
        EXPECT_EQ(text.find(credential), std::string::npos) << file;
        EXPECT_EQ(text.find(password), std::string::npos) << file;
    }
}

TEST(Nimbra, AStartWhoseEngineCannotBeSetUpSaysSoAndEndsWithAnError)
{
    NimbraHome home;
    // The engine's login database cannot be opened: a folder stands where its file goes.
    std::filesystem::create_directories(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/tansy.db"));
    NimbraProcess program;
    ASSERT_TRUE(program.Start());
    // The box that says why, closed as its button would close it.
    ASSERT_TRUE(WaitUntil([] { return plat::EndpointClient::Exists(plat::kTopLevelWindowClass, "Nimbra启动失败"); }));
    EXPECT_FALSE(LoginWindowUp());
    EXPECT_EQ(plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, "Nimbra启动失败",
                                                {plat::kCloseWindowCode, 0, {}}, nullptr, 20000),
              0);
    EXPECT_EQ(program.WaitExit(kEndDeadline), std::optional<int>(2));
    EXPECT_NE(home.MainLog().find("Initiate Tansyi failed"), std::string::npos);
}
