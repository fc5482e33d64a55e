// The skin layer: opening the package, building a form onto its window, finding controls by name, the
// skin messages the controls send to the window, the helpers' answers on missing controls, and the
// centring in the work area.
#include "skin/DUIHelper.h"
#include "skin/DUIIconText.h"
#include "skin/DUIListView.h"
#include "skin/SkinFormHook.h"
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"

#include "app/Tansy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

#include <vector>

using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// A window that keeps the skin messages it receives.
class CMsgRecorder : public QWidget
{
public:
    // One delivered skin message. The notify member carries data only for WM_DUI_LVNOTIFY; for
    // other messages it stays as default-constructed, so a check must look at msg first.
    struct Msg
    {
        unsigned msg;
        uintptr_t wParam;
        tagDUILVNotify notify;
    };
    // Kept in order of delivery, which the tests rely on when they index it. It fills only when
    // the event queue is worked off, not at the moment a control is clicked.
    std::vector<Msg> received;

protected:
    // Takes in the events that CUIMsgEvent::From recognises and drops other custom events without
    // passing them to QWidget.
    void customEvent(QEvent* event) override
    {
        if (const CUIMsgEvent* msg = CUIMsgEvent::From(event)) {
            tagDUILVNotify notify;
            // For a list notification wParam is a pointer to the notification. The struct is
            // copied here, during delivery, so that the tests can read it later without following
            // that pointer.
            if (msg->Msg() == WM_DUI_LVNOTIFY)
                notify = *reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
            received.push_back({msg->Msg(), msg->WParam(), notify});
        }
    }
};

} // namespace

// Each failing call has a single wrong argument beside valid ones, so a null result can be pinned
// on that argument: first the package name, then the style sheet, then the form name, the skin and
// the image name.
TEST(SkinLayer, OpeningNeedsThePackageAndTheStyleSheet)
{
    QtApp();
    EXPECT_EQ(OpenSkinW("Skin/NoSuch.dui", "Skin/Default.skn"), nullptr);
    EXPECT_EQ(OpenSkinW("Skin/Nimbra.dui", "Skin/NoSuch.skn"), nullptr);
    ASSERT_TRUE(OpenTestSkin());
    EXPECT_EQ(DUICreateForm(theApp.m_pDUIRes, "NoSuchForm", nullptr), nullptr);
    EXPECT_EQ(DUICreateForm(nullptr, "UIMessageBoxDUI", nullptr), nullptr);
    EXPECT_EQ(DUIGetSkinImage(theApp.m_pDUIRes, "NoSuchImage"), nullptr);
    const QPixmap* image = DUIGetSkinImage(theApp.m_pDUIRes, "MessageBoxCal.tip_warn");
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->isNull());
    // Compares pointers, not pixels: a second lookup of the same name has to return the very
    // pixmap that the first one returned.
    EXPECT_EQ(DUIGetSkinImage(theApp.m_pDUIRes, "MessageBoxCal.tip_warn"), image) << "images are kept";
    FreeSkin();
}

TEST(SkinLayer, FormTakesOverItsWindowAndControlsAreFoundByName)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    CMsgRecorder window;
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, "UIMessageBoxDUI", &window);
    ASSERT_NE(form, nullptr);
    // The test never sizes the window itself, so equal sizes can only come from DUICreateForm.
    EXPECT_EQ(window.size(), form->size()) << "the window takes the form's size";
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint) << "the form draws its own caption";

    const char* const names[] = {
        "CloseBtn", "OKBtn", "CancelBtn", "CaptionStatic", "TipIconAndContentBtn", "MsgBoxCalCheckBox"};
    for (const char* name : names)
        EXPECT_NE(DUIFindControl(form, name, true), nullptr) << name;
    // Checks the control's class as well as its presence: qobject_cast gives null both for a
    // control of another class and for one that was not found.
    EXPECT_NE(qobject_cast<CDUIIconText*>(DUIFindControl(form, "TipIconAndContentBtn")), nullptr);
    EXPECT_EQ(DUIFindControl(form, "NoSuchControl"), nullptr);
    EXPECT_EQ(DUIFindControl(nullptr, "OKBtn"), nullptr);
    // The message's text lies inside the icon-and-text control: only a deep search finds it.
    EXPECT_NE(DUIFindControl(form, "OKBtn", false), nullptr);
    EXPECT_EQ(DUIFindControl(form, "Text", false), nullptr);
    EXPECT_NE(DUIFindControl(form, "Text", true), nullptr);
    FreeSkin();
}

