// The multi-upload result window: the reason of each code (the upload's own texts, else the server's),
// the summary and the details of what failed (folders with their own wording), the details button that
// opens and closes the area, and, with TANSY_SCREENSHOT set (app_uploadresult_screenshot runs it so
// under Xvfb), the opened window as the display shows it.
#include "Public/inc/Untils/ErrorCodeText.h"
#include "skin/SkinObjRes.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/MultiUploadRetDlg.h"
#include "app/Tansy.h"
#include "platform/core/TextCodec.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

// A missing label reads as an empty string, so a comparison with an expected text fails instead of
// dereferencing null.
QString Text(QWidget& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

} // namespace

TEST(CMultiUploadRetDlg, ReasonsAreTheUploadsOwnElseTheServersText)
{
    // This comes before the table because its rows for 8 and 9541 call GetErrorCodeText while the
    // array is being built.
    InitErrorCodeText();
    const auto server = [](int code) {
        return QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(code)));
    };
    // The same code can read differently for a file and a folder: 1 gives 系统文件 with folder false
    // and 系统文件夹 with folder true.
    struct
    {
        int code;
        bool folder;
        QString reason;
    } const cases[] = {
        {-1, false, QStringLiteral("连接服务器异常")},
        {0, true, QString()},
        {1, false, QStringLiteral("系统文件")},
        {1, true, QStringLiteral("系统文件夹")},
        {2, false, QStringLiteral("隐藏文件")},
        {2, true, QStringLiteral("隐藏文件夹")},
        {3, true, QStringLiteral("0KB文件")},
        {4, false, QStringLiteral("超过4G文件")},
        {5, false, QStringLiteral("文件被占用")},
        {6, true, QStringLiteral("已存在同名文件夹")},
        {7, false, QStringLiteral("暂不支持这种格式")},
        {8, false, server(8)},
        {9541, false, server(9541)},
        {123456789, true, QStringLiteral("系统异常,请稍后重试")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMultiUploadRetDlg::ReasonText(c.code, c.folder), c.reason) << c.code << " " << c.folder;
        QString own;
        // GetMyErrStr returns true for -1 to 7 only. Code 0 counts as one of these although its
        // reason is empty; 8, 9541 and 123456789 return false, and ReasonText then gives the
        // server's text.
        EXPECT_EQ(CMultiUploadRetDlg::GetMyErrStr(c.code, c.folder, own), c.code >= -1 && c.code <= 7)
            << c.code;
    }
}

TEST(CMultiUploadRetDlg, ListsWhatFailedAndOpensTheDetailsOnDemand)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    InitErrorCodeText();
    // The first entry ends in code 0 and counts as a success, so the summary says 2. The second is
    // marked as a folder by the 1 and carries code 2, which gives 隐藏文件夹. The third shows that
    // kResumeFailed is worded with the text of code 8.
    const std::vector<UploadResult> results = {
        {"/home/u/ok.txt", "ok.txt", "20261214120000", "C1", 0, 0, 0},
        {"/home/u/.cache", "", "20261214120000", "", 1, 0, 2},
        {"/home/u/big.iso", "big.iso", "20261214120001", "", 0, 0, UploadResult::kResumeFailed},
    };
    // The window deletes itself when closed, so it is made on the heap. The QPointer turns null at
    // that moment, which the last wait of this test looks for.
    QPointer<CMultiUploadRetDlg> window = new CMultiUploadRetDlg();
    window->SetUploadRet(results);
    ASSERT_TRUE(window->Create());
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("上传结果"));
    EXPECT_EQ(Text(*window, "UploadRetStatic"), QStringLiteral("上传完成，共有2个文件（文件夹）上传失败！"));
    const QString reason8 = QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(8)));
    // Each failure is listed by its full path, not its name: the third entry prints
    // /home/u/big.iso although its name is big.iso. Lines are parted by CRLF, with none after the
    // last.
    EXPECT_EQ(Text(*window, "InfoStatic"),
              QStringLiteral("上传失败详情：\r\n文件夹：/home/u/.cache （原因：隐藏文件夹）\r\n"
                             "文件：/home/u/big.iso （原因：") +
                  reason8 + QStringLiteral("）"));
    // The area exists from the start and is merely hidden, so it can be looked up before the
    // button is clicked.
    QWidget* details = window->findChild<QWidget*>("DetailScrollForm");
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->isVisible());
    EXPECT_EQ(window->height(), CMultiUploadRetDlg::kCollapsedHeight);
    auto* detailBtn = window->findChild<QAbstractButton*>("DetailBtn");
    ASSERT_TRUE(detailBtn && detailBtn->isVisible());

    detailBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(window->IsExpanded());
    EXPECT_TRUE(details->isVisible());
    // A shown window takes its new size when the display confirms it.
    EXPECT_TRUE(apptest::WaitUntil([&] {
        // The new size arrives as an event, so each poll must process events before it reads the
        // height.
        QApplication::processEvents();
        return window->height() == CMultiUploadRetDlg::kExpandedHeight;
    })) << window->height();
    ASSERT_TRUE(apptest::WaitShown(*window));
    const QImage shot = apptest::ShotOf(*window);
    // A window that painted nothing would have hardly more than one colour.
    EXPECT_GT(apptest::Colours(shot), 4u) << "the window is blank";
    // The rectangles below are in the window's own coordinates, starting at 0,0. Containing the
    // area proves that the expanded height is large enough for it.
    const QRect all(QPoint(0, 0), window->size());
    const QRect summary = apptest::PlacedIn(*window, "UploadRetStatic");
    const QRect buttons = apptest::PlacedIn(*window, "OkBtn");
    const QRect area = apptest::PlacedIn(*window, "DetailScrollForm");
    EXPECT_TRUE(all.contains(area));
    EXPECT_LT(summary.bottom(), buttons.top());
    EXPECT_LT(buttons.bottom(), area.top()) << "the details open below the buttons";
    EXPECT_LT(apptest::PlacedIn(*window, "DetailBtn").right(), buttons.left());

    // The same button closes the area again, and the height must return to the collapsed value.
    detailBtn->click();
    QApplication::processEvents();
    EXPECT_FALSE(details->isVisible());
    EXPECT_TRUE(apptest::WaitUntil([&] {
        QApplication::processEvents();
        return window->height() == CMultiUploadRetDlg::kCollapsedHeight;
    })) << window->height();
    window->findChild<QAbstractButton*>("OkBtn")->click();
    QApplication::processEvents();
    EXPECT_TRUE(apptest::WaitUntil([&] {
        // Deferred deletions are sent by hand, because processEvents alone does not carry them out
        // when no event loop is running.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    })) << "OK closes and deletes the window";
    FreeSkin();
}

TEST(CMultiUploadRetDlg, OnlySuccessesShowNoDetails)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    CMultiUploadRetDlg window;
    // This window lives on the stack, so closing it must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.SetUploadRet({{"/home/u/ok.txt", "ok.txt", "20261214120000", "C1", 0, 0, 0}});
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(Text(window, "UploadRetStatic"), QStringLiteral("上传完成，共有0个文件（文件夹）上传失败！"));
    EXPECT_TRUE(Text(window, "InfoStatic").isEmpty());
    // The window is never shown here, so isVisible would be false for each of its controls.
    // isVisibleTo tells whether the button itself was hidden.
    EXPECT_FALSE(window.findChild<QWidget*>("DetailBtn")->isVisibleTo(&window));
    FreeSkin();
}
