// The calendar and upgrade box: its flag table answered by timer-driven clicks (labels, buttons,
// picture, check box, result), where the check box's state is kept (the calendar database's
// CAL_SYN_TIPS or UPDATE_VERSION_TIPS in "Update.ini") and what a hidden check box leaves alone, and
// the layout of text, picture and buttons.
#include "Public/inc/Untils/IniFile.h"
#include "skin/DUIHelper.h"
#include "skin/DlgMessageBoxCal.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"

#include "app/GlobalConst.h"
#include "app/Tansy.h"

#include "Public/inc/Database/CalDB.h"
#include "engine/EngineDatabases.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdio>

using apptest::ModalAnswer;
using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// A real calendar database on a file of the test's own, installed as the engine's for the object's
// life, as the signed-in engine would hand it out.
class CEngineCalDb
{
public:
    // A failed setup is reported with EXPECT because the ASSERT macros return from the function,
    // which a constructor does not allow.
    CEngineCalDb()
    {
        EXPECT_TRUE(m_db.InitDatabase(m_dir.File("cal.db")));
        EngineDatabases().pCalDB = &m_db;
    }
    // The body runs before the members are destroyed, so the engine's pointer is cleared while the
    // database still exists. A later test relies on finding it null.
    ~CEngineCalDb() { EngineDatabases().pCalDB = nullptr; }
    // The engine points at this object's own member, and a copy's destructor would clear that
    // pointer while the original was still in use.
    CEngineCalDb(const CEngineCalDb&) = delete;
    CEngineCalDb& operator=(const CEngineCalDb&) = delete;

    // The stored value, "-" when there is none.
    std::string CalSynTips()
    {
        // The row carries the name in and the value out. "-" means the select failed, so a stored
        // "0" stays distinct from no value.
        tagNameValueRow row{CAL_SYN_TIPS, ""};
        return m_db.SelectConfigTable(row) ? row.strValue : "-";
    }

private:
    // Declared before the database so that the database is destroyed first, while its folder
    // object still exists.
    testsupport::TempDir m_dir;
    CCalDB m_db;
};

// UPDATE_VERSION_TIPS, "-" when the file does not hold it.
std::string UpdateVersionTips()
{
    // Opens the file anew on each call, so it sees what the box has just written. An empty value
    // reads as "-" too.
    CIniFile ini;
    if (!ini.SetFileName(MsgBoxCal::UpdateIniPath()))
        return "-";
    const std::string value = ini.GetString(VERSION, UPDATE_VERSION_TIPS);
    return value.empty() ? "-" : value;
}

// Copies of what the box showed, taken while it is open so they can be checked after it has
// closed.
struct tagCalLook
{
    QString okText, cancelText, checkText;
    bool cancelShown = false, checkShown = false, pictureShown = false;
    QString picture;
    QString title;
};

// Finds the picture's name by comparing pixels with each skin image, then cuts the prefix:
// "MessageBoxCal.tip_warn" becomes "tip_warn". "?" means a picture is shown but matches none of
// the five.
QString PictureOf(const QLabel& logo)
{
    for (const char* name : {"MessageBoxCal.tip_warn", "MessageBoxCal.tip_err", "MessageBoxCal.tip_ask",
                             "MessageBoxCal.tip_success", "MessageBoxCal.tip_update"}) {
        const QPixmap* image = DUIGetSkinImage(theApp.m_pDUIRes, name);
        if (image && image->toImage() == logo.pixmap().toImage())
            return QString::fromLatin1(name).mid(int(strlen("MessageBoxCal.")));
    }
    return QStringLiteral("?");
}

tagCalLook Look(QDialog& box)
{
    tagCalLook look;
    auto* ok = box.findChild<QAbstractButton*>("OKBtn");
    auto* cancel = box.findChild<QAbstractButton*>("CancelBtn");
    auto* check = box.findChild<QCheckBox*>("MsgBoxCalCheckBox");
    auto* logo = box.findChild<QLabel*>("MsgBoxCalStateLogo");
    // A missing control yields the default look, so the case fails on its expectations instead of
    // crashing on a null pointer.
    if (!ok || !cancel || !check || !logo)
        return look;
    look.okText = ok->text();
    look.cancelText = cancel->text();
    look.checkText = check->text();
    // isVisible is true only while the box itself is on screen, so Look has to run before the
    // answering click.
    look.cancelShown = cancel->isVisible();
    look.checkShown = check->isVisible();
    look.pictureShown = logo->isVisible();
    // A hidden picture gives an empty name, which is what the 0x0C01 row expects, and keeps it
    // apart from the "?" of an unknown one.
    look.picture = look.pictureShown ? PictureOf(*logo) : QString();
    look.title = box.windowTitle();
    return look;
}

} // namespace

