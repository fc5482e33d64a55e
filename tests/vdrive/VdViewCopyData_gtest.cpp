// The program's requests to a cloud view, sent through the views' endpoints as the program sends them
// (offscreen, against the local cloud): share overlays, the sync report and the side bar's marks,
// the save-to-disk answer, and requests whose payload does not fit, which change nothing.
#include "support/ViewCloud.h"

#include "vdrive/ShellHelper.h"
#include "vdrive/VDItemDelegate.h"
#include "vdrive/VDListView.h"
#include "vdrive/VDViewSeams.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/Untils.h"

#include <QAbstractItemView>
#include <QTest>

#include <cstring>
#include <future>

namespace {

// A side bar that keeps what the view sends it.
class CSideBarRecorder : public QWidget
{
public:
    // Every window message is swallowed here, including ones that are not recorded; other events
    // take the normal widget path.
    bool event(QEvent* event) override
    {
        if (const CWindowMessage* message = CWindowMessage::From(event)) {
            // WParam is a pointer to the sender's data, so the record is copied during the call
            // and not kept by address.
            if (message->Message() == WM_VD_SIDEBAR_SYNCDIR_STATE && message->WParam())
                states.push_back(*reinterpret_cast<const VDSyncStateRecord*>(message->WParam()));
            if (message->Message() == WM_VD_SIDEBAR_SYNC_FLAGS && message->WParam()) {
                std::array<int32_t, 5> marks{};
                // The message brings a pointer without a length, and 20 bytes are read from it
                // regardless. The view therefore has to check the payload's size before it
                // forwards anything.
                std::memcpy(marks.data(), reinterpret_cast<const void*>(message->WParam()), sizeof marks);
                flags.push_back(marks);
            }
            return true;
        }
        return QWidget::event(event);
    }
    std::vector<VDSyncStateRecord> states;
    std::vector<std::array<int32_t, 5>> flags;
};

// Writes each unit low byte first, the layout the views read: u'7' becomes 37 00 and u'报' (0x62A5)
// becomes A5 62.
std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// One flag bit that sits beside the overlay number in an item's flags, so 9 | kBound is overlay 9
// on a bound folder.
constexpr int kBound = VDFLAG_SYNC_FOLDER;

class VdCopyData : public vdrivetest::ViewCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewCloud::SetUp());
        m_seams = VDGetViewSeams();
        // Only the side bar seam is replaced, on a copy; the others stay as the base fixture left
        // them, and TearDown puts the saved set back.
        VDViewSeams seams = m_seams;
        seams.sideBar = [](QWidget*) -> QWidget* { return new CSideBarRecorder; };
        VDSetViewSeams(seams);
    }
    void TearDown() override
    {
        VDSetViewSeams(m_seams);
        ViewCloud::TearDown();
    }

    CIVDShellView* ViewWithSideBar()
    {
        LPITEMIDLIST folder = FolderItem("00019700101000000900", u"empty");
        CIVDShellView* view = OpenView(folder);
        // OpenView is done with the item list once it returns, so the list is freed here and not
        // kept for the view.
        VDPidlMgr::Delete(folder);
        // The side bar appears while events are served. Tests reach for Bar(view) straight away,
        // so the helper waits for it and then for the view to settle.
        EXPECT_TRUE(Pump([&] { return view->SideBar() != nullptr; }));
        EXPECT_TRUE(Settled(view));
        return view;
    }
    static CSideBarRecorder* Bar(CIVDShellView* view) { return static_cast<CSideBarRecorder*>(view->SideBar()); }
    // Appends a row and returns its index, which stays right as long as rows are neither sorted
    // nor removed. The item goes to the list and is not freed here. The id is widened character by
    // character, which holds for ASCII only.
    static int AddRow(CIVDShellView* view, const std::string& id, int flags, int kind = 1)
    {
        LPITEMIDLIST item = VDPidlMgr::Create(VDItemFields{kind, u"row", std::u16string(id.begin(), id.end())});
        VDPidlMgr::SetFlag(item, flags);
        CVDListView* list = view->ListWindow();
        return list->InsertItem(list->ItemCount(), QStringLiteral("row"), 0, item);
    }
    static int Flags(CIVDShellView* view, int row) { return VDPidlMgr::GetFlag(view->ListWindow()->ItemData(row)); }

    // Sends a request to every view endpoint as the program does, serving the GUI thread meanwhile.
    static void Send(uint64_t code, const std::string& bytes)
    {
        // The views answer on the GUI thread, so sending from it would block the very thread that
        // has to reply. launch::async forces a second thread. Capturing bytes by reference holds
        // up because the future from std::async waits for its task before this function can
        // return, even after a failed assertion.
        std::future<int> sent = std::async(std::launch::async, [&] {
            return Untils::SendCopyData2VD(plat::CopyData{code, 0, bytes});
        });
        ASSERT_TRUE(Pump([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(sent.get(), 0);
    }
    // The program names a cloud item with the user's id worked into its path, while a row holds
    // the bare id. This builds the program's form for use in a report.
    std::string ProgramPath(CIVDShellView* view, const std::string& id) const
    {
        std::u16string path(id.begin(), id.end());
        Untils::AddUserIdToCloudPath(view->Folder()->GetUserID(), path);
        return QString::fromStdU16String(path).toStdString();
    }

    VDViewSeams m_seams;
};

TEST_F(VdCopyData, ShareMarksMoveTheOverlayAndKeepTheBoundMark)
{
    CIVDShellView* view = ViewWithSideBar();
    const int seven = AddRow(view, "00019700101000000201", 7);
    const int six = AddRow(view, "00019700101000000202", 6);
    const int bound = AddRow(view, "00019700101000000203", 9 | kBound);
    const int plain = AddRow(view, "00019700101000000204", 0);
    Send(2, Utf16Bytes(u"00019700101000000201"));
    Send(1, Utf16Bytes(u"00019700101000000202"));
    Send(3, Utf16Bytes(u"00019700101000000203"));
    // Code 2 takes overlay 7 to 9 and code 1 takes 6 to 10, as in the table below. Code 3 clears
    // overlay 9 and leaves just the bound bit.
    EXPECT_EQ(Flags(view, seven), 9);
    EXPECT_EQ(Flags(view, six), 10);
    EXPECT_EQ(Flags(view, bound), kBound);
    // An item without flags gets its overlay drawn at once.
    Send(1, Utf16Bytes(u"00019700101000000204") + std::string(2, '\0'));
    // The payload ended in a two-byte terminator, which must not count as part of the id, or the
    // row would not be found.
    EXPECT_EQ(Flags(view, plain), 1);
    EXPECT_EQ(CVDListView::ItemOverlayOf(view->ListWindow()->ActiveView()->model()->index(plain, 0)), 1);
    // The whole table.
    const int table[][3] = {{1, 1, 3}, {2, 3, 2},  {3, 3, 3},   {5, 7, 8},   {6, 10, 11}, {7, 7, 9}, {8, 9, 8},
                            {9, 9, 9}, {10, 10, 12}, {11, 12, 11}, {12, 12, 12}, {0, 1, 2},  {4, 1, 2}};
    // A row holds the starting overlay, then the results of requests 1 and 2; from 7 these are 7
    // and 9. Request 0 clears whatever was there. Starting values 0 to 12 are all covered.
    for (const auto& [from, contacts, link] : table) {
        EXPECT_EQ(CIVDShellView::ShareOverlayState(from, 1), contacts) << from;
        EXPECT_EQ(CIVDShellView::ShareOverlayState(from, 2), link) << from;
        EXPECT_EQ(CIVDShellView::ShareOverlayState(from, 0), 0) << from;
    }
}

TEST_F(VdCopyData, AShareMarkForAnIdLongerThanAnItemsChangesNothing)
{
    CIVDShellView* view = ViewWithSideBar();
    const int row = AddRow(view, "00019700101000000205", 0);
    // The row's id followed by more characters than an item holds.
    Send(1, Utf16Bytes(u"00019700101000000205" + std::u16string(40, u'9')));
    // The id sent has 60 units, of which the first 20 are the row's. Cutting it to size before
    // comparing would mark the wrong item.
    EXPECT_EQ(Flags(view, row), 0);
    // An odd byte count reads whole units only.
    Send(2, Utf16Bytes(u"00019700101000000205") + "x");
    // 41 bytes are 20 units and one byte over; the odd byte is dropped and the id still matches.
    EXPECT_EQ(Flags(view, row), 2);
}

TEST_F(VdCopyData, TheSyncReportGoesToTheSideBarAndMarksTheSyncingFolders)
{
    CIVDShellView* view = ViewWithSideBar();
    const int syncing = AddRow(view, "00019700101000000206", 1 | kBound);
    Send(kSideBarStateCode, Utf16Bytes(u"7;NULL;NULL"));
    // The text holds a code, a count, a file name and then folder paths, split at semicolons. NULL
    // in a field reads as a count of 0 or an empty name. No folder is named here, so the row keeps
    // its overlay.
    ASSERT_EQ(Bar(view)->states.size(), 1u);
    EXPECT_EQ(Bar(view)->states[0].code, 7);
    EXPECT_EQ(Bar(view)->states[0].count, 0);
    EXPECT_EQ(std::u16string(Bar(view)->states[0].name), u"");
    EXPECT_EQ(Flags(view, syncing), 1 | kBound);

    const std::u16string id = QString::fromStdString(ProgramPath(view, "00019700101000000206")).toStdU16String();
    Send(kSideBarStateCode, Utf16Bytes(u"4;3;报告.docx;" + id));
    ASSERT_EQ(Bar(view)->states.size(), 2u);
    EXPECT_EQ(Bar(view)->states[1].code, 4);
    EXPECT_EQ(Bar(view)->states[1].count, 3);
    EXPECT_EQ(std::u16string(Bar(view)->states[1].name), u"报告.docx");
    // The folder named in the report goes from overlay 1 to 10 and keeps its bound bit. The steps
    // below build on this state, so their order matters.
    EXPECT_EQ(Flags(view, syncing), 10 | kBound);

    // Code 4 with nothing left: the folder is in step again and the side bar hears nothing.
    Send(kSideBarStateCode, Utf16Bytes(u"4;0;NULL"));
    EXPECT_EQ(Bar(view)->states.size(), 2u);
    EXPECT_EQ(Flags(view, syncing), 7 | kBound);
    // A long file name is cut to what the record holds; a report of two fields changes nothing.
    Send(kSideBarStateCode, Utf16Bytes(u"5;1;" + std::u16string(300, u'n') + u";" + id));
    ASSERT_EQ(Bar(view)->states.size(), 3u);
    // 300 units are cut to 99, and the stored name still ends in a terminator, which is where this
    // string conversion stops reading.
    EXPECT_EQ(std::u16string(Bar(view)->states[2].name), std::u16string(99, u'n'));
    EXPECT_EQ(Flags(view, syncing), 10 | kBound);
    Send(kSideBarStateCode, Utf16Bytes(u"7;NULL"));
    EXPECT_EQ(Bar(view)->states.size(), 3u);
    EXPECT_EQ(Flags(view, syncing), 10 | kBound);
}

TEST_F(VdCopyData, TheSideBarsMarksComeAsFiveNumbersOnly)
{
    CIVDShellView* view = ViewWithSideBar();
    Send(kSideBarMarksCode, std::string("abc"));
    EXPECT_TRUE(Bar(view)->flags.empty());
    const int32_t marks[5] = {1, 0, 1, 0, 2};
    Send(kSideBarMarksCode, std::string(reinterpret_cast<const char*>(marks), sizeof marks));
    ASSERT_EQ(Bar(view)->flags.size(), 1u);
    EXPECT_EQ(Bar(view)->flags[0], (std::array<int32_t, 5>{1, 0, 1, 0, 2}));
    // 21 bytes are refused just as 3 were: the size must be exactly five 4-byte numbers, and the
    // extra byte is not trimmed off.
    Send(kSideBarMarksCode, std::string(reinterpret_cast<const char*>(marks), sizeof marks) + "x");
    EXPECT_EQ(Bar(view)->flags.size(), 1u);
}

TEST_F(VdCopyData, TheSaveAnswerIsForTheViewThatAskedOnly)
{
    CIVDShellView* view = ViewWithSideBar();
    const plat::CopyData answer{VD_COPYDATA_SHARE_CHANGE, 0, std::string("00019700101000000001")};
    // The view is called directly because Send reports one answer for the whole request, and here
    // the answer of a single view matters.
    EXPECT_EQ(view->ShellServerProc(&answer), 0) << "this view did not ask";
    view->SetChngeExist(true);
    const plat::CopyData empty{VD_COPYDATA_SHARE_CHANGE, 0, std::string()};
    EXPECT_EQ(view->ShellServerProc(&empty), 1);
    // An empty answer is acknowledged with 1 but does not use up the view's pending question.
    EXPECT_TRUE(view->GetChngeExist());
    EXPECT_EQ(view->ShellServerProc(nullptr), 1);
}

TEST_F(VdCopyData, NetworkChangesAndUnknownCodesAreAnsweredWithoutEffect)
{
    CIVDShellView* view = ViewWithSideBar();
    const int fills = view->FillCount();
    for (uint64_t code : {kNetworkUpCode, kNetworkDownCode, uint64_t{77}, kShellProxyChange})
        Send(code, std::string());
    // Settling first lets a refill that was merely queued show up in the count; comparing at once
    // could miss it.
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(view->FillCount(), fills);
}

TEST_F(VdCopyData, TheReceivedSharesFolderGetsTheNewMark)
{
    CIVDShellView* root = OpenView(nullptr);
    ASSERT_TRUE(Settled(root));
    CVDListView* list = root->ListWindow();
    int shares = -1;
    for (int row = 0; row < list->ItemCount(); ++row)
        if (VDPidlMgr::GetSpecialIndex(list->ItemData(row)) == VDSPECIAL_RECEIVED_SHARES)
            shares = row;
    // Stops the test before a row of -1 is used to read an item.
    ASSERT_GE(shares, 0);
    // The mark is cleared first, so finding it afterwards is the request's doing and not left over
    // from filling the list.
    VDPidlMgr::SetFlag(const_cast<LPITEMIDLIST>(list->ItemData(shares)), 0);
    Send(4, std::string());
    EXPECT_EQ(VDPidlMgr::GetFlag(list->ItemData(shares)), VDOVERLAY_NEW_FUNCTION);
}

TEST_F(VdCopyData, TheProgramsEndStopsTheImageWorkAndClosesTheHostsWindow)
{
    CIVDShellView* view = ViewWithSideBar();
    ASSERT_TRUE(view);
    // Clears the cancel state before the request so that the non-zero value below comes from it.
    // The state is static, so it is cleared again at the end for the tests that follow.
    ShellHelper::InitShellHelper();
    ASSERT_TRUE(m_window->isVisible());
    Send(kProgramExitingCode, std::string());
    // The window may close after the request has been answered, so this waits for it. It was
    // checked to be visible beforehand, or the wait would succeed at once.
    ASSERT_TRUE(Pump([&] { return !m_window->isVisible(); }));
    EXPECT_NE(ShellHelper::IsCanceling(), 0);
    ShellHelper::InitShellHelper();
}

} // namespace
