// The request frame that the cloud-disk and messaging classes share, apart from any one class: the
// reply head (a missing or unreadable resultCode is no success), atoi's rules, list elements, the
// request header with its ignore-event and extra lines, the device id the transport writes into the
// block, the body's prolog, and the asynchronous form.
#include "CaptureServer.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerFrame.h"
#include "platform/markup/Markup.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// ReadResult is stricter than Atoi: text after the digits or a value beyond int gives -50, where
// Atoi would return 12 for "12abc" and INT_MAX for "99999999999". The cut-short row carries a
// readable code 0 and still fails, so the code counts only in a complete document.
TEST(ServerFrame, ResultHead)
{
    struct tagCase
    {
        const char* reply;
        int result;
    };
    const tagCase cases[] = {
        {"<result resultCode=\"0\"/>", 0},
        {"<result resultCode=\"204009406\" desc=\"x\"/>", 204009406},
        {"<result resultCode=\"-3\"/>", -3},
        {"<result/>", -50},                      // no code: a reply that says nothing is no success
        {"<result resultCode=\"\"/>", -50},      // empty code
        {"<result resultCode=\"12abc\"/>", -50}, // not a number
        {"<result resultCode=\"99999999999\"/>", -50},
        {"<other resultCode=\"0\"/>", -50},
        {"", -50},
        {"<result resultCode=\"0\">", -50}, // cut short
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.reply);
        CMarkup xml;
        EXPECT_EQ(CServerFrame::ReadResult(c.reply, xml, "ServerFrameTest"), c.result);
        // -50 rows are left out because some of them, such as the empty reply, have no root to
        // stand on.
        if (c.result != -50) {
            EXPECT_EQ(xml.GetTagName(), "result"); // positioned on the root for the record's part
        }
    }
}

// Digits are read up to the first other character, so "0x10" stops at the x and gives 0. A sign
// counts only directly before a digit, hence 0 for "- 1", and values out of range saturate instead
// of wrapping.
TEST(ServerFrame, AtoiRules)
{
    const std::pair<const char*, int> cases[] = {
        {"3", 3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  -7", -7},
        {"+5", 5},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"- 1", 0},
        {"0x10", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CServerFrame::Atoi(text), value) << text;
}

TEST(ServerFrame, ListElementsCarryTheirLength)
{
    CMarkup xml;
    xml.AddElem("req");
    xml.AddChildElem("account", "a");
    CServerFrame::AddList(xml, "catalogIDs", "ID", {"1", "2", "3"});
    CServerFrame::AddList(xml, "contentIDs", "ID", {});
    xml.AddChildElem("opr", "1");

    // Reading the serialized text back in a second CMarkup checks what would be sent, independent
    // of the position the builder was left in.
    CMarkup read;
    ASSERT_TRUE(read.SetDoc(xml.GetDoc()));
    read.FindElem();
    std::vector<std::string> order;
    while (read.FindChildElem())
        order.push_back(read.GetChildTagName() + "=" + read.GetChildAttrib("length"));
    EXPECT_EQ(order, (std::vector<std::string>{"account=", "catalogIDs=3", "contentIDs=0", "opr="}));
    // FindChildElem searches forward from the current child, and the loop above has already gone
    // past catalogIDs.
    read.ResetChildPos();
    read.FindChildElem("catalogIDs");
    read.IntoElem();
    std::vector<std::string> ids;
    while (read.FindChildElem("ID"))
        ids.push_back(read.GetChildData());
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));

    const std::string body = CServerFrame::XmlBody(CServerFrame::kProlog, xml);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(body.rfind("<?xml version='1.0' encoding='UTF-8'?>\r\n<req>", 0), 0u);
}

// The transport is started once for the suite, while each test gets its own m_server, so request
// counts start at zero.
class ServerFramePost : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        servertest::WriteConfig("Channel=3100\n");
        CHttpX::StartUp();
    }
    static void TearDownTestSuite() { CHttpX::ShutDown(); }

    // Built by hand without a class's init, so m_bIsInit is set here. The OLD device id gives the
    // transport a line to replace.
    tagServerBlock Block() const
    {
        tagServerBlock block;
        block.m_strOseUrl = m_server.Url();
        block.m_strHttpHeader = "Content-Type: text/xml\r\nx-deviceID: OLD\r\nx-orvenna-channelSrc:3100\r\n";
        block.m_bIsInit = true;
        return block;
    }

    servertest::CaptureServer m_server{"<result resultCode=\"0\"/>"};
};

TEST_F(ServerFramePost, HeaderLinesAndDeviceIdOnTheWire)
{
    tagServerPost post;
    post.strPath = "/devapp/IContent";
    post.strBody = "<a/>";
    std::string reply;
    ASSERT_EQ(CServerFrame::Post(Block(), post, false, nullptr, nullptr, reply), 0);
    EXPECT_EQ(reply, "<result resultCode=\"0\"/>");

    // The same post is sent again, so path and body carry over and only these three fields differ.
    post.bIgnoreEvent = true;
    post.strExtraHeader = "x-Extra: 1\r\n";
    post.strDeviceID = "NEWDEV";
    // Header leaves the device id at OLD; the replacement shows only in the second captured
    // request.
    EXPECT_EQ(CServerFrame::Header(Block(), post),
              Block().m_strHttpHeader + "x-EventID:IGNORE_EVENT\r\nx-Extra: 1\r\n");
    ASSERT_EQ(CServerFrame::Post(Block(), post, false, nullptr, nullptr, reply), 0);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].requestLine, "POST /devapp/IContent HTTP/1.1");
    EXPECT_EQ(requests[0].body, "<a/>");
    EXPECT_NE(requests[0].head.find("x-deviceID: OLD\r\n"), std::string::npos);
    EXPECT_EQ(requests[0].head.find("x-EventID"), std::string::npos);
    EXPECT_NE(requests[1].head.find("x-deviceID: NEWDEV\r\n"), std::string::npos);
    EXPECT_EQ(requests[1].head.find("x-deviceID: OLD"), std::string::npos);
    EXPECT_NE(requests[1].head.find("x-EventID:IGNORE_EVENT\r\nx-Extra: 1\r\n"), std::string::npos);
}

TEST_F(ServerFramePost, AsynchronousWithoutARegisteredKeyCompletesSilently)
{
    int key = 0;
    tagServerPost post;
    post.strPath = "/devapp/ICatalog";
    post.strBody = "<b/>";
    std::string reply = "untouched";
    // The 0 means only that the request was started. The address of key was never passed to
    // AddCallback, so the completion finds no function to call.
    ASSERT_EQ(CServerFrame::Post(Block(), post, true, &key, nullptr, reply), 0);
    EXPECT_EQ(reply, "untouched");
    // Post may return before the request arrives, so wait before indexing the captured list.
    ASSERT_TRUE(m_server.WaitFor(1));
    EXPECT_EQ(m_server.Requests()[0].body, "<b/>");
}

} // namespace