TEST(DlgMessageBoxCal, FlagTable)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    const struct
    {
        unsigned flags;
        // The object name of the button that answers the box.
        const char* click;
        bool tick; // tick the check box first
        int result;
        const char *okText, *cancelText;
        bool cancelShown, checkShown;
        const char *checkText, *picture;
        // Each row names both stores, so a value that lands in the wrong one fails too. With
        // 0x0021 a ticked OK gives "1" and "-", with 0x7003 it gives "-" and "1".
        const char *calTips, *updateTips; // stored afterwards ("-": nothing)
    } cases[] = {
        // calendar notice: OK keeps the check box's state as CAL_SYN_TIPS
        {0x0021, "OKBtn", true, 1, "确定", "取消", false, true, "下次不再提示", "tip_warn", "1", "-"},
        {0x0021, "OKBtn", false, 1, "确定", "取消", false, true, "下次不再提示", "tip_warn", "0", "-"},
        {0x0021, "CloseBtn", true, 2, "确定", "取消", false, true, "下次不再提示", "tip_warn", "-", "-"},
        {0x0001, "OKBtn", false, 1, "确定", "取消", false, true, "下次不再提示", "tip_success", "0", "-"},
        {0x0012, "CancelBtn", true, 2, "确定", "取消", true, true, "下次不再提示", "tip_ask", "-", "-"},
        // results chosen by the flags
        {0x0180, "OKBtn", false, 6, "是", "否", true, true, "下次不再提示", "tip_success", "0", "-"},
        {0x0180, "CancelBtn", false, 7, "是", "否", true, true, "下次不再提示", "tip_success", "-", "-"},
        {0x0180, "CloseBtn", false, 7, "是", "否", true, true, "下次不再提示", "tip_success", "-", "-"},
        {0x0204, "OKBtn", false, 11, "继续", "取消", false, true, "下次不再提示", "tip_success", "0", "-"},
        {0x0846, "OKBtn", false, 4, "重试", "取消", true, false, "下次不再提示", "tip_err", "-", "-"},
        {0x0C01, "OKBtn", false, 1, "确定", "取消", false, false, "下次不再提示", "", "-", "-"},
        // upgrade prompt: the check box's state is the upgrade notice's, whichever button answers
        {0x7003, "OKBtn", true, 1, "升级", "取消", true, true, "不再提醒", "tip_update", "-", "1"},
        {0x7003, "CancelBtn", true, 2, "升级", "取消", true, true, "不再提醒", "tip_update", "-", "1"},
        {0x7003, "CloseBtn", false, 2, "升级", "取消", true, true, "不再提醒", "tip_update", "-", "0"},
        // new-version notice: no check box, so nothing is stored
        {0x3801, "OKBtn", false, 1, "确定", "取消", false, false, "不再提示我", "tip_update", "-", "-"},
        {0x3801, "CloseBtn", false, 2, "确定", "取消", false, false, "不再提示我", "tip_update", "-", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " click " << c.click);
        // Clears what an earlier row stored; otherwise the "0" left by the last 0x7003 row would
        // show up in the 0x3801 rows, which expect "-". A missing file is no problem here.
        std::remove(MsgBoxCal::UpdateIniPath().c_str());
        // A new, empty database for each row, kept until the end of the iteration because the
        // stored value is read after the box closes.
        CEngineCalDb calDb;
        tagCalLook look;
        // Set up before the box opens, since DoMessageBoxCal does not return until the box is
        // answered. The look is taken before the tick, so it shows the box as it first appeared.
        ModalAnswer answer(QString::fromLatin1(c.click), [&](QDialog& box) {
            look = Look(box);
            if (c.tick)
                box.findChild<QAbstractButton*>("MsgBoxCalCheckBox")->click();
        });
        EXPECT_EQ(MsgBoxCal::DoMessageBoxCal("内容", "提示", c.flags), c.result);
        // Without an answer the look was never filled, and the checks below would say nothing
        // useful.
        ASSERT_TRUE(answer.Answered());
        EXPECT_EQ(look.title, "提示");
        EXPECT_EQ(look.okText, QString::fromUtf8(c.okText));
        EXPECT_EQ(look.cancelShown, c.cancelShown);
        // The cancel text is compared when the button shows, while the check box's text is
        // compared even when it is hidden.
        if (c.cancelShown) {
            EXPECT_EQ(look.cancelText, QString::fromUtf8(c.cancelText));
        }
        EXPECT_EQ(look.checkShown, c.checkShown);
        EXPECT_EQ(look.checkText, QString::fromUtf8(c.checkText));
        EXPECT_EQ(look.picture, QString::fromLatin1(c.picture));
        EXPECT_EQ(calDb.CalSynTips(), c.calTips);
        EXPECT_EQ(UpdateVersionTips(), c.updateTips);
    }
    FreeSkin();
}

