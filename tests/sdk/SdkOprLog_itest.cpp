// The operation-log exports against the local cloud: records sent with a callback reach the cloud and
// the callback gets its answer from a transport thread; a record handed to the local behaviour log is
// appended as one line, whatever the export's flag says.
#include "SdkCloud.h"
#include "support/Delivery.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include "inc/server/src/BehaviorLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace {

using servertest::CDelivery;

constexpr unsigned kFlushWaitMs = 120000; // a hang, not a slow machine

CDelivery<std::pair<int, std::thread::id>> g_sent;
void OnSent(int result, const tagRecordOprLogExRet&)
{
    g_sent.Put({result, std::this_thread::get_id()});
}

class SdkOprLog : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
        m_log = CBehaviorLog::DefaultFolder() + "/Behavior.log";
        std::filesystem::remove(m_log);
    }

    void TearDown() override
    {
        EXPECT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
        SdkCloudTest::TearDown();
    }

    std::string m_log;
};

TEST_F(SdkOprLog, RecordsSentWithACallbackReachTheCloud)
{
    tagUserBehaviorLog record;
    record.key = "sent";
    record.owner = Account();
    tagRecordOprLogExParam param;
    param.userBehaviorLog = {CILog::RecordOprLogExXml(record)};
    ASSERT_EQ(RecordOprLogEx(param, reinterpret_cast<void*>(&OnSent)), 0);
    const auto sent = g_sent.Take();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->first, 0);
    EXPECT_NE(sent->second, std::this_thread::get_id());

    bool parsed = false;
    const Json::Value received = testsupport::ParseJson(
        m_cloud.Control("GET", "/localcloud/control/oprlog?account=" + Account()).body, &parsed);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(received["records"].size(), 1u);
    EXPECT_EQ(received["records"][0]["fields"]["key"].asString(), "sent");
}

TEST_F(SdkOprLog, EachRecordBecomesOneLineOfTheBehaviourLogWhateverTheFlag)
{
    for (const bool flag : {true, false}) {
        tagUserBehaviorLog record;
        record.key = flag ? "with-flag" : "without-flag";
        record.owner = Account();
        EXPECT_EQ(RecordOprLogExAndXML(record, flag), 0);
    }
    const std::vector<std::string> lines = CBehaviorLog::SplitLines(testsupport::ReadFile(m_log));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("with-flag"), std::string::npos);
    EXPECT_NE(lines[1].find("without-flag"), std::string::npos);
}

} // namespace
