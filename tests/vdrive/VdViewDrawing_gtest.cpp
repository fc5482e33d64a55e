// The cloud view's drawing, order and names, in a view of the test's browser (offscreen, against the
// local cloud): thumbnails with the selection's frame and the overlays, the sync folders' overlays
// moved by the program's reports, header clicks and drags, refused label edits, and the name rules.
#include "support/ViewCloud.h"

#include "vdrive/VDItemDelegate.h"
#include "vdrive/VDListView.h"
#include "vdrive/VDViewMenu.h"
#include "platform/shell/ShellMenu.h"

#include "Public/inc/Untils/Untils.h"
#include "inc/server/src/ICatalog.h"
#include "vdrive/ShellViewHelper.h"

#include "support/DiskShaper.h"

#include <QDir>
#include <QFileInfo>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTreeView>

namespace {

// The tests here drive the cloud view and read back what it kept or drew. Most open a view of an
// empty folder, insert rows by hand with an overlay state in the item's flags, then send a sync
// report, a paint, a click or a menu request and compare flags, pixels or entries. The derived
// fixtures reuse these helpers for sorting, label edits and menus. Overlay pictures are shared by
// all views, so a test that installs or loads some must forget them before it ends. The name rules
// at the end need no view and call static functions.
class VdOverlay : public vdrivetest::ViewCloud
{
protected:
    // The base set-up runs first, and a fatal failure in it returns from here before the helper is
    // initialised.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ViewCloud::SetUp());
        ShellViewHelper::InitShellViewHelper();
    }

    // A view of an empty folder whose rows the test inserts itself.
    CIVDShellView* EmptyView()
    {
        // The caller owns the item list FolderItem makes, so it is freed as soon as the view is
        // open. The tests go on using the view after that.
        LPITEMIDLIST folder = FolderItem("00019700101000000900", u"empty");
        CIVDShellView* view = OpenView(folder);
        VDPidlMgr::Delete(folder);
        EXPECT_TRUE(Settled(view));
        return view;
    }
    // Appends at the end, so the result is the new row's index. The flags are set before the item
    // is handed to the list, and later checks read them back through the row's item data. The id
    // is widened character by character, which is right for plain digits only. Kind 1 is a folder,
    // 2 a file.
    static int AddRow(CIVDShellView* view, const std::string& id, const std::u16string& name, int flags, int kind = 1)
    {
        LPITEMIDLIST item = VDPidlMgr::Create(VDItemFields{kind, name, std::u16string(id.begin(), id.end())});
        VDPidlMgr::SetFlag(item, flags);
        CVDListView* list = view->ListWindow();
        return list->InsertItem(list->ItemCount(), QString::fromStdU16String(name), 0, item);
    }
    // Gives the whole flag value, state number and bound mark together, so expectations for a
    // bound folder must or in kBound.
    static int Flags(CIVDShellView* view, int row) { return VDPidlMgr::GetFlag(view->ListWindow()->ItemData(row)); }
    // The cloud path the program names a folder by: the user id before each catalog id.
    std::string ProgramPath(CIVDShellView* view, const std::string& id) const
    {
        // The helper rewrites the path in place, so the bare id has to be copied into a local
        // string first.
        std::u16string path(id.begin(), id.end());
        Untils::AddUserIdToCloudPath(view->Folder()->GetUserID(), path);
        return QString::fromStdU16String(path).toStdString();
    }
    // The format has an alpha channel because some callers fill with alpha 0 to get a fully
    // transparent overlay.
    static QImage Filled(QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }
};

// Combined with a state number by or. A sync report replaces the number and must leave this bit
// alone, so 10 | kBound becomes 7 | kBound.
constexpr int kBound = VDFLAG_SYNC_FOLDER;

TEST_F(VdOverlay, SyncProgressMovesAFoldersOverlayAndKeepsTheBoundMark)
{
    CIVDShellView* view = EmptyView();
    const int shared = AddRow(view, "00019700101000000101", u"shared", 10 | kBound);
    const int plain = AddRow(view, "00019700101000000102", u"plain", 0);
    // In step: 10 (syncing, shared) gives 7; syncing: 0 gives 6; bit 31 survives both.
    EXPECT_EQ(view->DrawSyncDirStateOverlayIcon(ProgramPath(view, "00019700101000000101"), 2), shared);
    EXPECT_EQ(Flags(view, shared), 7 | kBound);
    EXPECT_EQ(view->DrawSyncDirStateOverlayIcon(ProgramPath(view, "00019700101000000102"), 1), plain);
    EXPECT_EQ(Flags(view, plain), 6);
    // The whole table, both ways.
    const int table[][3] = {{1, 7, 10}, {7, 7, 10}, {10, 7, 10}, {2, 8, 11}, {8, 8, 11}, {11, 8, 11},
                            {3, 9, 12}, {9, 9, 12}, {12, 9, 12}, {0, 5, 6},  {4, 5, 6},  {6, 5, 6}};
    // The second argument is the report: 2 is in step, 1 is syncing. The three states of a group
    // lead to the same pair, so reports can repeat or alternate without drifting: 1 goes to 10,
    // then 7, then 10 again. The group therefore still tells which kind of sharing the folder had.
    for (const auto& [from, inStep, syncing] : table) {
        EXPECT_EQ(CIVDShellView::SyncOverlayState(from, 2), inStep) << from;
        EXPECT_EQ(CIVDShellView::SyncOverlayState(from, 1), syncing) << from;
    }
}