TEST(DlgMessageBoxCal, WithoutTheCalendarDatabaseTheBoxStillCloses)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // Makes sure no earlier test left its database installed, or this one would pass without
    // testing the missing one.
    ASSERT_EQ(EngineDatabases().pCalDB, nullptr);
    ModalAnswer answer("OKBtn");
    EXPECT_EQ(MsgBoxCal::DoMessageBoxCal("内容", "提示", 0x0021), 1);
    EXPECT_TRUE(answer.Answered());
    FreeSkin();
    // With no skin the call must return -1 before it opens anything: no ModalAnswer waits here, so
    // a box that did open would have nobody to close it.
    theApp.m_pDUIRes = nullptr;
    EXPECT_EQ(MsgBoxCal::DoMessageBoxCal("内容", "提示", 0x0021), -1) << "no skin";
}

TEST(DlgMessageBoxCal, LayoutOfTextPictureAndButtons)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // Four copies make the text too tall for its space, which forces the minimum top: 58 for flags
    // 0x0401 and 48 for 0x0021.
    const QString longText =
        QString("开启日历同步，如果您的Outlook默认日历是Outlook.com帐号日历，该日历数据将同步至Brindle！")
            .repeated(4);
    const struct
    {
        unsigned flags;
        QString text;
        int textTop; // -1: not checked
        bool centred;
        // A single button stays at 154, and a pair goes to 62 and 246. A cancelLeft of -1 skips
        // the check.
        int okLeft, cancelLeft;
    } cases[] = {
        // too tall for the space above the buttons: the minimum top
        {0x0401, longText, 58, true, 154, -1},
        {0x0021, longText, 48, false, 154, -1},
        // two buttons move 92 pixels apart from the middle
        {0x0003, "内容", -1, false, 154 - 92, 154 + 92},
        {0x0581, "内容", -1, true, 154 - 92, 154 + 92},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags);
        // Filled in by the callback while the box is open, because the widgets cannot be asked
        // once the call has returned.
        QRect text, logo, ok, cancel;
        ModalAnswer answer("OKBtn", [&](QDialog& box) {
            text = box.findChild<QWidget*>("MsgBoxCalTipsStatic")->geometry();
            logo = box.findChild<QWidget*>("MsgBoxCalStateLogo")->geometry();
            ok = box.findChild<QWidget*>("OKBtn")->geometry();
            cancel = box.findChild<QWidget*>("CancelBtn")->geometry();
        });
        MsgBoxCal::DoMessageBoxCal(c.text, "提示", c.flags);
        ASSERT_TRUE(answer.Answered());
        if (c.textTop >= 0) {
            EXPECT_EQ(text.top(), c.textTop);
        }
        if (c.centred) {
            // The text is centred in a width of 388: text 300 wide would start at 44.
            EXPECT_EQ(text.left(), (388 - text.width()) / 2);
        } else if (!(c.flags & 0x0400)) {
            // Flag 0x0400 is excluded because the row of the first table that has it shows no
            // picture. Otherwise the text follows the picture with a gap of 8: a picture 32 wide
            // would put it at 34 + 32 + 8 = 74.
            EXPECT_EQ(logo.left(), 34);
            EXPECT_EQ(text.left(), logo.left() + logo.width() + 8);
        }
        EXPECT_EQ(ok.left(), c.okLeft);
        if (c.cancelLeft >= 0) {
            EXPECT_EQ(cancel.left(), c.cancelLeft);
        }
    }
    FreeSkin();
}
