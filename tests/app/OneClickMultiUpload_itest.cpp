// The multi-file upload window against the local cloud: a selection of files and a folder tree (nested
// folders, dot-names, an empty file, a symbolic link that loops back up, a suffix the upload filter
// lists) becomes the same tree in the cloud folder less what is left out, and the result window lists
// the refused items with their reasons; a transfer cut halfway resumes; Cancel mid-transfer ends the
// thread and deletes the server's upload task. With TANSY_SCREENSHOT set (app_multiupload_screenshot runs
// it so under Xvfb) the window is kept as a picture while its transfer stalls.
#include "support/UploadCloud.h"
#include "support/WindowShot.h"

#include "app/MultiUploadRetDlg.h"
#include "app/OneClickMultiUploadDlg.h"
#include "app/Tansy.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include <filesystem>
#include <fstream>

using apptest::SettleUntil;

namespace {

// Drives the multi-file upload window through uploads to a local cloud and compares what its user
// sees with what the cloud holds. A fixture helper writes the suffix filter, sets up and shows the
// window and hands back a QPointer. A test then runs events until that pointer turns null, which
// marks the end of the upload, and looks at the cloud's files, its pending tasks and the result
// window. Faults are planted in the cloud before the window opens, so that the transfer meets
// them.
constexpr size_t kMiB = 1 << 20;

class OneClickMultiUploadTest : public apptest::UploadCloudTest
{
protected:
    // The result window outlives the upload window, so it is deleted here; otherwise the next
    // test's ResultWindow() could find it. The loop walks a list returned by value, so deleting a
    // window does not change the list under it.
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<CMultiUploadRetDlg*>(window))
                delete window;
        UploadCloudTest::TearDown();
    }

    // The tests never delete the window: it goes away at the end of the upload, and the QPointer
    // then reads null. A plain pointer would dangle from that moment.
    QPointer<COneClickMultiUploadDlg> Upload(const std::vector<std::string>& paths)
    {
        const std::string filter = m_dir.File("sdkconfig.ini");
        // The temporary stream is closed at the end of this statement, so the whole filter is on
        // disk before the window is given its path.
        std::ofstream(filter) << "[SDK]\nUploadFilterSuffix=.tmp;.part\n";
        auto* window = new COneClickMultiUploadDlg();
        window->SetUploadInfo(m_folderId, paths, QStringLiteral("Up"));
        window->SetFilterFile(filter);
        window->SetProgressInterval(20);
        window->SetResumePause(10);
        EXPECT_TRUE(window->Create());
        window->show();
        return window;
    }
    // Gives null when no result window is visible, which the tests with nothing to report rely on.
    static CMultiUploadRetDlg* ResultWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* result = qobject_cast<CMultiUploadRetDlg*>(window); result && result->isVisible())
                return result;
        return nullptr;
    }
    // A missing window or label gives an empty string, so a comparison inside a wait is just false
    // and the wait goes on instead of dereferencing null.
    static QString Text(QWidget* window, const char* name)
    {
        auto* label = window ? window->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
};

// How a hidden file is treated depends on where it is found: .dotfile, selected by itself, is
// reported, while .hidden.txt inside docs is dropped silently. Empty files are reported in both
// places, and a suffix from the filter is dropped without a word.
TEST_F(OneClickMultiUploadTest, TheTreeGoesUpLessWhatIsLeftOutAndTheRefusalsAreListed)
{
    namespace fs = std::filesystem;
    const std::string docs = m_dir.File("docs");
    fs::create_directories(docs + "/sub");
    fs::create_directories(docs + "/.git");
    testsupport::WriteFile(docs + "/a.txt", "alpha");
    testsupport::WriteFile(docs + "/.hidden.txt", "not uploaded, not reported");
    testsupport::WriteFile(docs + "/.git/config", "below a dot-folder");
    testsupport::WriteFile(docs + "/empty.txt", "");
    testsupport::WriteFile(docs + "/skip.tmp", "the filter lists .tmp");
    testsupport::WriteFile(docs + "/sub/b.bin", testsupport::RandomBytes(300000, 2));
    // This link leads from docs/sub back to docs, so a walk that followed it would go round for
    // ever. The link to a file below is treated differently: it goes up as a file of its own.
    fs::create_directory_symlink("..", docs + "/sub/loop");
    fs::create_symlink("b.bin", docs + "/sub/b-link.bin");
    testsupport::WriteFile(m_dir.File("top.txt"), "top");
    testsupport::WriteFile(m_dir.File(".dotfile"), "selected, hidden");
    testsupport::WriteFile(m_dir.File("zero.txt"), "");

    QPointer<COneClickMultiUploadDlg> window =
        Upload({docs, m_dir.File("top.txt"), m_dir.File(".dotfile"), m_dir.File("zero.txt")});
    // docs, a.txt, sub, b.bin, b-link.bin, top.txt.
    EXPECT_EQ(window->ItemCount(), 6);
    // Folders count as items but add no bytes, and the file link counts with its target's size: 5
    // + 300000 + 300000 + 3 = 600008 bytes, and 600008 / 1024 gives 585.95.
    EXPECT_EQ(Text(window, "UPloadTotalInfoStatic"), QStringLiteral("正在上传6个项目（共585.95KB）"));
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));

    const std::set<std::string> expected = {"docs/",          "docs/a.txt",          "docs/sub/",
                                            "docs/sub/b.bin", "docs/sub/b-link.bin", "top.txt"};
    EXPECT_EQ(Tree(m_folderId), expected);
    CMultiUploadRetDlg* result = ResultWindow();
    ASSERT_NE(result, nullptr) << "refusals open the result window";
    EXPECT_EQ(result->windowTitle(), QStringLiteral("上传结果"));
    EXPECT_EQ(Text(result, "UploadRetStatic"), QStringLiteral("上传完成，共有3个文件（文件夹）上传失败！"));
    const QString details = Text(result, "InfoStatic");
    for (const std::string& line : {"文件：" + m_dir.File(".dotfile") + " （原因：隐藏文件）",
                                    "文件：" + m_dir.File("zero.txt") + " （原因：0KB文件）",
                                    "文件：" + docs + "/empty.txt （原因：0KB文件）"})
        EXPECT_TRUE(details.contains(QString::fromStdString(line)))
            << line << " in " << details.toStdString();
    EXPECT_FALSE(details.contains(QStringLiteral("skip.tmp")));
    EXPECT_FALSE(details.contains(QStringLiteral(".hidden.txt")));
    EXPECT_EQ(PendingTasks(), 0u);
}

