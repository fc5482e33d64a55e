// The skinned message box: its flag table answered by timer-driven clicks (buttons, labels, icon,
// check box, result), the check box's state reported to the caller, no skin, the owner, and the box
// as a person sees it (with TANSY_SCREENSHOT set, also on the display: app_messagebox_screenshot runs
// it so under Xvfb and keeps the picture).
#include "skin/DUIHelper.h"
#include "skin/DUIIconText.h"
#include "skin/UIMessageBox.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"

#include "app/Tansy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <set>

using apptest::ModalAnswer;
using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// Plain copies of what the box showed, taken while it is open, so that the checks can run after
// the modal call has returned without touching the dialog's widgets.
struct tagBoxLook
{
    QString okText;
    bool cancelShown = false;
    bool checkShown = false;
    bool checked = false;
    QString checkText;
    QString icon; // the skin image shown, empty for none
    QRect okAt;
    QString text;
    QString caption;
};

// Finds the shown icon by comparing its pixels with the four skin images and gives back the
// matching image's name, or an empty string when no icon shows. The skin must still be open.
QString IconOf(const CDUIIconText& content)
{
    const QPixmap shown = content.IconLabel()->pixmap();
    // isVisibleTo asks only about the label within its content control, so the answer does not
    // depend on whether the box itself is on the screen.
    if (!content.IconLabel()->isVisibleTo(&content) || shown.isNull())
        return {};
    for (const char* name : {"MessageBoxCal.tip_warn", "MessageBoxCal.tip_err", "MessageBoxCal.tip_ask",
                             "MessageBoxCal.tip_success"}) {
        const QPixmap* image = DUIGetSkinImage(theApp.m_pDUIRes, name);
        if (image && image->toImage() == shown.toImage())
            return QString::fromLatin1(name);
    }
    // An icon that matches none of the four gives a value no table row expects, so it fails the
    // comparison instead of passing for no icon.
    return QStringLiteral("?");
}

// Has to be called while the box is shown, from the ModalAnswer callback, because isVisible is
// false for every control of a hidden window.
tagBoxLook Look(QDialog& box)
{
    tagBoxLook look;
    auto* ok = box.findChild<QAbstractButton*>("OKBtn");
    auto* cancel = box.findChild<QAbstractButton*>("CancelBtn");
    auto* check = box.findChild<QCheckBox*>("MsgBoxCalCheckBox");
    auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
    auto* caption = box.findChild<QLabel*>("CaptionStatic");
    if (!ok || !cancel || !check || !content || !caption)
        return look;
    look.okText = ok->text();
    look.okAt = ok->geometry();
    look.cancelShown = cancel->isVisible();
    look.checkShown = check->isVisible();
    look.checked = check->isChecked();
    look.checkText = check->text();
    look.icon = IconOf(*content);
    look.text = content->text();
    look.caption = caption->text();
    return look;
}

// How many colours a picture shows (every other pixel): a blank one shows one or two.
size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// A control's own geometry is relative to its direct parent, so rectangles of controls with
// different parents can only be compared after mapping them to the window.
QRect InWindow(const QWidget& window, const QWidget* control)
{
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

} // namespace

