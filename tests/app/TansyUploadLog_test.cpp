// The log-upload triggers: which upload the automatic check starts for the machine's and the user's
// values (a pilot installation only; a crash before an error-log request), and what a second start and
// the tips setting do to the progress tip.
#include "app/GlobalConst.h"
#include "app/Tansy.h"
#include "app/UploadLogUi.h"

#include "support/OverlayTree.h"

#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CRecordingUploadLogUi : public IUploadLogUi
{
public:
    void OpenFeedbackWindow() override { ++feedbackWindows; }
    bool StartUpload(const tagUploadLogJob& job) override
    {
        jobs.push_back(job);
        return true;
    }
    void PlaceTip(const QRect&) override { ++tips; }

    int feedbackWindows = 0;
    std::vector<tagUploadLogJob> jobs;
    int tips = 0;
};

// Sets the value, or deletes it for null.
void SetValue(plat::RegHive hive, const char* name, const char* value)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(hive, TANSY_REG_KEY), plat::kErrorSuccess);
    if (value)
        ASSERT_EQ(key.SetString(name, value), plat::kErrorSuccess);
    else
        key.DeleteValue(name);
}

class UploadLogTriggers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theApp.SetUploadLogUi(&m_ui);
        theApp.m_bUploadLogRunning = false;
    }
    void TearDown() override
    {
        theApp.SetUploadLogUi(nullptr);
        theApp.SetUIDatabaseSource(nullptr);
        theApp.m_bUploadLogRunning = false;
    }

    CRecordingUploadLogUi m_ui;
};

} // namespace

TEST_F(UploadLogTriggers, TheAutomaticCheckStartsTheUploadTheValuesAskFor)
{
    const std::string crashTitle = "Brindle崩溃日志上传";
    const std::string errorTitle = "BrindleERROR日志自动上传";
    const struct
    {
        const char* pilot;   // PilotProgram (machine)
        const char* request; // UpLoadLog (machine)
        const char* crash;   // Crash (user)
        const std::string* started;
    } cases[] = {
        {"TRUE", "1", "1", &crashTitle}, // a crash wins over the error-log request
        {"TRUE", "1", nullptr, &errorTitle}, {"TRUE", nullptr, "1", &crashTitle},
        {"TRUE", "0", "0", nullptr},         {"true", "1", "1", nullptr}, // exact and case-sensitive
        {"TRUE ", "1", nullptr, nullptr},    {nullptr, "1", "1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pilot ? c.pilot : "-") + "/" + (c.request ? c.request : "-") + "/" +
                     (c.crash ? c.crash : "-"));
        SetValue(plat::RegHive::LocalMachine, "PilotProgram", c.pilot);
        SetValue(plat::RegHive::LocalMachine, "UpLoadLog", c.request);
        SetValue(plat::RegHive::CurrentUser, "Crash", c.crash);
        m_ui.jobs.clear();
        theApp.m_bUploadLogRunning = false;

        theApp.TimerAutoUploadLogProc();
        ASSERT_EQ(m_ui.jobs.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(m_ui.jobs[0].title, *c.started);
            EXPECT_TRUE(m_ui.jobs[0].automatic);
            EXPECT_EQ(m_ui.jobs[0].option, 1);
        }
        EXPECT_EQ(m_ui.tips, 0) << "an automatic upload places no tip";
    }
    // The user's feedback window opens without a pilot installation.
    theApp.ShowUploadLogWnd(false);
    EXPECT_EQ(m_ui.feedbackWindows, 1);
}

TEST_F(UploadLogTriggers, ASecondStartOnlyPlacesTheTipAndTipsOffPlaceNone)
{
    apptest::FakeUIDatabase db;
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });

    EXPECT_TRUE(theApp.StartUploadLogTask("feedback", "text", 0, false));
    EXPECT_TRUE(theApp.StartUploadLogTask("feedback", "text", 0, false));
    EXPECT_FALSE(theApp.StartUploadLogTask("automatic", "text", 1, true));
    EXPECT_EQ(m_ui.jobs.size(), 1u) << "one upload at a time";
    EXPECT_EQ(m_ui.tips, 2);

    db.SetConfigValue(TIPS_END, "0");
    theApp.m_bUploadLogRunning = false;
    EXPECT_FALSE(theApp.StartUploadLogTask("feedback", "text", 0, false));
    EXPECT_EQ(m_ui.jobs.size(), 2u);
    EXPECT_EQ(m_ui.tips, 2) << "tips are off";
}