TEST_F(VdOverlay, ASyncFolderIsNamedByWholePathPartsOnly)
{
    CIVDShellView* view = EmptyView();
    const int row = AddRow(view, "00019700101000000101", u"docs", 1 | kBound);
    const std::string own = ProgramPath(view, "00019700101000000101");
    // A longer id that contains this one names another folder.
    EXPECT_EQ(view->DrawSyncDirStateOverlayIcon(own + "7", 2), -1);
    // Text in front of the id makes it a different path part too, so a match at the end of the
    // string is not enough.
    EXPECT_EQ(view->DrawSyncDirStateOverlayIcon("x" + own, 2), -1);
    // A wrong match would have turned 1 into 7, so the unchanged flags show that the refused
    // reports touched no row.
    EXPECT_EQ(Flags(view, row), 1 | kBound);
    // The folder as a part of a path does.
    EXPECT_EQ(view->DrawSyncDirStateOverlayIcon(ProgramPath(view, "00019700101000000001") + "/" + own, 2), row);
    EXPECT_EQ(Flags(view, row), 7 | kBound);
    EXPECT_TRUE(CIVDShellView::SyncIdNames("a/b", "b"));
    EXPECT_FALSE(CIVDShellView::SyncIdNames("a/bc", "b"));
    // An empty id has to be refused explicitly, because a plain substring search would find it in
    // every path.
    EXPECT_FALSE(CIVDShellView::SyncIdNames("a", ""));
}

TEST_F(VdOverlay, EachStateDrawsItsPictureAndOnlyBoundSyncFoldersShowTheSyncState)
{
    const int table[][3] = {// state, bound sync folder, not bound
                            {0, 0, 0},   {1, 1, 1},   {2, 2, 2},  {3, 3, 1},   {4, 4, 4},   {5, 5, 0},  {6, 6, 0},
                            {7, 7, 1},   {8, 8, 2},   {9, 9, 1},  {10, 10, 1}, {11, 11, 2}, {12, 12, 1},
                            {13, 0, 0},  {-1, 0, 0}};
    // Without the bound mark a sync state falls back to the sharing it stands for: 7, 9, 10 and 12
    // draw 1, 8 and 11 draw 2, and 5 and 6 draw nothing. State 3 also draws 1 there. Numbers
    // outside 0 to 12, such as 13 and -1, draw nothing either way.
    for (const auto& [state, bound, plain] : table) {
        EXPECT_EQ(CVDItemDelegate::OverlayKind(state, true), bound) << state;
        EXPECT_EQ(CVDItemDelegate::OverlayKind(state, false), plain) << state;
    }
}

TEST_F(VdOverlay, AStateAbove12IsResetAtTheNextPaintAndDrawsNothing)
{
    CIVDShellView* view = EmptyView();
    const int row = AddRow(view, "00019700101000000103", u"odd", 13 | kBound);
    // Grabbing the widget paints it at once, and that paint writes to the item: 13 | kBound loses
    // its number and keeps only the mark.
    view->ListWindow()->grab();
    EXPECT_EQ(Flags(view, row), kBound);
}