// Checks both halves of the delivery: a click only queues a message for the window, and the queue
// then yields the messages in click order, with the clicked control's pointer in wParam.
TEST(SkinLayer, ControlsReportToTheWindowAsSkinMessages)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    CMsgRecorder window;
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, "UIMessageBoxDUI", &window);
    ASSERT_NE(form, nullptr);
    auto* ok = qobject_cast<QAbstractButton*>(DUIFindControl(form, "OKBtn"));
    auto* check = qobject_cast<QAbstractButton*>(DUIFindControl(form, "MsgBoxCalCheckBox"));
    ASSERT_TRUE(ok && check);
    ok->click();
    check->click();
    EXPECT_TRUE(window.received.empty()) << "messages are posted, not sent";
    // Delivers what is queued for this window at once, without running an event loop. Before this
    // call the recorder is empty, after it there is one message for each of the two clicks.
    QApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.received.size(), 2u);
    EXPECT_EQ(window.received[0].msg, WM_DUI_LBUTTONUP);
    EXPECT_EQ(window.received[0].wParam, reinterpret_cast<uintptr_t>(ok));
    EXPECT_EQ(window.received[1].wParam, reinterpret_cast<uintptr_t>(check));
    EXPECT_EQ(DUIGetCheckState(check), 1);
    FreeSkin();
}

TEST(SkinLayer, ListAndEditMessages)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // A form assembled in code, hooked as a built form is, stands in for a package form with an edit
    // and a list; the list's items are built from a package form.
    CMsgRecorder window;
    auto* form = new QWidget(&window);
    auto* edit = new QLineEdit(form);
    edit->setObjectName("AccountEdit");
    auto* list = new QListWidget(form);
    list->setObjectName("ListAll");
    // The list learns from this property which package form to build for an item. It is read again
    // at each insertion, which is why changing it near the end of the test makes the next
    // insertion fail.
    list->setProperty("itemForm", "UIMessageBoxDUI");
    list->setProperty(ISkinObjResBase::kListSkinProperty, QVariant::fromValue<void*>(theApp.m_pDUIRes));
    // The hook goes on once the edit and the list are children of the form. The items inserted
    // afterwards are still reported, as the click on an item's button shows.
    new CSkinFormHook(form, &window);

    // Setting the text from code counts as an edit change and queues the first of the three
    // messages expected below. The tip text set afterwards queues none.
    DUISetEditText(edit, "13800000000");
    EXPECT_EQ(DUIGetEditText(edit), "13800000000");
    DUISetEditTipText(edit, "手机号码");
    EXPECT_EQ(edit->placeholderText(), "手机号码");

    EXPECT_EQ(DUIListInsertItem(list, 0, "", 7), 0);
    // The return value is the row really used: with one item present, index 99 becomes row 1.
    EXPECT_EQ(DUIListInsertItem(list, 99, "", 8), 1) << "an index past the end appends";
    EXPECT_EQ(DUIListGetCount(list), 2);
    IDUITVItem* second = DUIListGetItem(list, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DUIItemGetIndex(second), 1);
    EXPECT_EQ(DUIItemGetValue(second), 8);
    QWidget* itemForm = DUIItemGetForm(second);
    ASSERT_NE(itemForm, nullptr);
    auto* itemButton = qobject_cast<QAbstractButton*>(DUIFindControl(itemForm, "OKBtn"));
    ASSERT_NE(itemButton, nullptr);
    itemButton->click();
    // Emits the list's own signal in place of a mouse click, so the window need not be shown or
    // laid out for this test.
    emit list->itemClicked(second);
    list->setCurrentRow(0);
    EXPECT_EQ(DUIListGetCurItem(list), DUIListGetItem(list, 0));

    QApplication::sendPostedEvents(&window);
    // One edit change, one click on the item's button and one click on the item. Inserting items
    // and setting the current row must add nothing, or the count and the indexes below would
    // shift.
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(window.received[0].msg, WM_DUI_EDITCHANGE);
    EXPECT_EQ(window.received[0].wParam, reinterpret_cast<uintptr_t>(edit));
    const struct
    {
        unsigned code;
        intptr_t value;
    } notices[] = {{DUI_LVN_ITEMCTRLCLICK, reinterpret_cast<intptr_t>(itemButton)}, {DUI_LVN_ITEMCLICK, 0}};
    // The offset of one skips the edit change at the front. Both notices name row 1; only the code
    // and the value differ, the value being the button's pointer for a control click and 0 for an
    // item click.
    for (size_t i = 0; i < 2; ++i) {
        const auto& got = window.received[i + 1];
        EXPECT_EQ(got.msg, WM_DUI_LVNOTIFY);
        EXPECT_EQ(got.notify.code, notices[i].code);
        EXPECT_EQ(got.notify.list, list);
        EXPECT_EQ(got.notify.item, second);
        EXPECT_EQ(got.notify.index, 1);
        EXPECT_EQ(got.notify.value, notices[i].value);
    }

    DUIListDeleteAll(list);
    EXPECT_EQ(DUIListGetCount(list), 0);
    list->setProperty("itemForm", "NoSuchForm");
    EXPECT_EQ(DUIListInsertItem(list, 0, "", 0), -1) << "a missing item form";
    FreeSkin();
}