TEST(CUIMessageBox, FlagTable)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // Where OK stands with both buttons, as the form places it.
    const QRect okBoth(146, 126, 80, 30);
    // Without Cancel, OK moves right by 92 to x = 238; its row and size stay the same.
    const QRect okAlone(146 + 92, 126, 80, 30);
    const struct
    {
        unsigned buttons, icons;
        const char* click;
        bool tick; // click the check box before answering
        // 1 for OK, 2 for Cancel and also for the close button, even where Cancel is hidden.
        int result;
        const char* okText;
        // checked is the state the box opens with, before any tick: set for 0x1000, clear for
        // 0x2000.
        bool cancelShown, checkShown, checked;
        const char* icon;
        QRect okAt;
    } cases[] = {
        {0, 0x10, "OKBtn", false, 1, "确定", true, false, false, "MessageBoxCal.tip_ask", okBoth},
        {2, 0x10, "CancelBtn", false, 2, "确定", true, false, false, "MessageBoxCal.tip_ask", okBoth},
        {0, 0x40, "CloseBtn", false, 2, "确定", true, false, false, "MessageBoxCal.tip_err", okBoth},
        {0x1, 0x20, "OKBtn", false, 1, "确定", false, false, false, "MessageBoxCal.tip_warn", okAlone},
        {0x1, 0x08, "CloseBtn", false, 2, "确定", false, false, false, "MessageBoxCal.tip_success", okAlone},
        {0x800, 0x20, "OKBtn", false, 1, "安装", true, false, false, "MessageBoxCal.tip_warn", okBoth},
        {0x800, 0x20, "CancelBtn", false, 2, "安装", true, false, false, "MessageBoxCal.tip_warn", okBoth},
        // the install button excludes the check box, but 0x1000 still hides Cancel
        {0x1800, 0x20, "OKBtn", false, 1, "安装", false, false, false, "MessageBoxCal.tip_warn", okAlone},
        {0x1000, 0x20, "OKBtn", false, 1, "确定", false, true, true, "MessageBoxCal.tip_warn", okAlone},
        {0x1000, 0x20, "OKBtn", true, 1, "确定", false, true, true, "MessageBoxCal.tip_warn", okAlone},
        {0x2000, 0x40, "CloseBtn", false, 2, "确定", false, true, false, "MessageBoxCal.tip_err", okAlone},
        // icon flags: the first match in the order warning, done, question, error
        {0, 0x28, "OKBtn", false, 1, "确定", true, false, false, "MessageBoxCal.tip_warn", okBoth},
        {0, 0x58, "OKBtn", false, 1, "确定", true, false, false, "MessageBoxCal.tip_success", okBoth},
        {0, 0x50, "OKBtn", false, 1, "确定", true, false, false, "MessageBoxCal.tip_ask", okBoth},
        {0, 0, "OKBtn", false, 1, "确定", true, false, false, "", okBoth},
        {0, 0x1, "OKBtn", false, 1, "确定", true, false, false, "", okBoth},
    };
    for (const auto& c : cases) {
        // Names the flags and the click in each failure message, since all the rows share the same
        // checks.
        SCOPED_TRACE(testing::Message() << std::hex << "buttons 0x" << c.buttons << " icons 0x" << c.icons
                                        << " click " << c.click);
        tagBoxLook look;
        // Has to exist before the call below, which blocks until the box is answered. The look is
        // taken before the tick, so look.checked holds the opening state.
        ModalAnswer answer(QString::fromLatin1(c.click), [&](QDialog& box) {
            look = Look(box);
            if (c.tick)
                box.findChild<QAbstractButton*>("MsgBoxCalCheckBox")->click();
        });
        // Starts as the opposite of the opening state, so an untouched check box must visibly
        // overwrite it: for 0x2000 it starts true and has to come back false.
        bool checked = !c.checked;
        const int result =
            ShowUIMessageBox("内容", "标题", c.buttons, c.icons, "下次不再提示", nullptr, &checked);
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(look.okText, QString::fromUtf8(c.okText));
        EXPECT_EQ(look.cancelShown, c.cancelShown);
        EXPECT_EQ(look.checkShown, c.checkShown);
        EXPECT_EQ(look.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(look.okAt, c.okAt);
        EXPECT_EQ(look.text, "内容");
        EXPECT_EQ(look.caption, "标题");
        if (c.checkShown) {
            EXPECT_EQ(look.checked, c.checked);
            EXPECT_EQ(look.checkText, "下次不再提示");
            // A tick flips the opening state: 0x1000 opens checked, so it reports true when left
            // alone (true != false) and false when ticked (true != true).
            EXPECT_EQ(checked, c.checked != c.tick) << "the final state of the check box is reported";
        } else {
            // The caller's variable must still hold the value it was given before the call.
            EXPECT_EQ(checked, !c.checked) << "no state is reported for a check box that was not shown";
        }
    }
    FreeSkin();
}

TEST(CUIMessageBox, WithoutASkinNothingShowsAndTheResultIsMinusOne)
{
    QtApp();
    // With no skin the call has to return by itself, as there is no box to click; -1 is neither
    // the OK nor the Cancel result.
    theApp.m_pDUIRes = nullptr;
    ModalAnswer answer("OKBtn");
    EXPECT_EQ(ShowUIMessageBox("内容", "标题", 0x1, 0x40), -1);
    EXPECT_FALSE(answer.Answered());
}