TEST_F(VdOverlay, ARowPartlyInsideASmallUpdateRectangleIsDrawnWithItsOverlay)
{
    CIVDShellView* view = EmptyView();
    // The first argument lists the styles to remove, the second those to add. Taking LVS_REPORT
    // away leaves report mode; the swapped call used further down enters it.
    view->ModifyStyle(LVS_REPORT, LVS_NOCOLUMNHEADER); // thumbnails
    ASSERT_FALSE(view->ListWindow()->IsReport());
    const int row = AddRow(view, "00019700101000000104", u"red.png", 1, 2);
    // The thumbnail is stored under the same name and id as the row's item, which is how the row
    // finds it.
    ShellViewHelper::InsertThumbnail(u"red.png", u"00019700101000000104", Filled({76, 70}, Qt::red), false);
    // A transparent overlay replaces the shared one, so that the pixel checked below shows the red
    // thumbnail and not a badge lying on it.
    CVDItemDelegate::PutOverlayPicture(VDOVERLAY_SHARED, CVDItemDelegate::kThumbOverlay,
                                       Filled({96, 96}, QColor(0, 0, 0, 0)));
    CVDListView* list = view->ListWindow();
    QWidget* viewport = list->ActiveView()->viewport();
    const QRect cell = list->ActiveView()->visualRect(list->ActiveView()->model()->index(row, 0));
    // Only a few pixels in the middle of the picture are painted: the row is still drawn there.
    const QRect middle(cell.center() - QPoint(2, 10), QSize(4, 4));
    EXPECT_TRUE(CVDItemDelegate::RowNeedsPaint(cell, middle));
    // The white ground marks what was not painted. Rendering puts the region at its own top left
    // corner, so positions in the image equal positions in the viewport.
    QImage shot(viewport->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    viewport->render(&shot, middle.topLeft(), QRegion(middle));
    EXPECT_EQ(shot.pixelColor(middle.center()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(cell.topLeft() + QPoint(2, 2)), QColor(Qt::white)) << "outside the update area";
    CVDItemDelegate::ForgetOverlayPictures();
}

TEST_F(VdOverlay, AClickedThumbnailGetsTheBlueFrameAndTheOverlayOfItsState)
{
    CIVDShellView* view = EmptyView();
    view->ModifyStyle(LVS_REPORT, LVS_NOCOLUMNHEADER);
    ASSERT_FALSE(view->ListWindow()->IsReport());
    // The row's state picks the overlay, so the picture installed below under the same constant is
    // the one drawn on it.
    const int row = AddRow(view, "00019700101000000105", u"pic.png", VDOVERLAY_NEW_FUNCTION, 2);
    ShellViewHelper::InsertThumbnail(u"pic.png", u"00019700101000000105", Filled({76, 70}, Qt::gray), false);
    // The new mark: a green square in the picture's middle.
    QImage mark = Filled({96, 96}, QColor(0, 0, 0, 0));
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the image is stored. The square covers 40 to 55 both ways, around the middle of the 96 pixel
    // overlay.
    QPainter(&mark).fillRect(QRect(40, 40, 16, 16), Qt::green);
    CVDItemDelegate::PutOverlayPicture(VDOVERLAY_NEW_FUNCTION, CVDItemDelegate::kThumbOverlay, mark);
    CVDListView* list = view->ListWindow();
    QAbstractItemView* icons = list->ActiveView();
    const QRect cell = icons->visualRect(icons->model()->index(row, 0));
    // The click lands 10 pixels above the cell's centre, on the picture, and selects the row. The
    // frame appears only for a selected row.
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, cell.center() - QPoint(0, 10));
    ASSERT_EQ(list->GetNextSelected(-1), row);
    const QImage shot = icons->viewport()->grab().toImage();
    // The 76 by 70 thumbnail is centred across the cell and starts one pixel below its top. From
    // that corner, (1, 35) lies on the left edge at half height and (38, 35) is the picture's
    // middle.
    const QPoint picture(cell.left() + (cell.width() - 76) / 2, cell.top() + 1);
    EXPECT_EQ(shot.pixelColor(picture + QPoint(1, 35)), QColor(0x33, 0x99, 0xFF)) << "the frame's left edge";
    EXPECT_EQ(shot.pixelColor(picture + QPoint(38, 35)), QColor(Qt::green)) << "the overlay in the middle";
    // This point lies inside the frame and outside the green square, so it must still show the
    // bare thumbnail.
    EXPECT_EQ(shot.pixelColor(picture + QPoint(10, 10)), QColor(Qt::gray));
    CVDItemDelegate::ForgetOverlayPictures();
}

TEST_F(VdOverlay, AFolderShowsItsRowsWithTheInstalledOverlaysInBothModes)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("setup", std::string(TANSY_SOURCE_DIR) + "/vdrive"), plat::kErrorSuccess);
    // Pictures are kept once loaded, so the cache is emptied after the folder is set; otherwise
    // pictures from an earlier load would be used.
    CVDItemDelegate::ForgetOverlayPictures();
    CIVDShellView* view = EmptyView();
    view->ModifyStyle(LVS_REPORT, LVS_NOCOLUMNHEADER);
    const struct
    {
        const char* id;
        const char16_t* name;
        int flags;
        int kind;
    } rows[] = {{"00019700101000000601", u"团队资料", VDOVERLAY_SHARED, 1},
                {"00019700101000000602", u"链接分享", VDOVERLAY_SHARED_LINK, 1},
                {"00019700101000000603", u"新文件.docx", VDOVERLAY_NEW_FUNCTION, 2},
                {"00019700101000000604", u"照片.png", 0, 2},
                {"00019700101000000605", u"报告.pdf", VDOVERLAY_SHARED_BOTH, 2}};
    for (const auto& row : rows)
        AddRow(view, row.id, row.name, row.flags, row.kind);
    QImage photo = Filled({76, 70}, QColor(0x4C, 0x8E, 0xDA));
    QPainter(&photo).fillRect(QRect(10, 30, 56, 30), QColor(0x3A, 0xA3, 0x5B));
    ShellViewHelper::InsertThumbnail(u"照片.png", u"00019700101000000604", photo, false);
    CVDListView* list = view->ListWindow();
    // Row 3 is the one with the photo. Selecting it also keeps the selection frame away from the
    // first cell, which matters because the frame has the same blue as the badge searched for
    // below.
    QTest::mouseClick(list->ActiveView()->viewport(), Qt::LeftButton, {},
                      list->ActiveView()->visualRect(list->ActiveView()->model()->index(3, 0)).center());
    const QImage thumbnails = m_window->grab().toImage();
    // The overlays were drawn from the installed pictures: the shared badge's blue lies in the first cell.
    const QRect first = list->ActiveView()->visualRect(list->ActiveView()->model()->index(0, 0));
    // The whole cell is scanned because the badge's place depends on the installed picture. The
    // grab is of the window, so each viewport point is mapped to window coordinates first.
    bool blue = false;
    for (int y = first.top(); y < first.bottom() && !blue; ++y)
        for (int x = first.left(); x < first.right() && !blue; ++x)
            blue = thumbnails.pixelColor(list->ActiveView()->viewport()->mapTo(m_window.get(), QPoint(x, y))) ==
                   QColor(0x33, 0x99, 0xFF);
    EXPECT_TRUE(blue);
    // Runs only when the variable is set. The thumbnails go to the named file and the report view
    // beside it, so shot.png is joined by shot_list.png.
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(m_window->grab().save(file.absoluteFilePath()));
        view->ModifyStyle(LVS_NOCOLUMNHEADER, LVS_REPORT);
        QApplication::processEvents();
        EXPECT_TRUE(m_window->grab().save(file.absolutePath() + QStringLiteral("/") + file.baseName() +
                                          QStringLiteral("_list.png")));
    }
    CVDItemDelegate::ForgetOverlayPictures();
}