// Needs the application but no skin. The setters return nothing, so for them the check is that a
// null control does not crash; the getters must answer with an empty, false, zero or -1 result.
TEST(SkinLayer, HelpersPassOnMissingControls)
{
    QtApp();
    DUISetText(nullptr, "x");
    DUISetEditText(nullptr, "x");
    DUISetCheckState(nullptr, 1);
    DUISetVisible(nullptr, true);
    DUISetPosition(nullptr, QRect(1, 2, 3, 4));
    DUIListDeleteAll(nullptr);
    EXPECT_EQ(DUIGetText(nullptr), QString());
    EXPECT_EQ(DUIGetEditText(nullptr), QString());
    EXPECT_EQ(DUIGetCheckState(nullptr), 0);
    EXPECT_FALSE(DUIIsVisible(nullptr));
    EXPECT_FALSE(DUIRedraw(nullptr));
    EXPECT_EQ(DUIGetPosition(nullptr), QRect());
    EXPECT_EQ(DUIListInsertItem(nullptr, 0, "", 0), -1);
    EXPECT_EQ(DUIListGetItem(nullptr, 0), nullptr);
    EXPECT_EQ(DUIListGetCurItem(nullptr), nullptr);
    EXPECT_EQ(DUIItemGetForm(nullptr), nullptr);
    EXPECT_EQ(DUIItemGetIndex(nullptr), -1);
    QLabel label;
    EXPECT_FALSE(DUISetImage(&label, nullptr));
    QPixmap picture(4, 4);
    EXPECT_TRUE(DUISetImage(&label, &picture));
    QLineEdit edit;
    EXPECT_FALSE(DUISetImage(&edit, &picture)) << "an edit shows no picture";
    DUISetText(&label, "文本");
    EXPECT_EQ(DUIGetText(&label), "文本");
}

