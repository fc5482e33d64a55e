// The skin library on its own, as a deliverable other than the program links it (this test program
// links the library and Qt, not the program nor the engine): a skin package loaded from the folder the
// program ships, and the message box, the calendar box and the loading window drawn from that package
// given to them, while the process has no skin of its own; without either they cannot be made.
#include "support/ModalAnswer.h"
#include "support/QtApp.h"

#include "skin/DUIHelper.h"
#include "skin/DUIIconText.h"
#include "skin/DlgMessageBoxCal.h"
#include "skin/LoadingGrayDlg.h"
#include "skin/PictureEx.h"
#include "skin/SkinObjRes.h"
#include "skin/UIMessageBox.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using apptest::ModalAnswer;
using apptest::QtApp;

namespace {

// The program's package where the source tree keeps it.
std::unique_ptr<ISkinObjResBase> LoadProgramSkin()
{
    const std::string app = std::string(TANSY_SOURCE_DIR) + "/app/Skin/";
    return LoadSkin(app + "Nimbra.dui", app + "Default.skn");
}

} // namespace

TEST(SkinLibrary, AMessageBoxDrawsFromThePackageItIsGiven)
{
    QtApp();
    ASSERT_EQ(CurrentSkin(), nullptr) << "the process opened no skin";
    const std::unique_ptr<ISkinObjResBase> skin = LoadProgramSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(LoadSkin("no/such/package.dui", "no/such/sheet.skn"), nullptr);

    QString text, caption, okText;
    bool cancelShown = true;
    bool warnIconShown = false;
    ModalAnswer answer("OKBtn", [&](QDialog& box) {
        const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
        ASSERT_NE(content, nullptr) << "the form UIMessageBoxDUI was built";
        text = content->TextLabel()->text();
        const QPixmap* warn = DUIGetSkinImage(skin.get(), "MessageBoxCal.tip_warn");
        warnIconShown = warn && content->IconLabel()->pixmap().toImage() == warn->toImage();
        caption = box.findChild<QLabel*>("CaptionStatic")->text();
        okText = box.findChild<QAbstractButton*>("OKBtn")->text();
        cancelShown = box.findChild<QAbstractButton*>("CancelBtn")->isVisibleTo(&box);
    });
    EXPECT_EQ(ShowUIMessageBox("磁盘空间不足", "提示", UIMB_ONEBUTTON, UIMB_ICONWARN, QString(), nullptr,
                               nullptr, skin.get()),
              1);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(text, "磁盘空间不足");
    EXPECT_EQ(caption, "提示");
    EXPECT_FALSE(okText.isEmpty());
    EXPECT_FALSE(cancelShown) << "one button";
    EXPECT_TRUE(warnIconShown) << "the warning picture of the given package";
}

TEST(SkinLibrary, TheCalendarBoxAndTheLoadingWindowDrawFromThePackageTheyAreGiven)
{
    QtApp();
    const std::unique_ptr<ISkinObjResBase> skin = LoadProgramSkin();
    ASSERT_NE(skin, nullptr);
    {
        // No check box: nothing is stored, so the answer is all this box does.
        ModalAnswer answer("CancelBtn");
        EXPECT_EQ(MsgBoxCal::DoMessageBoxCal("内容", "提示", MsgBoxCal::MBC_NO | MsgBoxCal::MBC_NOCHECK, skin.get()),
                  7);
        EXPECT_TRUE(answer.Answered());
    }
    CLoadingGrayDlg overlay(nullptr, skin.get());
    ASSERT_TRUE(overlay.Create());
    overlay.SetLoadingText("正在加载联系人...");
    EXPECT_EQ(overlay.findChild<QLabel*>("LoadingStatic")->text(), "正在加载联系人...");
    EXPECT_NE(overlay.findChild<CPictureEx*>("LoadingAnimate"), nullptr) << "the form's animation control";
}

TEST(SkinLibrary, WithoutAGivenPackageTheProcessSkinIsDrawnFromOrNothingShows)
{
    QtApp();
    ASSERT_EQ(CurrentSkin(), nullptr);
    {
        ModalAnswer answer("OKBtn");
        EXPECT_EQ(ShowUIMessageBox("内容", "标题", UIMB_ONEBUTTON, 0), -1);
        EXPECT_EQ(MsgBoxCal::DoMessageBoxCal("内容", "提示", MsgBoxCal::MBC_OK | MsgBoxCal::MBC_NOCHECK), -1);
        EXPECT_FALSE(CLoadingGrayDlg().Create());
        EXPECT_FALSE(answer.Answered());
    }
    const std::string app = std::string(TANSY_SOURCE_DIR) + "/app/Skin/";
    ASSERT_NE(OpenSkinW(app + "Nimbra.dui", app + "Default.skn"), nullptr);
    EXPECT_NE(CurrentSkin(), nullptr);
    {
        ModalAnswer answer("OKBtn");
        EXPECT_EQ(ShowUIMessageBox("内容", "标题", UIMB_ONEBUTTON, 0), 1);
        EXPECT_TRUE(answer.Answered());
    }
    FreeSkin();
    EXPECT_EQ(CurrentSkin(), nullptr);
}