TEST_F(VdOverlay, TheInstalledPicturesLoadOnceAtBothSizes)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("setup", std::string(TANSY_SOURCE_DIR) + "/vdrive"), plat::kErrorSuccess);
    CVDItemDelegate::ForgetOverlayPictures();
    for (int kind = 1; kind <= CVDItemDelegate::kMaxOverlayState; ++kind) {
        EXPECT_EQ(CVDItemDelegate::OverlayPicture(kind, 96).size(), QSize(96, 96)) << kind;
        EXPECT_EQ(CVDItemDelegate::OverlayPicture(kind, 24).size(), QSize(24, 24)) << kind;
    }
    // A number above the last state gives a null picture, so callers need no range check of their
    // own.
    EXPECT_TRUE(CVDItemDelegate::OverlayPicture(13, 96).isNull());
    // Loaded once: the pictures stay when their folder goes.
    ASSERT_EQ(key.SetString("setup", std::string("/nonexistent")), plat::kErrorSuccess);
    EXPECT_FALSE(CVDItemDelegate::OverlayPicture(1, 96).isNull());
    CVDItemDelegate::ForgetOverlayPictures();
    // With the cache empty, the picture is looked up in the folder set last, which does not exist,
    // so the result is null. The call after this one clears the cache again, so that nothing of
    // this lookup reaches the next test.
    EXPECT_TRUE(CVDItemDelegate::OverlayPicture(1, 96).isNull());
    CVDItemDelegate::ForgetOverlayPictures();
}

TEST_F(VdOverlay, TheImmediateOverlayShowsASyncStateOnAFolderThatIsNotBound)
{
    CIVDShellView* view = EmptyView();
    const int row = AddRow(view, "00019700101000000106", u"docs", VDOVERLAY_SYNC_OK);
    // -1 means that no immediate overlay is set: the sync state in the flags alone does not set
    // one.
    EXPECT_EQ(CVDListView::ItemOverlayOf(view->ListWindow()->ActiveView()->model()->index(row, 0)), -1);
    // A copy is passed, not the row's own pointer, so the row has to be found by what the item
    // contains.
    LPITEMIDLIST item = VDPidlMgr::Copy(view->ListWindow()->ItemData(row));
    EXPECT_EQ(view->DrawOverlayIcon(item), row);
    EXPECT_EQ(CVDListView::ItemOverlayOf(view->ListWindow()->ActiveView()->model()->index(row, 0)), VDOVERLAY_SYNC_OK);
    VDPidlMgr::Delete(item);
    LPITEMIDLIST other = FolderItem("00019700101000000999", u"gone");
    EXPECT_EQ(view->DrawOverlayIcon(other), -1);
    VDPidlMgr::Delete(other);
}

// Order, header and label edits.
class VdViewOrder : public VdOverlay
{
};