// First row traced: left is (1920 - 547) / 2 = 686.5, cut to 686, and right is 686 + 547 = 1233;
// top is (1040 - 401) / 2 = 319.5, cut to 319, and bottom is 319 + 401 = 720. In the second row
// the work area's origin is added: 100 + (800 - 400) / 2 = 300.
TEST(SkinLayer, CenterRectInWorkArea)
{
    QtApp();
    const struct
    {
        QRect workArea;
        int width, height;
        int left, top, right, bottom; // right and bottom as the system counts them: left + width
    } cases[] = {
        {QRect(0, 0, 1920, 1040), 547, 401, 686, 319, 1233, 720},
        {QRect(100, 40, 800, 600), 400, 300, 300, 190, 700, 490},
        {QRect(0, 0, 300, 200), 400, 300, -50, -50, 350, 250}, // larger than the work area
        {QRect(), 547, 401, 0, 0, 547, 401},                   // no work area
    };
    for (const auto& c : cases) {
        const QRect at = CenterRectInWorkArea(c.width, c.height, c.workArea);
        EXPECT_EQ(at.left(), c.left) << c.width;
        EXPECT_EQ(at.top(), c.top) << c.width;
        // Adds the width instead of calling QRect::right(), which returns left + width - 1 and
        // would be one short of the table's value.
        EXPECT_EQ(at.left() + at.width(), c.right) << c.width;
        EXPECT_EQ(at.top() + at.height(), c.bottom) << c.width;
    }
    // Without a work area argument the position depends on the screen the test runs on, so only
    // the size is compared.
    EXPECT_EQ(CenterRectInWorkArea(547, 401).size(), QSize(547, 401));
}

