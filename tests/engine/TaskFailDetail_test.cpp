// Failure reasons and their texts: the reason kept for each code, the text the GUI shows for a code and
// a task type, the init error of a stored row, and the first lookups made from two threads at once
// (the text tables are built once; under ThreadSanitizer a race in building them shows here).
#include "engine/TaskFailDetail.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

namespace {

// Exposes the number of texts.
class TextTable : public ErrorCodeDesMap
{
public:
    static int Rows() { return Size(); }
};

TEST(TaskFailDetail, TransferKeepsKnownReasonsOnly)
{
    const struct
    {
        int code;
        int reason;
    } cases[] = {
        {1, 1},
        {9, 9},
        {14, 14},
        {15, 15},
        {20, 20},
        {9102, 9102},
        {9134, 9134},
        {9403, 9403},
        {9405, 9405},
        {9424, 9424},
        {9438, 9438},
        {9457, 9457},
        {9465, 9465},
        {9470, 9470},
        {9513, 9513},
        // The server's "account suspended" keeps its own text instead of reading "folder exists".
        {9541, 9541},
        {0, -1},
        {-1, -1},
        {21, -1},
        {1000, -1},
        {1019, -1},
        {5000, -1},
        {200000400, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskFailDetail::Transfer(c.code), c.reason) << c.code;
}

TEST(TaskFailDetail, TextForCodeAndTaskType)
{
    const struct
    {
        int code;
        int type;
        const char* text;
    } cases[] = {
        {9424, UPLOAD, "Brindle网盘空间已满"},
        {1000, UPLOAD, "上传失败"}, // not a reason: the type's init error speaks
        {5000, DOWNLOAD_VERSION, "下载历史版本失败"},
        {5000, TASK_TYPE_END, "未知错误"}, // no init error for the type
        {0, DOWNLOAD, "下载失败"},
        {9541, UPLOAD, "您的号码已停机，暂时无法使用Brindle业务"},
        {1, SER_DCREATE, "目录已存在"},
        {14, INCUPLOAD, "文件被移动了，无法增量上传"},
        {1017, FDEL, "文件删除失败"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorCodeDesMap::GetErrorCodeDesEx(c.code, c.type), c.text) << c.code << "/" << c.type;
}

TEST(TaskFailDetail, TextOfACodeAndTheTableSize)
{
    EXPECT_EQ(ErrorCodeDesMap::GetErrorCodeDes(-1), "未知错误");
    EXPECT_EQ(ErrorCodeDesMap::GetErrorCodeDes(1018), "(云端)新建目录失败");
    EXPECT_EQ(ErrorCodeDesMap::GetErrorCodeDes(5000), "");
    EXPECT_EQ(TextTable::Rows(), 53) << "a lookup of an unknown code adds no row";
    ASSERT_NE(ErrorCodeDesMap::s_mapTaskTypeInitError, nullptr);
    EXPECT_EQ(ErrorCodeDesMap::s_mapTaskTypeInitError->size(), 20u);
    for (int type = UPLOAD; type <= DOWNLOAD_VERSION; ++type) {
        const int initError = ErrorCodeDesMap::s_mapTaskTypeInitError->at(type);
        EXPECT_EQ(initError, 1000 + type - 1);
        EXPECT_FALSE(ErrorCodeDesMap::GetErrorCodeDes(initError).empty()) << type;
    }
}

// What a task records for a request's result or a file operation's errno, and which of those pass by
// themselves (tried again after a pause, never ending the task).
TEST(TaskFailDetail, ReasonsOfResultsAndErrnosAndWhichOfThemPass)
{
    const struct
    {
        int code;
        int reason;
    } results[] = {
        {9405, 9405}, {9134, 9134}, {3, 3},
        // No answer of the service: the transport's codes, the internet API's, a server error's status.
        {-1, TFR_NETWORK}, {-10, TFR_NETWORK}, {-17, TFR_NETWORK}, {-50, TFR_NETWORK}, {12029, TFR_NETWORK},
        {500, TFR_NETWORK},
        {503, TFR_NETWORK}, {429, TFR_NETWORK},
        // Another code of the server is kept, so that the failure names it.
        {9999, 9999}, {404, 404}, {0, TFR_UNKNOWN},
    };
    for (const auto& c : results)
        EXPECT_EQ(TaskFailDetail::ReasonOf(c.code), c.reason) << c.code;

    const struct
    {
        int error;
        int reason;
    } errnos[] = {{ENOSPC, TFR_DISK_FULL},         {EDQUOT, TFR_DISK_FULL},      {EACCES, TFR_NO_PERMISSION},
                  {EPERM, TFR_NO_PERMISSION},      {EROFS, TFR_NO_PERMISSION},   {ENAMETOOLONG, TFR_NAME_TOO_LONG},
                  {ETXTBSY, TFR_FILE_IN_USE},      {EBUSY, TFR_FILE_IN_USE},     {EIO, TFR_SYNC_EXCEPTION}};
    for (const auto& c : errnos)
        EXPECT_EQ(TaskFailDetail::ReasonOfErrno(c.error), c.reason) << c.error;

    for (const int reason : {TFR_NETWORK, TFR_DISK_FULL, TFR_NO_PERMISSION, TFR_FILE_IN_USE})
        EXPECT_TRUE(TaskFailDetail::Passes(reason)) << reason;
    for (const int reason : {0, -1, 1000, 3, 9405, 9134, 9999, int(TFR_NAME_TOO_LONG), int(TFR_NAME_NOT_ALLOWED)})
        EXPECT_FALSE(TaskFailDetail::Passes(reason)) << reason;

    EXPECT_EQ(ErrorCodeDesMap::FailureText(9999, UPLOAD), "服务器拒绝了请求（错误码 9999）");
    EXPECT_EQ(ErrorCodeDesMap::FailureText(1000, UPLOAD), "上传失败");
    EXPECT_EQ(ErrorCodeDesMap::FailureText(-1, DOWNLOAD), "下载失败");
    EXPECT_EQ(ErrorCodeDesMap::FailureText(TFR_NETWORK, DOWNLOAD), "网络连接失败或服务暂不可用");
}

TEST(TaskFailDetail, InitErrorByType)
{
    const struct
    {
        int type;
        int reason;
    } cases[] = {{UPLOAD, 1000}, {SER_DCREATE, 1018}, {DOWNLOAD_VERSION, 1019}, {22, 7}, {0, 7}, {21, 7}};
    for (const auto& c : cases) {
        tagTaskTableRow row;
        row.TYPE = c.type;
        row.SYS_FAIL_REASON = 7;
        TaskFailDetail::AssignInitError(row);
        EXPECT_EQ(row.SYS_FAIL_REASON, c.reason) << c.type;
    }
}

TEST(TaskFailDetail, ReasonSetResetAndCopied)
{
    TaskFailDetail detail;
    EXPECT_FALSE(detail.HasError());
    detail.SetTaskFailReason(TFR_SERVER_SPACE_FULL);
    detail.SetTaskFailReason(TFR_SERVER_SPACE_FULL);
    EXPECT_EQ(detail.GetTaskFailReason(), TFR_SERVER_SPACE_FULL);
    EXPECT_TRUE(detail.HasError());
    EXPECT_EQ(detail.GetTaskFailDes(), "");

    const TaskFailDetail copy(detail);
    TaskFailDetail assigned;
    assigned = detail;
    detail.ReSet();
    EXPECT_FALSE(detail.HasError());
    EXPECT_EQ(copy.GetTaskFailReason(), TFR_SERVER_SPACE_FULL);
    EXPECT_EQ(assigned.GetTaskFailReason(), TFR_SERVER_SPACE_FULL);
}

// The GUI's thread and a pool worker ask for their first texts at the same moment.
TEST(TaskFailDetail, FirstLookupsFromTwoThreads)
{
    std::vector<std::string> seen[2];
    auto lookups = [](std::vector<std::string>& out) {
        for (int code : {9424, 1000, 5000, 3, 9541})
            out.push_back(ErrorCodeDesMap::GetErrorCodeDesEx(code, UPLOAD));
        out.push_back(ErrorCodeDesMap::GetErrorCodeDes(12));
    };
    std::thread gui(lookups, std::ref(seen[0]));
    std::thread worker(lookups, std::ref(seen[1]));
    gui.join();
    worker.join();
    const std::vector<std::string> expected = {"Brindle网盘空间已满",
                                               "上传失败",
                                               "上传失败",
                                               "文件同步异常",
                                               "您的号码已停机，暂时无法使用Brindle业务",
                                               "文件已被删除，无法增量上传"};
    EXPECT_EQ(seen[0], expected);
    EXPECT_EQ(seen[1], expected);
}

} // namespace