TEST_F(VdViewOrder, HeaderClicksChooseTheKeyAndTurnTheOrderRound)
{
    servertest::CDiskShaper disk(m_cloud);
    const std::vector<std::string> ids = disk.MakeFolders(m_cloud.Account(), kRootId, {"abc"});
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_EQ(disk.MakeFiles(m_cloud.Account(), ids[0], {"b.txt", "C.txt", "a.txt"}).size(), 3u);
    Preload(ids[0], u"abc");
    LPITEMIDLIST folder = FolderItem(ids[0], u"abc");
    CIVDShellView* view = OpenView(folder);
    VDPidlMgr::Delete(folder);
    ASSERT_TRUE(Settled(view));
    view->ModifyStyle(LVS_NOCOLUMNHEADER, LVS_REPORT);
    ASSERT_TRUE(view->ListWindow()->IsReport());
    CVDListView* list = view->ListWindow();
    QHeaderView* header = list->Header();
    // Clicks the middle of a section, away from the borders, where a press would start a resize.
    // The position is relative to the viewport, so it stays right when the header is scrolled.
    auto click = [&](int column, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), button, {}, at);
    };
    // A fresh view sorts by time descending: the time column once gives ascending, twice descending.
    EXPECT_EQ(view->SortColumn(), 2);
    click(2);
    EXPECT_EQ(view->SortDirection(), 1);
    click(2);
    EXPECT_EQ(view->SortDirection(), 0);
    // The name column then sorts by name, descending.
    click(0);
    EXPECT_EQ(view->SortColumn(), 0);
    EXPECT_EQ(view->SortDirection(), 0);
    QStringList names;
    for (int row = 0; row < list->ItemCount(); ++row)
        names << list->ItemText(row, 0);
    click(0);
    QStringList again;
    for (int row = 0; row < list->ItemCount(); ++row)
        again << list->ItemText(row, 0);
    // Comparing with the reversed list works because the three names differ even when case is
    // ignored; equal keys could keep their order in both directions.
    std::reverse(again.begin(), again.end());
    EXPECT_EQ(names, again) << "the second click turns the order round";
    // The right button sorts nothing.
    click(2, Qt::RightButton);
    EXPECT_EQ(view->SortColumn(), 0);
    // The Arrange menu's keys above 2 do nothing.
    view->SortByMenu(3);
    EXPECT_EQ(view->SortColumn(), 0);
    view->SortByMenu(1);
    EXPECT_EQ(view->SortColumn(), 1);
}

TEST_F(VdViewOrder, AColumnDraggedNarrowerThan80PixelsStays80)
{
    CIVDShellView* view = EmptyView();
    view->ModifyStyle(LVS_NOCOLUMNHEADER, LVS_REPORT);
    ASSERT_TRUE(view->ListWindow()->IsReport());
    QHeaderView* header = view->ListWindow()->Header();
    // Each pair is the width asked for and the width kept. 80 is the smallest width allowed: 50
    // and 0 are raised to it, 80 and 120 pass unchanged.
    for (const auto& [dragged, kept] : {std::pair{50, 80}, {0, 80}, {120, 120}, {80, 80}}) {
        header->resizeSection(1, dragged);
        EXPECT_EQ(view->ListWindow()->ColumnWidth(1), kept) << dragged;
    }
    // A real drag of the border between columns 1 and 2 to 30 pixels.
    header->resizeSection(1, 125);
    // The last pixel of column 1 is the grip between the columns. Starting at a width of 125, a
    // move 95 to the left asks for 30.
    const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    // The move names no button as its cause but reports the left one as held, which makes the
    // header treat it as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(border - 95, y), header->viewport()->mapToGlobal(QPointF(border - 95, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(border - 95, y));
    EXPECT_EQ(view->ListWindow()->ColumnWidth(1), 80);
}

TEST_F(VdViewOrder, LabelEditsOfSpecialAndSharedItemsAreRefusedAndLeaveNoEditMark)
{
    CIVDShellView* root = OpenView(nullptr);
    ASSERT_TRUE(Settled(root));
    CVDListView* list = root->ListWindow();
    ASSERT_GT(list->ItemCount(), 0);
    // The root's special folders are never renamed.
    int special = -1;
    for (int row = 0; row < list->ItemCount() && special < 0; ++row)
        if (VDPidlMgr::GetItemType(list->ItemData(row)) == VDPIDL_SPECIAL)
            special = row;
    ASSERT_GE(special, 0);
    // The row is selected first because an unselected row is refused as well; this way the refusal
    // can only come from the item being special.
    list->SetItemSelected(special, true);
    EXPECT_FALSE(list->EditLabel(special));
    // 1 refuses the edit. The view must not go on reporting an edit in progress after a refusal.
    EXPECT_EQ(root->OnBeginLabelEdit(special), 1);
    EXPECT_FALSE(root->EditingLabel());

    // An ordinary folder with its row selected opens the editor; without a selection it is refused.
    CIVDShellView* view = EmptyView();
    const int row = AddRow(view, "00019700101000000107", u"docs", 0);
    EXPECT_EQ(view->OnBeginLabelEdit(row), 1) << "nothing selected";
    view->ListWindow()->SetItemSelected(row, true);
    EXPECT_TRUE(view->ListWindow()->EditLabel(row));
    EXPECT_TRUE(view->EditingLabel());
    auto* editor = view->ListWindow()->ActiveView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Escape closes the editor without committing a name, and the editing mark must go with it.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(view->EditingLabel());
}

TEST_F(VdViewOrder, ADuplicateNameIsAnotherRowsExactName)
{
    CIVDShellView* view = EmptyView();
    const int report = AddRow(view, "00019700101000000108", u"Report", 0);
    AddRow(view, "00019700101000000109", u"notes", 0);
    LPCITEMIDLIST edited = view->ListWindow()->ItemData(report);
    // The result is true when no other row carries the name, the reverse of what the method's name
    // suggests. So "Report" and "report" are free for this row, while "notes" gives false because
    // another row has it.
    EXPECT_TRUE(view->IsSameName(edited, u"Report")) << "the edited row itself does not count";
    EXPECT_TRUE(view->IsSameName(edited, u"report")) << "case counts";
    EXPECT_FALSE(view->IsSameName(edited, u"notes"));
}

