// CILog against the local cloud over loopback. The behaviour log of the test process (Documents/Tansy/
// Behavior.log under the private HOME) is filled with records of chosen line lengths, so the file's size
// is known exactly: nothing goes up while it stays at or below 32,900 bytes, and the record that passes
// the threshold sends every line in batches of 50, in file order (lines gathered before the sign-in,
// which never flushes, are written straight into the log). While the local cloud refuses uploads the
// lines go back into the log, in order, and reach it with the next flush, each exactly once. Values
// holding "]]>", markup and CR LF arrive as they were, controls XML cannot carry are left out, and a line
// the service cannot read is given up rather than sent with every later flush. The upload requests are
// checked in both forms, the asynchronous one through the dispatcher (kind 8000).
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/BehaviorLog.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

using servertest::CDelivery;

constexpr unsigned kFlushWaitMs = 120000; // a hang, not a slow machine

CDelivery<int> g_uploaded;

void OnUploaded(int result, const tagRecordOprLogExRet&)
{
    g_uploaded.Put(result);
}

std::string Key(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "k%04d", i);
    return key;
}

class OprLogCloud : public servertest::SignedInCloudTest
{
protected:
    void SetUp() override
    {
        SignedInCloudTest::SetUp();
        ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
        m_folder = CBehaviorLog::DefaultFolder();
        for (const char* name : {"Behavior.log", "Behavior.log.pending"})
            std::filesystem::remove(m_folder + "/" + name);
    }

    void TearDown() override
    {
        EXPECT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
        SignedInCloudTest::TearDown();
    }

    // A record whose line in the log, CR LF included, is exactly lineLength bytes.
    tagUserBehaviorLog Record(int i, size_t lineLength)
    {
        tagUserBehaviorLog record;
        record.key = Key(i);
        record.owner = m_cloud.Account();
        const size_t bare = CILog::RecordOprLogExXml(record).size() + 2;
        EXPECT_LE(bare, lineLength);
        record.other.assign(lineLength - bare, 'x');
        return record;
    }

    // Records appended as the GUI appends them (a flush starts when one passes the threshold).
    void Append(int first, int last, size_t lineLength)
    {
        for (int i = first; i <= last; ++i) {
            tagUserBehaviorLog record = Record(i, lineLength);
            ASSERT_EQ(CILog::RecordOprLogExAndXml(record, true), 0);
        }
    }

    // Records gathered without a flush, as before the sign-in.
    void Gather(int first, int last, size_t lineLength)
    {
        CBehaviorLog log(m_folder);
        for (int i = first; i <= last; ++i) {
            tagUserBehaviorLog record = Record(i, lineLength);
            ASSERT_GT(log.Append(CILog::RecordOprLogExXml(record)), 0);
        }
    }

    long long LogSize() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_folder + "/Behavior.log", error);
        return error ? -1 : static_cast<long long>(size);
    }

    std::vector<std::string> LogLines() const
    {
        return CBehaviorLog::SplitLines(testsupport::ReadFile(m_folder + "/Behavior.log"));
    }

    Json::Value Received()
    {
        return Control("GET", "/localcloud/control/oprlog?account=" + m_cloud.Account());
    }

    static std::vector<int> BatchSizes(const Json::Value& received)
    {
        std::vector<int> sizes;
        for (const Json::Value& batch : received["batches"])
            sizes.push_back(batch["count"].asInt());
        return sizes;
    }

    static std::vector<std::string> Keys(const Json::Value& received)
    {
        std::vector<std::string> keys;
        for (const Json::Value& record : received["records"])
            keys.push_back(record["fields"]["key"].asString());
        return keys;
    }

    static std::vector<std::string> Keys(int first, int last)
    {
        std::vector<std::string> keys;
        for (int i = first; i <= last; ++i)
            keys.push_back(Key(i));
        return keys;
    }

    std::string m_folder;
};

std::vector<std::string> LineKeys(const std::vector<std::string>& lines)
{
    std::vector<std::string> keys;
    for (const std::string& line : lines)
        keys.push_back(line.substr(5, 5)); // <key>k0001</key>...
    return keys;
}

TEST_F(OprLogCloud, RecordPassingTheThresholdSendsEveryLineInBatchesOfFifty)
{
    Gather(1, 119, 1000);
    Append(120, 120, 1000);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
    const Json::Value received = Received();
    EXPECT_EQ(BatchSizes(received), (std::vector<int>{50, 50, 20}));
    EXPECT_EQ(Keys(received), Keys(1, 120));
    for (const Json::Value& batch : received["batches"])
        EXPECT_EQ(batch["path"].asString(), "/devapp/ILog");
    EXPECT_LE(LogSize(), 0) << "the log is empty after a flush";
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Behavior.log.pending"));
}

TEST_F(OprLogCloud, LogOfExactlyTheThresholdStays)
{
    Gather(1, 32, 1000);
    Append(33, 33, 900);
    EXPECT_EQ(LogSize(), CILog::kFlushThreshold);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
    EXPECT_TRUE(BatchSizes(Received()).empty());

    Append(34, 34, 1000);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
    const Json::Value received = Received();
    EXPECT_EQ(BatchSizes(received), (std::vector<int>{34}));
    EXPECT_EQ(Keys(received), Keys(1, 34));
}

