// CUploadLogTask: one report to the feedback server, run on a worker thread of its own. The worker
// writes the machine report, packs the logs, crash dumps and the account's folder into one archive
// under "<Documents>/bugReport", announces it to the report server, uploads it in one ranged transfer
// and then sends the feedback record that names the uploaded file; without logs only the record is
// sent. The GUI hears of it through the task's notify call, run on the GUI thread: WM_UPLOADLOG_START
// with the transfer record once the upload runs, then WM_UPLOADLOG_SUCCESS or WM_UPLOADLOG_FAIL.
//
//   auto task = std::make_shared<CUploadLogTask>("用户反馈问题", text, true, false);
//   task->notify = [](unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer) { ... };
//   StartUploadLogThread(task);
//
// The worker waits for the transfer's own end event, at most UploadWaitLimit(); a transfer that never
// ends is stopped and the report fails, so a later report can start. The task and its transfer record
// are shared: whoever holds them last frees them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct tagTaskInfo;

enum : unsigned
{
    WM_UPLOADLOG_START = 1088,
    WM_UPLOADLOG_SUCCESS = 1089,
    WM_UPLOADLOG_FAIL = 1090,
};

class CUploadLogTask
{
public:
    using Notify = std::function<void(unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer)>;

    CUploadLogTask(std::string title, std::string content, bool withLogs, bool automatic);

    // The archive's path: the placeholder name the shell gives until the logs are packed. Any thread.
    std::string ArchivePath() const;
    void SetArchivePath(const std::string& path);

    const std::string m_strTitle;
    const std::string m_strContent;
    const bool m_bWithLogs;
    const bool m_bAutomatic;
    // Run on the GUI thread for each message; set before the worker starts.
    Notify notify;

private:
    mutable std::mutex m_lock;
    std::string m_strArchivePath;
};

// Starts the worker, detached; false (and WM_UPLOADLOG_FAIL) when no thread could be started.
bool StartUploadLogThread(const std::shared_ptr<CUploadLogTask>& task);
// The worker's body: 0 when the report reached the server, -1 otherwise. Posts its messages.
int UploadLogThreadProc(const std::shared_ptr<CUploadLogTask>& task);
// Packs the report's folders into "<Documents>/bugReport/<account><yyyyMMddhhmmss>pc.zip" and sets the
// task's archive path; false when a folder cannot be made or the archive cannot be written.
bool PackUploadLogs(CUploadLogTask& task);
// The machine report "LocalSystemInfo.log" in the log folder, from the machine-report library when it
// is installed; logged and left out when it is not.
void WriteLocalSystemInfo();
// The system's name and version for the feedback record: "Linux <major>.<minor>", or "Unknow".
std::string GetOSVersionText();
// Resets the "UpLoadLog" request (machine) and the "Crash" mark (user) to "0" where they may be written.
void ClearUploadLogFlags();

// How long the worker waits for the transfer to end (30 minutes unless set; tests shorten it) and how
// many workers still run.
std::chrono::milliseconds UploadWaitLimit();
void SetUploadWaitLimit(std::chrono::milliseconds limit);
int RunningUploadLogThreads();