// The menus.
class VdViewMenu : public VdOverlay
{
protected:
    static bool Enabled(const VDMenu& menu, UINT id)
    {
        // A missing entry is recorded as a failure and reported as not enabled, so EXPECT_FALSE
        // around this helper cannot pass quietly for an entry that is not there.
        const VDMenuEntry* entry = VDFindMenuEntry(menu, id);
        EXPECT_NE(entry, nullptr) << id;
        return entry && entry->enabled;
    }
    static CShellMenu::Item* EditPopup(HMENU menu)
    {
        // A null menu ends the loop at once and gives null. An entry with the right id but no
        // sub-menu is passed over.
        for (size_t i = 0; menu && i < menu->Count(); ++i)
            if (menu->At(i)->submenu && menu->At(i)->id == FCIDM_MENU_EDIT)
                return menu->At(i);
        return nullptr;
    }
    static void SelectOnly(CIVDShellView* view, int row)
    {
        CVDListView* list = view->ListWindow();
        // Every row is set, not just the wanted one, so a selection left from an earlier step is
        // cleared.
        for (int other = 0; other < list->ItemCount(); ++other)
            list->SetItemSelected(other, other == row);
    }
};

TEST_F(VdViewMenu, TheEmptyAreaOfAFolderOffersTheViewCommandsAndGreysTheItemOnes)
{
    CIVDShellView* view = EmptyView();
    QGuiApplication::clipboard()->clear();
    // The first argument is the menu family, the second the kind of selection: 1 for none, 2 for a
    // folder, 4 for one file.
    const std::optional<VDMenu> menu = view->AddMenu(0, 1);
    ASSERT_TRUE(menu);
    for (UINT id : {IDM_VIEW_MODE, IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER})
        EXPECT_TRUE(Enabled(*menu, id)) << id;
    for (UINT id : {IDM_VIEW_DOWNLOAD, IDM_VIEW_SHARE, IDM_VIEW_SHARELINK, IDM_VIEW_CANCELSHARE, IDM_VIEW_OPEN,
                    IDM_VIEW_COPY, IDM_VIEW_CUT, IDM_VIEW_DELETE, IDM_VIEW_RENAME, IDM_VIEW_PROPERTIES,
                    IDM_VIEW_HISTORY, IDM_VIEW_PASTE})
        EXPECT_FALSE(Enabled(*menu, id)) << id;
    EXPECT_EQ(VDFindMenuEntry(*menu, IDM_VIEW_MODE)->text, QStringLiteral("查看(&V)"));
    EXPECT_EQ(VDFindMenuEntry(*menu, IDM_VIEW_THUMBNAILS)->text, QStringLiteral("缩略图(&I)"));
    // Paste follows the clipboard: files on it enable it.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    // The clipboard takes ownership of the data, so the test does not delete it. Whether paste is
    // enabled is decided when a menu is built, hence the new AddMenu call.
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_TRUE(Enabled(*view->AddMenu(0, 1), IDM_VIEW_PASTE));
    QGuiApplication::clipboard()->clear();

    // The popup a person sees: the same entries, a sub-menu for the view modes.
    std::unique_ptr<QMenu> popup(VDMakeQMenu(*menu, nullptr));
    QStringList texts;
    for (QAction* action : popup->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts.first(), QStringLiteral("查看(&V)"));
    EXPECT_TRUE(texts.contains(QStringLiteral("新建文件夹(&F)")));
    EXPECT_NE(popup->actions().first()->menu(), nullptr);
}

TEST_F(VdViewMenu, CancelShareFollowsTheSharedWithContactsStates)
{
    CIVDShellView* view = EmptyView();
    const int shared = AddRow(view, "00019700101000000301", u"a.txt", 3, 2);
    const int linked = AddRow(view, "00019700101000000302", u"b.txt", 2, 2);
    const int folder = AddRow(view, "00019700101000000303", u"c", 7 | kBound, 1);
    // State 3 includes sharing with contacts and state 2 is a link only, so cancelling is offered
    // for the first and grey for the second. The folder's 7 is the in-step form of state 1 and
    // counts as shared once the bound mark is left out.
    SelectOnly(view, shared);
    EXPECT_TRUE(Enabled(*view->AddMenu(0, 4), IDM_VIEW_CANCELSHARE));
    SelectOnly(view, linked);
    EXPECT_FALSE(Enabled(*view->AddMenu(0, 4), IDM_VIEW_CANCELSHARE));
    SelectOnly(view, folder);
    EXPECT_TRUE(Enabled(*view->AddMenu(0, 2), IDM_VIEW_CANCELSHARE)) << "a folder's bound mark does not count";
}

