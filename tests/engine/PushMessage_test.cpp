// Reading push messages: the folder id, the calendar event, and which messages are ours at all.
#include "engine/PushMessage.h"

#include "platform/markup/Markup.h"

#include <gtest/gtest.h>

namespace {

// Each folder id is appended with a ';', so one string shows which ids came, in what order and how
// often: a second delivery of 1001 would read "1001;1001;", and an empty string means none came.
class CRecordingSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override { folders += folderId + ";"; }
    void OnCalendarPushed() override { ++calendar; }
    std::string folders;
    int calendar = 0;
};

// The arguments are pasted in unescaped: event may be markup of its own, while from and to must
// hold no single quote, which would end the attribute early.
std::string Message(const std::string& from, const std::string& to, const std::string& event)
{
    return "<message from='" + from + "' to='" + to + "' type='normal'><event>" + event +
           "</event></message>";
}

TEST(PushMessage, OnlyOurMessagesAreDelivered)
{
    const std::string folder = "<eventid>8</eventid><items><item><data><itemIDList>1001</itemIDList></data>"
                               "</item></items>";
    struct Case
    {
        const char* what;
        std::string stanza;
        bool delivered;
        std::string folders;
        int calendar;
    };
    // The account compared is "138". "1381" begins with the same digits, so a comparison by prefix
    // would wrongly let it through.
    const Case cases[] = {
        {"folder, full jid", Message("push.tansy", "138@push.tansy/PC-1", folder), true, "1001;", 0},
        {"folder, bare jid", Message("push.tansy", "138@push.tansy", folder), true, "1001;", 0},
        {"calendar", Message("push.tansy", "138@push.tansy/PC-1", "<eventid>14</eventid>"), true, "", 1},
        {"no item id", Message("push.tansy", "138@push.tansy/PC-1", "<eventid>8</eventid><items/>"), false,
         "", 0},
        {"other sender", Message("evil.example", "138@push.tansy/PC-1", folder), false, "", 0},
        {"other account", Message("push.tansy", "1381@push.tansy/PC-1", folder), false, "", 0},
        {"no addresses", "<message><event>" + folder + "</event></message>", false, "", 0},
    };
    for (const Case& c : cases) {
        CMarkup xml;
        xml.SetDoc(c.stanza);
        ASSERT_TRUE(xml.FindElem("message")) << c.what;
        // A new sink for each case, so that the counts of one don't add to the next.
        CRecordingSink sink;
        EXPECT_EQ(DeliverPushMessage(ReadPushMessage(xml), "138", "push.tansy", "XmppClient", sink),
                  c.delivered)
            << c.what;
        // Checked for refused messages too: returning false is not enough, the sink must also have
        // heard nothing.
        EXPECT_EQ(sink.folders, c.folders) << c.what;
        EXPECT_EQ(sink.calendar, c.calendar) << c.what;
    }
}

} // namespace
