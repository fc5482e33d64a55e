// The bind-number prompt: the account page's address with and without pass id and artifact and its
// check value, no skin, the buttons that close it, and the prompt as a person sees it
// (app_bindnum_screenshot keeps the picture).
#include "skin/DUIHelper.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/BindNumDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <string>

using apptest::OpenTestSkin;
using apptest::PlacedIn;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// Tests the address as plain text first and then the dialog through its child widgets, found by
// object name. The expected addresses use theApp.rdcmMd5 for their check value, which is sound
// only because the first test compares that function with Qt's MD5. The dialog tests depend on
// order: QtApp, then the skin, then Create, and FreeSkin only after each prompt has been
// destroyed. Md5Hex returns hex text because the second hash runs over those 32 characters, not
// over the 16 raw bytes.
std::string Md5Hex(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

} // namespace

TEST(CBindNumDlg, CheckValueIsTheMd5OfTheHexMd5AndTheKey)
{
    // No PassIDKey beside the test program: the key is empty.
    EXPECT_EQ(theApp.rdcmMd5(""), Md5Hex(Md5Hex("")));
    EXPECT_EQ(theApp.rdcmMd5("05abc"), Md5Hex(Md5Hex("05abc")));
    EXPECT_EQ(theApp.rdcmMd5("x").size(), 32u);
}

TEST(CBindNumDlg, AddressCarriesPassIdAndArtifactOnlyWhenThereAreSome)
{
    // The check value comes last and covers source code, back address, pass id and artifact joined
    // without names or separators: P1 and A1 add "P1A1" to the hashed text. The header and the
    // other parameters are not part of it.
    const std::string back = CBindNumDlg::kBackUrl;
    const std::string fixed = "?optype=6&sourceid=5&backurl=" + back;
    const std::string source = CBindNumDlg::kSourceCode;
    ASSERT_EQ(source.size(), 2u);
    const struct
    {
        std::string header, passId, artifact;
        std::string expected;
    } cases[] = {
        {"", "", "", fixed + "&check=" + theApp.rdcmMd5(source + back)},
        {"https://umc.example/page", "", "",
         "https://umc.example/page" + fixed + "&check=" + theApp.rdcmMd5(source + back)},
        {"h", "P1", "A1",
         "h" + fixed + "&passid=P1&artifact=A1&check=" + theApp.rdcmMd5(source + back + "P1A1")},
        {"h", "P1", "", "h" + fixed + "&passid=P1&check=" + theApp.rdcmMd5(source + back + "P1")},
        {"h", "", "A1", "h" + fixed + "&artifact=A1&check=" + theApp.rdcmMd5(source + back + "A1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passId + "/" + c.artifact);
        const std::string url = CBindNumDlg::BindNumUrl(c.header, c.passId, c.artifact);
        EXPECT_EQ(url, c.expected);
        // An empty value drops the whole parameter; an empty "&passid=" would already fail here.
        EXPECT_EQ(url.find("&passid=") != std::string::npos, !c.passId.empty());
        EXPECT_EQ(url.find("&artifact=") != std::string::npos, !c.artifact.empty());
    }
    // Signed out: the engine's reply holds neither.
    const std::string now = CBindNumDlg::BindNumUrl();
    EXPECT_EQ(now.find("&passid="), std::string::npos);
    EXPECT_EQ(now.find("&artifact="), std::string::npos);
}

TEST(CBindNumDlg, CloseAndCancelEndIt)
{
    QtApp();
    // Without skin resources Create has to report failure, so the pointer is cleared before the
    // skin is opened.
    theApp.m_pDUIRes = nullptr;
    {
        CBindNumDlg prompt;
        EXPECT_FALSE(prompt.Create());
    }
    ASSERT_TRUE(OpenTestSkin());
    // Each button gets a new prompt, since the first click has already closed the one before.
    for (const char* button : {"CloseBtn", "CancelBtn"}) {
        SCOPED_TRACE(button);
        CBindNumDlg prompt;
        ASSERT_TRUE(prompt.Create());
        EXPECT_EQ(prompt.windowTitle(), "Brindle提示");
        prompt.show();
        prompt.findChild<QAbstractButton*>(button)->click();
        // Events are processed while waiting, so a close that finishes through the event loop is
        // seen as well.
        EXPECT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return !prompt.isVisible();
        }));
        // Rejected is also the result a QDialog starts with, so this says something only together
        // with the wait above.
        EXPECT_EQ(prompt.result(), QDialog::Rejected);
    }
    FreeSkin();
}

TEST(CBindNumDlg, ShowsThePromptAndItsButtons)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        CBindNumDlg prompt;
        ASSERT_TRUE(prompt.Create());
        prompt.move(CenterRectInWorkArea(prompt.width(), prompt.height()).topLeft());
        prompt.show();
        ASSERT_TRUE(apptest::WaitShown(prompt));
        // A blank window would show hardly more than one colour; the picture is taken only after
        // WaitShown.
        EXPECT_GT(apptest::Colours(apptest::ShotOf(prompt)), 4u) << "the prompt is blank";

        // Caption and close on top, the prompt below, bind then cancel side by side at the bottom.
        const QRect window(QPoint(0, 0), prompt.size());
        for (const char* name : {"CaptionStatic", "CloseBtn", "TipStatic", "BindNumBtn", "CancelBtn"}) {
            EXPECT_TRUE(window.contains(PlacedIn(prompt, name))) << name;
            EXPECT_TRUE(prompt.findChild<QWidget*>(name)->isVisible()) << name;
        }
        // Only the left edges are compared, so the caption may reach under the close button.
        EXPECT_GT(PlacedIn(prompt, "CloseBtn").left(), PlacedIn(prompt, "CaptionStatic").left());
        // QRect::bottom() is the last row inside the rectangle, so a strictly greater top means
        // that the two do not overlap. The same holds for right() below.
        EXPECT_GT(PlacedIn(prompt, "TipStatic").top(), PlacedIn(prompt, "CaptionStatic").bottom());
        EXPECT_GT(PlacedIn(prompt, "BindNumBtn").top(), PlacedIn(prompt, "TipStatic").bottom());
        EXPECT_EQ(PlacedIn(prompt, "BindNumBtn").top(), PlacedIn(prompt, "CancelBtn").top());
        EXPECT_LT(PlacedIn(prompt, "BindNumBtn").right(), PlacedIn(prompt, "CancelBtn").left());
    }
    FreeSkin();
}