TEST(SkinLayer, ListColumnsCellsSelectionAndAttachedScrollBars)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // A form with a list of two columns (a text column and one of package forms holding a button), and
    // a horizontal bar of the form attached to the list.
    CMsgRecorder window;
    window.resize(400, 300);
    auto* form = new QWidget(&window);
    form->resize(400, 300);
    auto* list = new QListWidget(form);
    list->setObjectName("ListAll");
    list->setGeometry(0, 0, 300, 200);
    list->setProperty(ISkinObjResBase::kListSkinProperty, QVariant::fromValue<void*>(theApp.m_pDUIRes));
    auto* bar = new QScrollBar(Qt::Horizontal, form);
    bar->setObjectName("ListHScrollBar");
    bar->setGeometry(0, 200, 300, 12);
    new CSkinFormHook(form, &window);

    EXPECT_EQ(DUIListInsertColumn(list, 0, "名称", 120), 0);
    EXPECT_EQ(DUIListInsertColumn(list, 9, "操作", 400), 1) << "past the end appends";
    EXPECT_EQ(DUIListGetColumnCount(list), 2);
    EXPECT_FALSE(DUIListSetColumnForm(list, 1, "NoSuchForm"));
    // The form exists, but the columns are 0 and 1, so it is the column index that is refused
    // here.
    EXPECT_FALSE(DUIListSetColumnForm(list, 2, "UIMessageBoxDUI"));
    EXPECT_TRUE(DUIListSetColumnForm(list, 1, "UIMessageBoxDUI"));
    EXPECT_TRUE(DUIListSetColumnFormat(list, 0, 1, 4, 0, 42));
    DUIListAttachScrollBars(list, nullptr, bar);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(DUIListInsertItem(list, row, QString("行%1").arg(row), row * 10), row);
    window.show();
    // The layout is forced and the pending events are handled so that the cells have their places
    // before the mouse clicks below are aimed at them.
    list->doItemsLayout();
    QApplication::processEvents();

    IDUITVItem* second = DUIListGetItem(list, 1);
    EXPECT_EQ(DUIItemGetCellText(second, 0), "行1");
    DUIItemSetCellText(second, 0, "改名");
    EXPECT_EQ(DUIItemGetCellText(second, 0), "改名");
    DUIItemSetCellText(second, 1, "表单文字");
    EXPECT_EQ(DUIItemGetCellText(second, 1), "表单文字");
    EXPECT_EQ(DUIItemGetCell(second, 2), nullptr);
    DUIItemSetValue(second, 77);
    EXPECT_EQ(DUIItemGetValue(second), 77);
    // The form's bar follows the list's own range and moves the list.
    list->horizontalScrollBar()->setRange(0, 220);
    EXPECT_EQ(bar->maximum(), 220);
    // Its report to the window is posted, so it is still queued when the recorder is cleared below
    // and turns up among the messages checked after the clicks.
    bar->setValue(50);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 50) << "the form's bar moves the list";

    // A click on a row's cell, and on the button inside the row's form cell.
    window.received.clear();
    QTest::mouseClick(DUIItemGetCell(second, 0), Qt::LeftButton);
    auto* button = qobject_cast<QAbstractButton*>(DUIFindControl(DUIItemGetCell(second, 1), "OKBtn"));
    ASSERT_NE(button, nullptr);
    button->setVisible(true);
    // The message box's form is taller than a row, which shows only its top: the button is put where
    // the pointer can reach it.
    button->move(8, 8);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::sendPostedEvents(&window);
    std::vector<tagDUILVNotify> notices;
    // Hover notices are left out because they depend on pointer movement. What remains must be one
    // notice per click: the button's click may not also count as a row click.
    for (const auto& got : window.received)
        if (got.msg == WM_DUI_LVNOTIFY && got.notify.code != DUI_LVN_ITEMHOVER)
            notices.push_back(got.notify);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, DUI_LVN_ROWCLICK);
    EXPECT_EQ(notices[0].index, 1);
    EXPECT_EQ(notices[1].code, DUI_LVN_ITEMCTRLCLICK);
    EXPECT_EQ(notices[1].index, 1);
    EXPECT_EQ(reinterpret_cast<QWidget*>(notices[1].value)->objectName(), "OKBtn");
    EXPECT_TRUE(std::any_of(window.received.begin(), window.received.end(),
                            [](const auto& got) { return got.msg == WM_DUI_VSCROLL; }))
        << "the form's bar reports its moves";

    // Selection: one, then a second added, walked top down, cleared.
    EXPECT_TRUE(DUIListSelectItem(list, 2));
    EXPECT_TRUE(DUIListAddSelItem(list, 0));
    EXPECT_FALSE(DUIListAddSelItem(list, 5));
    EXPECT_EQ(DUIListGetSelCount(list), 2);
    IDUITVItem* walk = DUIListGetFirstSel(list);
    // Row 2 was selected before row 0, yet the walk starts at 0: it follows row order, not the
    // order of selection. The refused row 5 has left the count at 2.
    EXPECT_EQ(DUIItemGetIndex(walk), 0);
    walk = DUIListGetNextSel(list, walk);
    EXPECT_EQ(DUIItemGetIndex(walk), 2);
    EXPECT_EQ(DUIListGetNextSel(list, walk), nullptr);
    // A plain select replaces the two selected rows, where DUIListAddSelItem extends the
    // selection.
    EXPECT_TRUE(DUIListSelectItem(list, 1));
    EXPECT_EQ(DUIListGetSelCount(list), 1);
    DUIListClearSel(list);
    EXPECT_EQ(DUIListGetFirstSel(list), nullptr);

    // Scroll-bar information and enabling.
    tagDUIScrollInfo info;
    EXPECT_FALSE(DUIScrollGetInfo(list, info)) << "a list is no scroll bar";
    DUIScrollSetInfo(bar, {0, 9, 2, 4});
    // The bar had a maximum of 220 and stood at 50, so reading 9, 2 and 4 shows that the new
    // values were taken.
    ASSERT_TRUE(DUIScrollGetInfo(bar, info));
    EXPECT_EQ(info.nMax, 9);
    EXPECT_EQ(info.nPage, 2);
    EXPECT_EQ(DUIScrollGetPos(bar), 4);
    DUIEnable(list, false);
    EXPECT_FALSE(DUIIsEnabled(list));
    DUIEnable(nullptr, true);
    EXPECT_FALSE(DUIIsEnabled(nullptr));
    FreeSkin();
}
