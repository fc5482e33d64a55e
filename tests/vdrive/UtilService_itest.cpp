// The drive's service helpers against the local cloud: B accepts the shares A sent (only the items not
// answered yet, flags 4) and the views are told once per item; a new folder is reported as a timeline
// event of its parent's space.
#include "vdrive/Util.h"
#include "vdrive/VDAccount.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "inc/server/src/IEvent.h"
#include "inc/server/src/IShare.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"
#include "support/ShareCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Runs the drive's helpers for answering shares and for reporting a new folder against a local
// cloud server, with account A as the sharer and B as the receiver. A test lets A make and share
// items, signs B in, builds the selection as item lists and calls the helper. Results are read
// back from the server and from m_views, an endpoint opened under the views' class name that
// counts the messages sent to it. Order matters: Invite() leaves A signed in, so B's sign-in has
// to follow it.
constexpr char kUserId[] = "U42";

struct Item
{
    int kind;
    std::u16string id;
    int flags = 0;
    int special = 0;
};

// Joins the items into one list, outermost first; the caller owns it. Concatenate() gives a new
// list each round, so both of its inputs are freed; in the first round the list so far is null.
// Without items the result is null.
LPITEMIDLIST Build(const std::vector<Item>& items)
{
    LPITEMIDLIST list = nullptr;
    for (const Item& i : items) {
        VDItemFields f;
        f.kind = i.kind;
        f.name = i.id;
        f.id = i.id;
        f.flags = i.flags;
        f.specialIndex = i.special;
        LPITEMIDLIST item = VDPidlMgr::Create(f);
        LPITEMIDLIST joined = VDPidlMgr::Concatenate(list, item);
        VDPidlMgr::Delete(item);
        VDPidlMgr::Delete(list);
        list = joined;
    }
    return list;
}

// Widens byte by byte, which is right for ASCII text such as the ids; a UTF-8 name with other
// letters would come out broken.
std::u16string U16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class UtilServiceCloud : public servertest::ShareCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShareCloud::SetUp());
        // The current-user hive is moved to a temporary folder before the key is created, so the
        // tests write nothing into the real settings.
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("User_ID", kUserId), plat::kErrorSuccess);
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        // A message counts when it has the "shares replied" code and carries no bytes; other
        // messages are passed over.
        ASSERT_EQ(m_views.Open(VD_VIEW_CLASS, "", [this](const plat::CopyData& msg) {
            if (msg.dwData == kSharesRepliedCode && msg.bytes.empty())
                ++m_replied;
            return 0;
        }),
                  0);
    }
    void TearDown() override
    {
        // The endpoint is closed first, because its handler writes to a counter that belongs to
        // this fixture.
        m_views.Close();
        // The chain owns its nodes and their lists; next is read before its node is deleted.
        for (PidlListNode* node = m_chain; node;) {
            PidlListNode* next = node->next;
            VDPidlMgr::Delete(node->pidl);
            delete node;
            node = next;
        }
        SetVDSignedInAccount("");
        CAas::SetAppSessionID("");
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
        ShareCloud::TearDown();
    }

    // A shares its items with B, who has not answered yet (objType "2" folder, "1" file).
    void Invite(const std::vector<std::pair<std::string, std::string>>& items)
    {
        SignInA();
        tagInviteShareReq req;
        req.sharer = AccountA();
        req.shareeInfoList = {{kAccountB, "1", "", "", "1"}};
        for (const auto& [id, type] : items)
            req.sharingRscList.push_back({id, type, ""});
        req.ntfType = "0";
        tagInviteShareRet ret;
        EXPECT_EQ(CIShare::inviteShare(req, ret, nullptr, nullptr), 0);
    }

    // The selection, first item first.
    void Select(const std::vector<LPITEMIDLIST>& lists)
    {
        // Each node is put in front of the chain, so walking the lists backwards leaves the first
        // one at the head.
        for (auto it = lists.rbegin(); it != lists.rend(); ++it)
            m_chain = new PidlListNode{m_chain, *it};
    }

    size_t Accepted()
    {
        tagGetShareListReq req;
        req.account = kAccountB;
        req.sndRcv = "1";
        req.status = "1";
        tagGetShareListRsp rsp;
        EXPECT_EQ(GetShareList(req, rsp, nullptr, nullptr), 0);
        return rsp.detailShareRspInfoList.size();
    }

    testsupport::TempDir m_hives;
    plat::LocalEndpoint m_views;
    std::atomic<int> m_replied{0};
    PidlListNode* m_chain = nullptr;
};