TEST_F(VdViewMenu, InsideTheReceivedSharesCopyAndCutAreGreyAndAShareIsDeletedAsAShare)
{
    LPITEMIDLIST shares = VDPidlMgr::Create(VDItemFields{3, u"收到的分享", {}, VDSPECIAL_RECEIVED_SHARES});
    CIVDShellView* top = OpenView(shares);
    ASSERT_TRUE(Settled(top));
    const int share = AddRow(top, "00019700101000000401", u"team", 0, 1);
    SelectOnly(top, share);
    const std::optional<VDMenu> cloud = top->AddMenu(0, 2);
    ASSERT_TRUE(cloud);
    EXPECT_FALSE(Enabled(*cloud, IDM_VIEW_COPY));
    EXPECT_FALSE(Enabled(*cloud, IDM_VIEW_CUT));
    const std::optional<VDMenu> received = top->AddMenu(5, 7);
    ASSERT_TRUE(received);
    EXPECT_EQ(VDFindMenuEntry(*received, IDM_SHARE_DELETE)->text, QStringLiteral("删除分享"));

    // Deeper inside a share the entry reads "delete"; without a selected item there is no menu.
    LPITEMIDLIST item = FolderItem("00019700101000000401", u"team");
    // The view's place comes from its full item list. Joining the special folder and the share
    // gives a view one level inside the share, where the delete entry is worded differently.
    LPITEMIDLIST inside = VDPidlMgr::Concatenate(shares, item);
    CIVDShellView* deeper = OpenView(inside);
    ASSERT_TRUE(Settled(deeper));
    // Here the result has no value at all, unlike the families tested below that give a menu
    // without entries. Callers must check before they dereference it.
    EXPECT_FALSE(deeper->AddMenu(5, 4).has_value());
    const int file = AddRow(deeper, "00019700101000000402", u"plan.doc", 0, 2);
    SelectOnly(deeper, file);
    const std::optional<VDMenu> inner = deeper->AddMenu(5, 4);
    ASSERT_TRUE(inner);
    EXPECT_EQ(VDFindMenuEntry(*inner, IDM_SHARE_DELETE)->text, QStringLiteral("删除"));
    EXPECT_FALSE(Enabled(*inner, IDM_VIEW_HISTORY));
    VDPidlMgr::Delete(inside);
    VDPidlMgr::Delete(item);
    VDPidlMgr::Delete(shares);
}

TEST_F(VdViewMenu, OtherFamiliesGiveEmptyMenusAndTheEditEntriesComeWithMode3Only)
{
    CIVDShellView* view = EmptyView();
    for (int family : {1, 2, 9}) {
        const std::optional<VDMenu> menu = view->AddMenu(family, 1);
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->empty()) << family;
    }
    EXPECT_EQ(view->AddMenu(4, 4)->size(), 3u);
    VDMenu edit;
    // MergeMenu appends to the menu it is given. Mode 2 adds nothing, so the same menu can be used
    // again for mode 3 and then holds exactly the six edit entries.
    CIVDShellView::MergeMenu(edit, 2, 1);
    EXPECT_TRUE(edit.empty());
    CIVDShellView::MergeMenu(edit, 3, 1);
    ASSERT_EQ(edit.size(), 6u);
    EXPECT_EQ(edit[0].text, QStringLiteral("撤消(&U)"));
    EXPECT_FALSE(Enabled(edit, IDM_VIEW_COPY)) << "nothing selected";
    // A new menu is needed here, since merging into the first one would add to the six entries it
    // already has.
    VDMenu selected;
    CIVDShellView::MergeMenu(selected, 3, 2);
    EXPECT_TRUE(Enabled(selected, IDM_VIEW_COPY));
}

TEST_F(VdViewMenu, ActivationWithFocusMergesTheEditEntriesAndTheTeardownShowsTheToolbarButtonAgain)
{
    CIVDShellView* view = EmptyView();
    const int file = AddRow(view, "00019700101000000501", u"a.txt", 0, 2);
    // Repeating the current state does nothing, so the view is deactivated first to make the next
    // call a real change.
    view->UIActivate(SVUIA_DEACTIVATE);
    ASSERT_EQ(view->UIActivate(SVUIA_ACTIVATE_FOCUS), S_OK);
    EXPECT_TRUE(m_browser->hiddenButtons[1019]);
    EXPECT_EQ(m_browser->statusText, u"Brindle云盘");
    HMENU shared = view->SharedMenu();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(m_browser->sharedMenu, shared);
    CShellMenu::Item* edit = EditPopup(shared);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->submenu);
    ASSERT_EQ(edit->submenu->Count(), 6u);
    EXPECT_EQ(edit->submenu->At(0)->text, u"撤消(&U)");
    EXPECT_TRUE(edit->submenu->FindById(IDM_VIEW_COPY)->grayed) << "nothing selected";
    // The same state again changes nothing: the menu stays.
    m_browser->statusText.clear();
    view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    EXPECT_EQ(view->SharedMenu(), shared);
    EXPECT_TRUE(m_browser->statusText.empty());

    // One file selected: kind 4, copy enabled. Without focus no Edit entries.
    view->ListWindow()->SetItemSelected(file, true);
    EXPECT_EQ(view->SelectionKind(), 4);
    // Passing through the state without focus makes the later activation a change again, so the
    // menu is rebuilt and its copy entry follows the new selection.
    view->UIActivate(SVUIA_ACTIVATE_NOFOCUS);
    ASSERT_NE(view->SharedMenu(), nullptr);
    EXPECT_EQ(EditPopup(view->SharedMenu()), nullptr);
    view->UIActivate(SVUIA_ACTIVATE_FOCUS);
    ASSERT_NE(EditPopup(view->SharedMenu()), nullptr);
    EXPECT_FALSE(EditPopup(view->SharedMenu())->submenu->FindById(IDM_VIEW_COPY)->grayed);

    CloseView(view);
    EXPECT_FALSE(m_browser->hiddenButtons[1019]) << "shown again";
}