TEST_F(OprLogCloud, RecordsSurviveRefusedUploadsToTheNextFlush)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ILog", .action = "status", .status = 503, .count = 0}));
    Append(1, 120, 1000); // every append past the threshold tries again, and fails
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
    EXPECT_TRUE(BatchSizes(Received()).empty());
    EXPECT_EQ(LineKeys(LogLines()), Keys(1, 120)) << "every refused record is back in the log, in order";
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Behavior.log.pending"));

    ASSERT_TRUE(m_cloud.ClearFaults());
    Append(121, 121, 1000);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));
    const Json::Value received = Received();
    EXPECT_EQ(BatchSizes(received), (std::vector<int>{50, 50, 21}));
    EXPECT_EQ(Keys(received), Keys(1, 121)) << "each record arrives once";
}

TEST_F(OprLogCloud, ValuesArriveIntact)
{
    const std::string tricky = "a]]>b<c>&amp;\r\nd\te";
    tagUserBehaviorLog record;
    record.key = Key(1);
    record.owner = tricky;
    record.other = "<other>]]>";
    record.userAgent = "not sent";
    record.os = "not sent";
    ASSERT_EQ(CILog::RecordOprLogExAndXml(record, false), 0);
    EXPECT_EQ(record.oprStartTime.size(), 14u) << "the record is stamped with the local time";
    EXPECT_EQ(record.time, record.oprStartTime);
    EXPECT_EQ(LogLines().size(), 1u) << "CR LF in a value does not split the record";
    Gather(2, 40, 1000);
    Append(41, 41, 1000);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));

    const Json::Value received = Received();
    ASSERT_EQ(received["records"].size(), 41u);
    const Json::Value& fields = received["records"][0]["fields"];
    EXPECT_EQ(fields["owner"].asString(), tricky);
    EXPECT_EQ(fields["other"].asString(), "<other>]]>");
    EXPECT_EQ(fields["oprStartTime"].asString(), record.oprStartTime);
    EXPECT_EQ(fields["userAgent"].asString(), CIConfig::GetConfigParam()->Version);
    EXPECT_EQ(fields["clientVer"].asString(), CIConfig::GetConfigParam()->Version);
    EXPECT_EQ(fields["os"].asString(), CAas::getSystemName());
    EXPECT_EQ(fields.getMemberNames().size(), 30u);
}

// A record value holding controls XML cannot carry arrives without them. A line the service cannot
// read (left by another writer) is given up after it is refused on its own, while the good lines of
// its batch arrive: it must not come back with every later flush.
TEST_F(OprLogCloud, ControlCharactersNeverHoldUpTheLog)
{
    tagUserBehaviorLog record;
    record.key = Key(1);
    record.owner = std::string{'a', '\x01', 'b', '\0', 'c', '\t', 'd', '\x1b'};
    ASSERT_EQ(CILog::RecordOprLogExAndXml(record, false), 0);
    CBehaviorLog log(m_folder);
    ASSERT_GT(log.Append("<key>k0002</key><other>bell\x07</other>"), 0);
    ASSERT_GT(log.Append("<key>k0003</key><other>torn"), 0);
    Gather(4, 40, 1000);
    Append(41, 41, 1000);
    ASSERT_TRUE(CILog::WaitForFlush(kFlushWaitMs));

    const Json::Value received = Received();
    std::vector<std::string> expected = Keys(1, 41);
    expected.erase(expected.begin() + 1, expected.begin() + 3);
    EXPECT_EQ(Keys(received), expected);
    ASSERT_FALSE(received["records"].empty());
    EXPECT_EQ(received["records"][0]["fields"]["owner"].asString(), "abc\td");
    EXPECT_LE(LogSize(), 0) << "nothing is left to be sent again";
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/Behavior.log.pending"));
}

TEST_F(OprLogCloud, UploadRequestsInBothForms)
{
    tagUserBehaviorLog record;
    record.key = "direct";
    record.other = "x]]>y";
    tagRecordOprLogExParam param;
    param.userBehaviorLog = {CILog::RecordOprLogExXml(record)};
    tagRecordOprLogExRet ret;
    EXPECT_EQ(CILog::RecordOprLogEx(param, ret, false), 0);

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnUploaded), EN_ILOG_RECORDOPRLOGEX);
    ret.lpFunction = &OnUploaded;
    ASSERT_EQ(CILog::RecordOprLogEx(tagRecordOprLogExParam{}, ret, true), 0);
    const auto uploaded = g_uploaded.Take();
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(*uploaded, 0);

    tagRecordOprLogParam old;
    old.key = "old";
    old.other = "a<b";
    old.spare = "never sent";
    tagRecordOprLogRet oldRet;
    EXPECT_EQ(CILog::RecordOprLog(old, oldRet, false), 0);

    const Json::Value received = Received();
    ASSERT_EQ(BatchSizes(received), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(received["records"][0]["fields"]["other"].asString(), "x]]>y");
    EXPECT_EQ(received["batches"][2]["path"].asString(), "/bellwortApp/devapp/ILog");
    const Json::Value& oldFields = received["records"][1]["fields"];
    EXPECT_EQ(oldFields["other"].asString(), "a<b");
    EXPECT_FALSE(oldFields.isMember("spare"));
    EXPECT_EQ(oldFields.getMemberNames().size(), 10u);

    // A refused upload is no success, whatever the reply lacks.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ILog", .action = "status", .status = 503}));
    EXPECT_EQ(CILog::RecordOprLogEx(param, ret, false), -1);
}

} // namespace