TEST_F(OneClickMultiUploadTest, ATransferCutHalfwayResumesAndNoResultWindowShows)
{
    testsupport::WriteFile(m_dir.File("one.bin"), testsupport::RandomBytes(kMiB, 3));
    testsupport::WriteFile(m_dir.File("two.txt"), "second");
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/uploadFileServlet",
                               .action = "cut-request",
                               .bytes = static_cast<long long>(kMiB / 2)}));
    QPointer<COneClickMultiUploadDlg> window = Upload({m_dir.File("one.bin"), m_dir.File("two.txt")});
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    EXPECT_EQ(CloudFile("one.bin", m_folderId)["digest"].asString(),
              testsupport::Md5OfFile(m_dir.File("one.bin")));
    EXPECT_EQ(CloudFile("two.txt", m_folderId)["result"].asInt(), 0);
    // The bytes of both transfers are added up: 524288 before the cut and 524288 after it.
    // Starting again from zero would make the sum 1572864.
    EXPECT_EQ(BodyBytes("one.bin"), static_cast<int64_t>(kMiB));
    EXPECT_EQ(ResultWindow(), nullptr) << "nothing failed";
}

TEST_F(OneClickMultiUploadTest, CancelMidTransferDeletesTheServerTaskAndEndsTheThread)
{
    testsupport::WriteFile(m_dir.File("big.bin"), testsupport::RandomBytes(32 * kMiB, 4));
    testsupport::WriteFile(m_dir.File("after.txt"), "never sent");
    // The file is 32 times as long as the part let through, so the transfer stalls with most of it
    // unsent. The checks below use that pause to look at a window that is still at work.
    ASSERT_TRUE(m_cloud.Fault({.path = "/storage/uploadFileServlet",
                               .action = "cut-request",
                               .bytes = static_cast<long long>(kMiB),
                               .ms = 5000}));
    QPointer<COneClickMultiUploadDlg> window = Upload({m_dir.File("big.bin"), m_dir.File("after.txt")});
    // Both conditions are needed: the label tells that the window is on the big file, and the
    // pending task tells that the server holds something for Cancel to delete.
    ASSERT_TRUE(SettleUntil([&] {
        return window && Text(window, "UPloadSrcPathStatic").endsWith("big.bin") && PendingTasks() == 1;
    }));
    ASSERT_TRUE(
        SettleUntil([&] { return Text(window, "UploadSpeedStatic").startsWith(QStringLiteral("速度")); }));
    ASSERT_TRUE(apptest::WaitShown(*window));
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*window)), 4u) << "the window is blank";
    const QRect all(QPoint(0, 0), window->size());
    const char* const names[] = {
        "CaptionStatic",     "UPloadTotalInfoStatic", "UPloadSrcPathStatic", "UPloadDesPathStatic",
        "UploadProgressBar", "UploadSpeedStatic",     "RemaindTimeStatic",   "CancelBtn"};
    QRect at[8];
    for (int i = 0; i < 8; ++i) {
        at[i] = apptest::PlacedIn(*window, names[i]);
        EXPECT_TRUE(all.contains(at[i])) << names[i];
        EXPECT_TRUE(window->findChild<QWidget*>(names[i])->isVisible()) << names[i];
    }
    // The first five names form a column from the caption down to the progress bar; speed and time
    // left then share a row, with Cancel below it. The indices depend on the order of names[].
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(at[i].bottom(), at[i + 1].top()) << names[i] << " above " << names[i + 1];
    EXPECT_LT(at[4].bottom(), at[5].top());
    EXPECT_EQ(at[5].top(), at[6].top());
    EXPECT_LT(at[5].right(), at[6].left()) << "the speed stands left of the time left";
    EXPECT_LT(at[6].bottom(), at[7].top());
    EXPECT_FALSE(window->findChild<QWidget*>("LoadingAnimate")->isVisible());
    EXPECT_EQ(Text(window, "UPloadDesPathStatic"), QStringLiteral("到: Up"));
    window->findChild<QAbstractButton*>("CancelBtn")->click();
    ASSERT_TRUE(SettleUntil([&] { return window.isNull(); }));
    // The window being gone does not prove that its thread has ended, so the thread count gets a
    // wait of its own.
    EXPECT_TRUE(SettleUntil([] { return COneClickMultiUploadDlg::RunningThreads() == 0; }));
    EXPECT_EQ(PendingTasks(), 0u);
    EXPECT_NE(CloudFile("big.bin", m_folderId)["result"].asInt(), 0);
    EXPECT_NE(CloudFile("after.txt", m_folderId)["result"].asInt(), 0) << "nothing goes after Cancel";
    EXPECT_EQ(ResultWindow(), nullptr);
}

} // namespace