TEST(VdViewNames, TypedNamesLoseTheirOuterDotsAndBlanks)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"  .report. ", u"report"}, {u"....", u""}, {u"a . b", u"a . b"}, {u"..a. b..", u"a. b"}, {u"", u""}};
    // Dots and blanks are stripped in whatever mix they come from both ends, and those inside
    // stay: "..a. b.." becomes "a. b". A name of nothing else ends up empty.
    for (const auto& [typed, cleaned] : cases) {
        std::u16string name = typed;
        CIVDShellView::FormatFolderName(name);
        EXPECT_EQ(name, cleaned);
    }
    std::u16string huge(2000, u'x');
    CIVDShellView::FormatFolderName(huge);
    EXPECT_EQ(huge.size(), 1023u) << "names are worked on up to 1023 characters";
}

TEST(VdViewNames, AFolderNameHas1To259CharactersAndNoneOfTheReservedOnes)
{
    EXPECT_TRUE(CIVDShellView::IsValidFolderName(std::u16string(259, u'n').c_str()));
    EXPECT_FALSE(CIVDShellView::IsValidFolderName(std::u16string(260, u'n').c_str()));
    EXPECT_FALSE(CIVDShellView::IsValidFolderName(u""));
    EXPECT_FALSE(CIVDShellView::IsValidFolderName(nullptr));
    EXPECT_TRUE(CIVDShellView::IsValidFolderName(u"a.b"));
    // Each reserved character stands between two letters, so the refusal cannot come from its
    // position or from an empty name.
    for (char16_t reserved : std::u16string(u"?:*\"\\|/<>&"))
        EXPECT_FALSE(CIVDShellView::IsValidFolderName((u"a" + std::u16string(1, reserved) + u"b").c_str()))
            << static_cast<char>(reserved);
}

TEST(VdViewNames, ANewFolderTakesTheFirstNameNoFolderCarries)
{
    tagGetDiskRet listing;
    std::u16string name;
    listing.catalogList.resize(2);
    listing.catalogList[0].catalogName = "base (2)";
    listing.catalogList[1].catalogName = "base";
    // Numbering starts at 2: "base" and "base (2)" are taken, so the result is "base (3)",
    // whatever order the listing has them in.
    CIVDShellView::GenerateNosameName(listing, u"base", name);
    EXPECT_EQ(name, u"base (3)");
    tagGetDiskRet files;
    files.contentList.resize(1);
    files.contentList[0].contentName = "base";
    // The output still holds the earlier "base (3)" and must be replaced, not added to.
    CIVDShellView::GenerateNosameName(files, u"base", name);
    EXPECT_EQ(name, u"base") << "files do not count";
    tagGetDiskRet chinese;
    chinese.catalogList.resize(1);
    chinese.catalogList[0].catalogName = "新建文件夹";
    // The listing holds byte strings and the wanted name is UTF-16, so a name outside ASCII is
    // found taken only if the two are converted to match.
    CIVDShellView::GenerateNosameName(chinese, u"新建文件夹", name);
    EXPECT_EQ(name, u"新建文件夹 (2)");
}

TEST(VdViewNames, ContentRecordsSortByNumbersAndBytes)
{
    tagContentInfo nine, ten;
    nine.contentSize = "9";
    ten.contentSize = "10";
    // The first value is the direction, 1 ascending and 0 descending; the second is the key: 0
    // name, 1 size, 2 time. Sizes arrive as text, where "10" would sort before "9", so they must
    // be compared as numbers. The extra parentheses keep the macro from splitting at the comma.
    EXPECT_TRUE((CcompareName{1, 1}(nine, ten)));
    EXPECT_FALSE((CcompareName{1, 1}(ten, nine)));
    EXPECT_TRUE((CcompareName{0, 1}(ten, nine))) << "descending";
    tagContentInfo upper, lower;
    upper.contentName = "B";
    lower.contentName = "a";
    // 'B' is byte 66 and 'a' is 97, so capitals come before small letters in this order.
    EXPECT_TRUE((CcompareName{1, 0}(upper, lower))) << "byte order";
    upper.updateTime = "20260101000000";
    lower.updateTime = "20250101000000";
    EXPECT_TRUE((CcompareName{1, 2}(lower, upper)));
    // An unknown key gives false both ways, which makes all records equal, as a sort's ordering
    // rule requires.
    EXPECT_FALSE((CcompareName{1, 5}(lower, upper)));
    EXPECT_FALSE((CcompareName{1, 5}(upper, lower)));
}

} // namespace
