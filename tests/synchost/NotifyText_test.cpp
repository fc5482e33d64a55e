// The host's line of a failed task names why: the reason's text, a server's code that has no text of
// its own, and whether the task is tried again.
#include "Public/inc/Database/TaskTableRow.h"
#include "engine/TaskFailDetail.h"
#include "engine/tansyi.h"
#include "synchost/NotifyText.h"

#include <gtest/gtest.h>

namespace {

TEST(NotifyText, AFailedTasksLineCarriesItsReason)
{
    CNotifyPrinter printer(false);
    struct Case
    {
        int type;
        int state;
        int reason; // SYS_FAIL_REASON
        const char* line;
    };
    const Case cases[] = {
        {UPLOAD, TASK_EXCEPTION, TFR_NETWORK, "failed: upload a.txt (15: 网络连接失败或服务暂不可用; tried again later)"},
        {DOWNLOAD, TASK_EXCEPTION, TFR_DISK_FULL, "failed: download a.txt (16: 本地磁盘空间不足; tried again later)"},
        {UPLOAD, TASK_EXCEPTION, TFR_NO_PERMISSION, "failed: upload a.txt (17: 没有读写该文件的权限; tried again later)"},
        {DOWNLOAD, TASK_FAILED, TFR_NAME_TOO_LONG, "failed: download a.txt (18: 文件名过长)"},
        {UPLOAD, TASK_EXCEPTION, TFR_FILE_IN_USE, "failed: upload a.txt (19: 文件正被其他程序占用; tried again later)"},
        {UPLOAD, TASK_FAILED, TFR_NAME_NOT_ALLOWED, "failed: upload a.txt (20: 名称含有不允许的字符)"},
        {SER_FRENAMED, TASK_FAILED, 9405, "failed: rename cloud file a.txt (9405: 子目录名称已经存在)"},
        // A server's code of no text of its own is named.
        {SER_DCREATE, TASK_FAILED, 9999, "failed: create cloud folder a.txt (9999: 服务器拒绝了请求（错误码 9999）)"},
        // A row that never got a reason shows its kind's text.
        {UPLOAD, TASK_FAILED, 1000, "failed: upload a.txt (1000: 上传失败)"},
    };
    for (const Case& c : cases) {
        tagTaskTableRow row;
        row.TYPE = c.type;
        row.STATE = c.state;
        row.REL_DIR = "/folder-id/a.txt";
        row.SYS_FAIL_REASON = c.reason;
        int extra = TaskFailDetail::Transfer(c.reason);
        EXPECT_EQ(printer.Text(TANSYI_NOTIFY_TASK_FAIL, &row, &extra), c.line) << c.reason;
    }
}

} // namespace
