// The skin layer: opening the package, building a form onto its window, finding controls by name, the
// skin messages the controls send to the window, the helpers' answers on missing controls, and the
// centring in the work area.
#include "skin/DUIHelper.h"
#include "skin/DUIIconText.h"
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

#include <gtest/gtest.h>

#include <vector>

using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// A window that keeps the skin messages it receives.
class CMsgRecorder : public QWidget
{
public:
    struct Msg
    {
        unsigned msg;
        uintptr_t wParam;
        tagDUILVNotify notify;
    };
    std::vector<Msg> received;

protected:
    void customEvent(QEvent* event) override
    {
        if (const CUIMsgEvent* msg = CUIMsgEvent::From(event)) {
            tagDUILVNotify notify;
            if (msg->Msg() == WM_DUI_LVNOTIFY)
                notify = *reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
            received.push_back({msg->Msg(), msg->WParam(), notify});
        }
    }
};

} // namespace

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
    EXPECT_EQ(window.size(), form->size()) << "the window takes the form's size";
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint) << "the form draws its own caption";

    const char* const names[] = {
        "CloseBtn", "OKBtn", "CancelBtn", "CaptionStatic", "TipIconAndContentBtn", "MsgBoxCalCheckBox"};
    for (const char* name : names)
        EXPECT_NE(DUIFindControl(form, name, true), nullptr) << name;
    EXPECT_NE(qobject_cast<CDUIIconText*>(DUIFindControl(form, "TipIconAndContentBtn")), nullptr);
    EXPECT_EQ(DUIFindControl(form, "NoSuchControl"), nullptr);
    EXPECT_EQ(DUIFindControl(nullptr, "OKBtn"), nullptr);
    // The message's text lies inside the icon-and-text control: only a deep search finds it.
    EXPECT_NE(DUIFindControl(form, "OKBtn", false), nullptr);
    EXPECT_EQ(DUIFindControl(form, "Text", false), nullptr);
    EXPECT_NE(DUIFindControl(form, "Text", true), nullptr);
    FreeSkin();
}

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
    list->setProperty("itemForm", "UIMessageBoxDUI");
    list->setProperty(ISkinObjResBase::kListSkinProperty, QVariant::fromValue<void*>(theApp.m_pDUIRes));
    new CSkinFormHook(form, &window);

    DUISetEditText(edit, "13800000000");
    EXPECT_EQ(DUIGetEditText(edit), "13800000000");
    DUISetEditTipText(edit, "手机号码");
    EXPECT_EQ(edit->placeholderText(), "手机号码");

    EXPECT_EQ(DUIListInsertItem(list, 0, "", 7), 0);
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
    emit list->itemClicked(second);
    list->setCurrentRow(0);
    EXPECT_EQ(DUIListGetCurItem(list), DUIListGetItem(list, 0));

    QApplication::sendPostedEvents(&window);
    ASSERT_EQ(window.received.size(), 3u);
    EXPECT_EQ(window.received[0].msg, WM_DUI_EDITCHANGE);
    EXPECT_EQ(window.received[0].wParam, reinterpret_cast<uintptr_t>(edit));
    const struct
    {
        unsigned code;
        intptr_t value;
    } notices[] = {{DUI_LVN_ITEMCTRLCLICK, reinterpret_cast<intptr_t>(itemButton)}, {DUI_LVN_ITEMCLICK, 0}};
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
        EXPECT_EQ(at.left() + at.width(), c.right) << c.width;
        EXPECT_EQ(at.top() + at.height(), c.bottom) << c.width;
    }
    EXPECT_EQ(CenterRectInWorkArea(547, 401).size(), QSize(547, 401));
}