TEST_F(UtilServiceCloud, OnlyUnansweredSharesAreAcceptedAndTheViewsListAgainOncePerItem)
{
    const std::string folder = MakeFolder(AccountA(), kRoot, "Team");
    const std::string other = MakeFolder(AccountA(), kRoot, "Other");
    const std::vector<std::string> files = MakeFiles(AccountA(), kRoot, {"plan.txt"}, "data");
    ASSERT_FALSE(folder.empty() || other.empty() || files.empty());
    Invite({{folder, "2"}, {other, "2"}, {files[0], "1"}});
    SignInB();
    SetVDSignedInAccount(kAccountB);

    const Item shares{VDPIDL_SPECIAL, u"", 0, VDSPECIAL_RECEIVED_SHARES};
    Select({Build({shares, {VDPIDL_CATALOG, U16(folder), VDOVERLAY_NEW_FUNCTION}}),
            Build({shares, {VDPIDL_CATALOG, U16(other), VDOVERLAY_SHARED}}), // answered already: left alone
            Build({shares, {VDPIDL_CONTENT, U16(files[0]), VDOVERLAY_NEW_FUNCTION}}),
            Build({{VDPIDL_SPECIAL, u"", VDOVERLAY_NEW_FUNCTION, VDSPECIAL_RECEIVED_SHARES}})});
    ASSERT_EQ(Accepted(), 0u);

    ASSERT_EQ(Util::ReplyShareAndRefresh(m_chain), 0);
    // Two of the four entries qualify: the folder and the file flagged VDOVERLAY_NEW_FUNCTION. The
    // fourth, the special item itself, has the flag too but is no share. Hence two messages, and
    // two shares accepted.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_replied == 2; }));
    EXPECT_EQ(Accepted(), 2u);
}

TEST_F(UtilServiceCloud, ASelectionWithNothingToAnswerSendsNothing)
{
    const std::string folder = MakeFolder(AccountA(), kRoot, "Team");
    Invite({{folder, "2"}});
    SignInB();
    SetVDSignedInAccount(kAccountB);
    const Item shares{VDPIDL_SPECIAL, u"", 0, VDSPECIAL_RECEIVED_SHARES};
    Select({Build({shares, {VDPIDL_CATALOG, U16(folder), VDOVERLAY_SHARED}}),
            Build({shares, {VDPIDL_CONTENT, u"00000000000000000009", VDOVERLAY_NONE}})});
    // A null callback and, in the next call, a null selection are both allowed; with nothing to
    // answer the result is 0.
    EXPECT_EQ(Util::ReplyShare(m_chain, nullptr), 0);
    EXPECT_EQ(Util::ReplyShare(nullptr, &Util::ReplyShareCallback), 0);
    EXPECT_EQ(Accepted(), 0u);
    EXPECT_EQ(m_replied, 0);
}

TEST_F(UtilServiceCloud, ANewFolderIsReportedInItsParentsSpace)
{
    SetVDSignedInAccount(AccountA());
    const std::string parent = MakeFolder(AccountA(), kRoot, "Docs");
    const std::string made = MakeFolder(AccountA(), parent, "新建文件夹");
    ASSERT_FALSE(parent.empty() || made.empty());
    const Item root{VDPIDL_SPECIAL, u"", 0, VDSPECIAL_CLOUD_ROOT};
    const LPITEMIDLIST list = Build({root, {VDPIDL_CATALOG, U16(parent)}, {VDPIDL_CATALOG, U16(made)}});
    const LPITEMIDLIST top = Build({root, {VDPIDL_CATALOG, U16(parent)}});
    EventForNewFolder(list, u"新建文件夹");
    EventForNewFolder(top, u"Docs");
    VDPidlMgr::Delete(list);
    VDPidlMgr::Delete(top);

    tagEventRes listed;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        // Emptied each round, so that entries of an earlier poll are not counted again.
        listed = {};
        return CIEvent::GetEvents({}, listed, nullptr, nullptr) == 0 && listed.eventList.size() == 2;
    }));
    std::vector<tagEventInfo> events = listed.eventList;
    // The two events may be listed in either order. The nested folder has the longer space, so it
    // is moved to the front to match the table below.
    if (events[0].space.size() < events[1].space.size())
        std::swap(events[0], events[1]);
    // A space is a path of folder ids, each led by the user id: "U42" and the root, then "/U42"
    // and the parent for the folder one level down.
    const std::string rootSpace = std::string(kUserId) + kRoot;
    const struct
    {
        std::string space;
        std::string name;
        std::string id;
    } expected[] = {{rootSpace + "/" + kUserId + parent, "新建文件夹", made}, {rootSpace, "Docs", parent}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].eventType, 37);
        EXPECT_EQ(events[i].space, expected[i].space);
        EXPECT_EQ(events[i].objectNum, 1);
        const std::string head = "<obj>" + expected[i].name + "|2|" + expected[i].id + "||0|";
        EXPECT_EQ(events[i].subObjects.rfind(head, 0), 0u) << events[i].subObjects;
        // The 20 characters after the head are checked by their length alone.
        EXPECT_EQ(events[i].subObjects.size(), head.size() + 14 + 6) << events[i].subObjects;
    }
}

} // namespace