TEST(CUIMessageBox, OwnerlessBoxIsCentredAndOwnedBoxKeepsItsOwner)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    QRect at;
    {
        // The geometry is read while the box is open. The inner block ends this ModalAnswer before
        // the next one is made for the owned box.
        ModalAnswer answer("OKBtn", [&](QDialog& box) { at = box.frameGeometry(); });
        EXPECT_EQ(ShowUIMessageBox("内容", "标题", 0x1, 0x20), 1);
    }
    // The expected rectangle is built from the box's own size, so this checks the position and not
    // the size.
    EXPECT_EQ(at, CenterRectInWorkArea(at.width(), at.height()));

    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    QWidget* ownerSeen = nullptr;
    bool ownerBlocked = false;
    {
        ModalAnswer answer("CancelBtn", [&](QDialog& box) {
            ownerSeen = box.parentWidget();
            // While the box is the active modal widget, Qt keeps input from reaching the owner's
            // window.
            ownerBlocked = QApplication::activeModalWidget() == &box;
        });
        EXPECT_EQ(ShowUIMessageBox("内容", "标题", 2, 0x10, "下次不再提示", &owner), 2);
    }
    EXPECT_EQ(ownerSeen, &owner);
    EXPECT_TRUE(ownerBlocked);
    FreeSkin();
}

TEST(CUIMessageBox, ShowsItsTextIconAndButtons)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // Null when the variable is unset; the grab of the real screen is then skipped and ModalAnswer
    // gets false as its last argument.
    const char* screenshot = std::getenv("TANSY_SCREENSHOT");
    // The checks sit inside the callback and would silently be skipped if it never ran; this flag
    // proves that it did.
    bool looked = false;
    ModalAnswer answer(
        "OKBtn",
        [&](QDialog& box) {
            looked = true;
            EXPECT_EQ(box.windowTitle(), "Brindle提示");
            const QImage shot = box.grab().toImage();
            EXPECT_GT(Colours(shot), 4u) << "the rendered box is blank";

            // Caption on top, the icon and text below it, the two buttons side by side below that.
            const QRect window(QPoint(0, 0), box.size());
            QRect placed[5];
            const char* const names[] = {"CaptionStatic", "TipIconAndContentBtn", "OKBtn", "CancelBtn",
                                         "CloseBtn"};
            for (int i = 0; i < 5; ++i) {
                const QWidget* control = box.findChild<QWidget*>(names[i]);
                // Inside a lambda an ASSERT returns only from the lambda, so the box is still
                // answered and the test goes on below, but the remaining layout checks and the
                // screenshot are skipped.
                ASSERT_NE(control, nullptr) << names[i];
                EXPECT_TRUE(control->isVisible()) << names[i];
                placed[i] = InWindow(box, control);
                EXPECT_TRUE(window.contains(placed[i])) << names[i];
            }
            // The indexes follow names: 0 caption, 1 icon and text, 2 OK, 3 Cancel, 4 close.
            // QRect's bottom and right are the last pixels inside, so strict comparisons mean no
            // overlap.
            EXPECT_GT(placed[1].top(), placed[0].bottom()) << "the text overlaps the caption";
            EXPECT_GT(placed[2].top(), placed[1].bottom()) << "the buttons overlap the text";
            EXPECT_EQ(placed[2].top(), placed[3].top());
            EXPECT_LT(placed[2].right(), placed[3].left()) << "OK stands left of Cancel";
            EXPECT_GT(placed[4].left(), placed[0].left()) << "the close button is at the caption's right";
            const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
            EXPECT_TRUE(content->IconLabel()->isVisible());
            EXPECT_LT(InWindow(box, content->IconLabel()).right(),
                      InWindow(box, content->TextLabel()).left());
            EXPECT_FALSE(box.findChild<QWidget*>("MsgBoxCalCheckBox")->isVisible());

            if (screenshot) {
                // Lets pending paint events run first, or the screen could be grabbed before the
                // box is drawn.
                QApplication::processEvents();
                // Window 0 stands for the whole screen. The colour check looks only at the part
                // under the box, while the saved file keeps the full picture.
                const QImage screen = box.screen()->grabWindow(0).toImage();
                EXPECT_GT(Colours(screen.copy(box.frameGeometry())), 4u) << "the box is blank on the screen";
                // save does not create directories, so the target's folder is made first.
                QDir().mkpath(QFileInfo(QString::fromLocal8Bit(screenshot)).absolutePath());
                EXPECT_TRUE(screen.save(QString::fromLocal8Bit(screenshot)));
            }
        },
        screenshot != nullptr);
    EXPECT_EQ(ShowUIMessageBox("Brindle正在执行任务，是否确定退出？", "Brindle提示", 2, 0x10), 1);
    EXPECT_TRUE(looked);
    FreeSkin();
}
