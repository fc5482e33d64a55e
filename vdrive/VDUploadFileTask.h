// CVDUploadFileTask: an upload job of the drive. The drop target (or paste, or the upload command)
// hands it the tree of local items for a cloud folder; the job shows its progress window, takes one of
// the four upload slots (or waits in the window's queue), walks the tree on a worker thread of its own
// (folders made with SyncMkdir, files announced, sent and resumed from what the server holds), then
// reports: one timeline event for the uploaded top-level items, a notice about replaced files, the
// result window for what failed or was refused, and the completion callback.
//
// UploadFileTaskOne sends one file into one folder and blocks until its transfer has ended, without
// window, retries or job state (the edited-file path of the downloads).
//
// The job never calls into Qt from its worker: the window's members it uses are thread-safe and what
// it shows goes to the GUI thread by CGuiCalls; it waits on the window's step event, never pumps.
#pragma once

#include "vdrive/FileTreeNode.h"
#include "vdrive/UploadResultItem.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCTaskProgressDlg;
class QWidget;
struct PidlListNode;
struct tagTaskInfo;
struct tagUploadTarget;

// The file in transfer.
struct UploadFileState
{
    std::string account;
    std::string localPath;
    std::string taskId;
    std::string contentId;
    std::string url;
    std::string cloudPath;
    int32_t retryCount = 0;
};

class CVDUploadFileTask
{
public:
    using Callback = void (*)(int result, std::vector<UploadResultItem>* results, PidlListNode* target);

    // Local codes of the result list beside the server's: a file of 4 GB or more (never announced).
    static constexpr int kOverSizeCode = kUploadOverSizeCode;
    static constexpr int kMaxRetries = 15;
    // The root catalog id a path inside the received shares must hold.
    static constexpr char kRootCatalogId[] = "00019700101000000001";

    CVDUploadFileTask();
    ~CVDUploadFileTask();
    CVDUploadFileTask(const CVDUploadFileTask&) = delete;
    CVDUploadFileTask& operator=(const CVDUploadFileTask&) = delete;

    // GUI thread. The job belongs to this call: on failure it is deleted before the return, on success
    // it belongs to the worker. 0 running, -1 nothing started, -10 network down.
    int StartUploadServer(const FileTreeNode& tree, std::string account, const PidlListNode* target, int emptyCount,
                          const std::vector<std::string>& emptyFiles, int sameNameCount,
                          const std::vector<std::string>& sameNameDirs, const int* fileCount,
                          const int64_t* totalBytes, const std::string& targetDisplayPath, QWidget* owner,
                          Callback callback);

    static unsigned UploadThreadProc(void* job);
    static int StatisticsTask(const FileTreeNode& node);
    // The path with prefix put before every segment of exactly 20 characters (a catalog id).
    static std::u16string PrefixCatalogIds(const std::u16string& prefix, const std::u16string& path);

    // result: -1 unreadable file, else the announcement's result. status: 8 when the server held the
    // content, else the transfer's final status; untouched when nothing was sent.
    void UploadFileTaskOne(const std::string& parentId, const std::string& localPath, int* result,
                           unsigned* status);

    // The walk (worker thread).
    int UploadFileTask(FileTreeNode& node, std::vector<UploadResultItem>& results, int* netFailures, int* calls,
                       std::vector<UploadResultItem>& events);
    static bool JudgeNeglectFile(int call, bool singleFile) { return !(call == 1 && singleFile); }
    static bool IsNeedPushNewEventF(int call, size_t files, size_t folders)
    {
        return call == 1 && !(files == 1 && folders == 0);
    }
    bool IsValuePath(const std::string& path) const;
    std::string GetCatalogPath(const std::string& id) const;
    void SetCatalogPath(const std::string& id, const std::string& path);

    // Set by the caller before StartUploadServer.
    int m_nDropKind = 10;
    std::u16string m_strFirstFile;
    bool m_bInRevShare = false;

    // Upload jobs whose worker still runs (tests wait for 0).
    static int RunningJobs();
    // Pauses of the walk: between resumed attempts (1000 ms), after an instant upload and before the
    // report (500 ms). Tests shorten them.
    static void SetPauses(int resumeMs, int shortMs);

private:
    int Run();
    void ReportEvent(const std::vector<UploadResultItem>& events);
    void ReportOverridden(const std::vector<UploadResultItem>& results);
    std::string ParentPath(const std::string& catalogId) const;
    int SendFile(const std::string& path, const std::string& name, uint64_t size, const std::string& contentName,
                 const std::string& taskId, const std::string& url, bool& uploaded);
    std::shared_ptr<tagTaskInfo> StartTransfer(const tagUploadTarget& target, uint64_t start, int* result = nullptr);
    void CancelTransfer(const std::string& contentName);
    int DoResumeUpload(const std::string& name, uint64_t size);
    bool ResumeUploadFile(const std::string& rangeType, const std::string& name, uint64_t size);
    bool AlreadyUploadFileSucc(uint64_t size);
    int QueryTaskInfo(uint64_t& pgs, bool& listed);
    void Record(std::vector<UploadResultItem>& list, const std::string& path, const std::string& name,
                const std::string& id, int isFolder, int overridden, int code);

    UploadFileState m_curFile;
    FileTreeNode m_root;
    Callback m_pfnCallback = nullptr;
    CCTaskProgressDlg* m_pProgressDlg = nullptr;
    std::string m_strAccount;
    PidlListNode* m_pTarget = nullptr;
    int m_nEmptyFileCount = 0;
    int m_nSameNameDirCount = 0;
    std::vector<std::string> m_vecEmptyFiles;
    std::vector<std::string> m_vecSameNameDirs;
    std::string m_strTargetPath;
    std::map<std::string, std::string> m_mapCatalogPath;
    std::string m_strTargetId;
    int64_t m_llStartMs = 0;
    bool m_bSlotTaken = false;
};

// Whether the network state the program writes ("NetStateChange", default 1) reads -1.
bool VDNetworkDown();
