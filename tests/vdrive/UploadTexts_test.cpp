// What the drive's upload windows and job compute without a window: the progress texts (count and
// size, remaining time, speed), the result window's summary and details, the item count of a dropped
// tree, which announcements carry the ignore-event mark, and the four upload slots under contention.
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDUploadFileTask.h"

#include "Public/inc/Untils/ErrorCodeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(UploadTexts, CountAndSizeSummaryPicksTheUnitAndTheBracketsByTheSize)
{
    const struct
    {
        int64_t size;
        const char* summary;
        const char* suffix;
    } cases[] = {
        {1536, "正在上传3个项目(共1.50KB)", "（1.50KB）"},
        {1024, "正在上传3个项目（共1024B）", "（1024B）"},
        {0, "正在上传3个项目（共0B）", "（0B）"},
        {3 * 1048576LL / 2, "正在上传3个项目(共1.50MB)", "（1.50MB）"},
        {1048576001LL, "正在上传3个项目(共0.98GB)", "（0.98GB）"},
        // Sizes past 2 GB and 4 GB keep their 64 bits.
        {5LL * 1073741824, "正在上传3个项目(共5.00GB)", "（5.00GB）"},
    };
    for (const auto& c : cases) {
        QString suffix;
        EXPECT_EQ(CCTaskProgressDlg::TotalCntSizeText(QStringLiteral("上传"), 3, c.size, &suffix).toStdString(),
                  c.summary)
            << c.size;
        EXPECT_EQ(suffix.toStdString(), c.suffix) << c.size;
    }
}

TEST(UploadTexts, RemainingTimeAndSpeed)
{
    EXPECT_EQ(CCTaskProgressDlg::LeftTimeText(3725).toStdString(), "剩余时间: 1小时2分5秒");
    EXPECT_EQ(CCTaskProgressDlg::LeftTimeText(59).toStdString(), "剩余时间: 0分59秒");
    EXPECT_EQ(CCTaskProgressDlg::LeftTimeText(26 * 3600).toStdString(), "剩余时间: 26小时0分0秒");
    const struct
    {
        int64_t speed;
        const char* text;
    } speeds[] = {{1023, "速度: 1023B/S"},
                  {1024, "速度: 1.00KB/S"},
                  {1048576, "速度: 1.00MB/S"},
                  {1048575, "速度: 1024.00KB/S"},
                  {0, "速度: 0B/S"}};
    for (const auto& s : speeds)
        EXPECT_EQ(CCTaskProgressDlg::SpeedText(s.speed).toStdString(), s.text) << s.speed;
}

UploadResultItem Failed(const std::string& path, int isFolder, int code)
{
    return {path, path.substr(path.rfind('/') + 1), "20261217090000", "", isFolder, 0, code};
}

TEST(UploadTexts, ResultSummaryAndDetails)
{
    InitErrorCodeText();
    std::string summary;
    std::string details;
    // Three refused empty files, everything else uploaded.
    const std::vector<UploadResultItem> fine = {{"/d/a.txt", "a.txt", "20261217090000", "c1", 0, 0, 0}};
    ASSERT_TRUE(BuildUploadRetTexts(fine, 3, {"/d/e1", "/d/e2", "/d/e3"}, 0, {}, summary, details));
    EXPECT_EQ(summary, "上传完成, 不能上传空文件，有3个空文件没有上传。\r\n\r\n共有3个文件(文件夹)上传失败！");
    EXPECT_EQ(details, "上传失败详情:\r\n空文件: /d/e1\r\n空文件: /d/e2\r\n空文件: /d/e3\r\n");

    // A file failed after its retries (no reason) and a folder the server refused as too deep.
    const std::string deep = GetErrorCodeText(204009403);
    ASSERT_TRUE(BuildUploadRetTexts({Failed("/d/big.bin", 0, 1), Failed("/d/deep", 1, 204009403)}, 0, {}, 1,
                                    {"/d/same"}, summary, details));
    EXPECT_EQ(summary, "上传完成, 不能上传同名文件夹，有1个同名文件夹没有上传。\r\n\r\n共有3个文件(文件夹)上传失败！" +
                           deep + "！");
    EXPECT_EQ(details, "上传失败详情:\r\n同名文件夹:/d/same\r\n文件: /d/big.bin\r\n文件夹: /d/deep （原因：" + deep +
                           ")\r\n");

    // A plain server code lists its reason but adds none to the summary.
    ASSERT_TRUE(BuildUploadRetTexts({Failed("/d/x", 0, 204009470)}, 0, {}, 0, {}, summary, details));
    EXPECT_EQ(summary, "上传完成, 共有1个文件(文件夹)上传失败！");

    // A file of 4 GiB or more, refused before its announcement.
    ASSERT_TRUE(BuildUploadRetTexts({Failed("/d/huge.iso", 0, kUploadOverSizeCode)}, 0, {}, 0, {}, summary, details));
    EXPECT_EQ(details, "上传失败详情:\r\n文件: /d/huge.iso （原因：超过4G文件)\r\n");

    EXPECT_FALSE(BuildUploadRetTexts(fine, 0, {}, 0, {}, summary, details)) << "nothing to report";
}

TEST(UploadJob, ItemCountAndTheIgnoreEventMark)
{
    FileTreeNode root{"target", "", {"/d/a", "/d/b"}, {{"", "/d/f", {"/d/f/1", "/d/f/2", "/d/f/3"}, {}}}};
    EXPECT_EQ(CVDUploadFileTask::StatisticsTask(root), 6);
    EXPECT_EQ(CVDUploadFileTask::StatisticsTask(FileTreeNode{}), 0);
    // Only a lone file of the drop itself goes without the mark.
    EXPECT_FALSE(CVDUploadFileTask::JudgeNeglectFile(1, true));
    EXPECT_TRUE(CVDUploadFileTask::JudgeNeglectFile(1, false));
    EXPECT_TRUE(CVDUploadFileTask::JudgeNeglectFile(2, true));
    EXPECT_FALSE(CVDUploadFileTask::IsNeedPushNewEventF(1, 1, 0));
    EXPECT_TRUE(CVDUploadFileTask::IsNeedPushNewEventF(1, 2, 0));
    EXPECT_TRUE(CVDUploadFileTask::IsNeedPushNewEventF(1, 1, 1));
    EXPECT_FALSE(CVDUploadFileTask::IsNeedPushNewEventF(2, 2, 0));
    EXPECT_EQ(CVDUploadFileTask::PrefixCatalogIds(u"U42", u"/00019700101000000001/short"),
              u"/U4200019700101000000001/short");
}

TEST(UploadJob, NeverMoreThanFourSlotsAreTakenAtOnce)
{
    std::atomic<int> counter{0};
    std::atomic<int> most{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (!TakeTransferSlot(counter))
                    continue;
                ++taken;
                const int now = counter.load();
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                GiveBackTransferSlot(counter);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(most.load(), kMaxTransferJobs);
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(counter.load(), 0);
    GiveBackTransferSlot(counter);
    EXPECT_EQ(counter.load(), 0) << "never below 0";
}

} // namespace
