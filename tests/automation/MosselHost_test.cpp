// Pages under tests/pages run by mossel-host as a person's host runs them: the module registered in
// the test's registry store (the host, a child process, inherits its folders), the page's exit code
// the verdict, the host's printed window log and the page's lines the evidence.
#include "MosselFixture.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using mosseltest::RegisteredMossel;

class MosselHost : public RegisteredMossel
{
protected:
    // The page's exit code (-1 when it did not end in time); its output in Output().
    int RunPage(const char* page, const std::vector<std::string>& env = {})
    {
        testsupport::ChildProcess host;
        if (!host.Start(MOSSEL_HOST, {std::string(MOSSEL_PAGES) + "/" + page}, env, m_dir.File("out.txt")))
            return -1;
        return host.WaitExit(std::chrono::seconds(60)).value_or(-1);
    }
    std::string Output() { return testsupport::ReadFile(m_dir.File("out.txt")); }
};

TEST_F(MosselHost, TheMainFramePageDrivesTheHostWindow)
{
    EXPECT_EQ(RunPage("MainFrame.js"), 0) << Output();
    const std::string out = Output();
    size_t at = 0;
    for (const char* line : {"window 1: minimize (lParam 0)", "window 1: maximize", "window 1: restore",
                             "window 1: close", "window 1: minimize to tray (lParam 1)",
                             "window 1: destroy (1224)", "window 1: logout (1234)"}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in order in:\n" << out;
        at = found;
    }
}

TEST_F(MosselHost, AStandaloneLogoutOnlyCallsThePage)
{
    EXPECT_EQ(RunPage("Logout.js", {"MOSSEL_STANDALONE=1"}), 0) << Output();
    EXPECT_NE(Output().find("page: onLogout 0"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("window 1: closed"), std::string::npos) << Output();
}

TEST_F(MosselHost, ALogoutNotStandaloneClosesTheHostAndStartsItAgain)
{
    EXPECT_EQ(RunPage("Logout.js"), 0) << Output();
    const std::string out = Output();
    EXPECT_NE(out.find("page: onLogout 0\nwindow 1: hide\nwindow 1: closed"), std::string::npos) << out;
    // The new host writes to the same output and ends by itself.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Output().find("page: restarted, generation 1") != std::string::npos; }))
        << Output();
}

// The page's filter reaches the dialog in Qt's form, with the folder and the name it gave; a cancel
// gives an empty string, a choice its full path.
TEST_F(MosselHost, TheSaveDialogShowsThePagesFilterAndGivesThePathOrNothing)
{
    const std::string docs = m_dir.File("Documents");
    std::filesystem::create_directories(docs);
    for (const std::string& answer : {std::string(), docs + "/chosen.txt"}) {
        EXPECT_EQ(RunPage("SaveDialog.js", {"XDG_DOCUMENTS_DIR=" + docs, "MOSSEL_SAVE_DIR=" + docs,
                                            "MOSSEL_SAVE_ANSWER=" + answer, "QT_QPA_PLATFORM=offscreen"}),
                  0)
            << Output();
        const std::string out = Output();
        EXPECT_NE(out.find("dialog: dir=" + docs + " file=" + docs +
                           "/report.txt filters=Text files (*.txt *.log)|All files (*.*)\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("page: saved: " + answer + "\n"), std::string::npos) << out;
    }
}

TEST_F(MosselHost, APageThatThrowsEndsWithOne)
{
    const std::string page = m_dir.File("Throws.js");
    testsupport::WriteFile(page, "host.create('mossel.NoSuchClass.1');");
    testsupport::ChildProcess host;
    ASSERT_TRUE(host.Start(MOSSEL_HOST, {page}, {}, m_dir.File("out.txt")));
    EXPECT_EQ(host.WaitExit(std::chrono::seconds(60)).value_or(-1), 1);
    EXPECT_NE(Output().find("cannot create mossel.NoSuchClass.1"), std::string::npos) << Output();
}

} // namespace
