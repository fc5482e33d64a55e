// CVDDownloadFileTask: a download job of the drive. A drag of cloud items out of the drive, a paste
// after copy or cut, the view's download command or a double-click (open) hands it a selection of cloud
// items; the job runs on a worker thread of its own: it learns the target folder (for a drag or paste
// from the copy hook's report, VDDropFolder.h), checks, shows its progress window, collects the files of
// the whole selection (every folder listed through the catalog cache, local folders made), takes one of
// the four download slots (or waits in the window's queue), fetches the files one after the other into
// "<name>.tmp" working files, each resumed from its local length up to 15 times, reports a timeline
// event "12", and finishes: working files renamed to their final names without replacing anything,
// failed ones removed, a cut completed by moving what arrived into the cloud recycle bin, failures
// shown in the result window.
//
// Every local path is built from cloud names that passed plat::IsPlainName and stays under the target
// folder; an item whose name does not pass is reported as failed and nothing is written for it.
//
// The worker never calls into Qt: windows are made, shown and closed on the GUI thread (CGuiCalls) and
// the worker waits on the progress window's step event.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCTaskProgressDlg;
class CIVDShellFolder;
struct DOWNLOADPARA;
struct PidlListNode;
struct tagGetDiskRet;
struct tagTaskInfo;

// One file to fetch.
struct tagDownloadItem
{
    std::string displayPath; // names joined with "/", shown as the task name
    std::string workingPath; // the final path + ".tmp" (modes 0 to 2)
    std::string finalPath;
    std::string contentId;
    std::string size;        // decimal
    std::string cloudPath;   // the request's path element, often empty
    int attributes = 0;
    int top = -1;            // the selected item it belongs to (position in the selection)
};

// One result line: a selected item (collection) or a file attempted (download).
struct tagDownloadResult
{
    enum State { kDone = 0, kFailed = 1, kCancelled = 2, kSelected = 3 };
    std::string name;
    std::string displayPath;
    std::string id;
    std::string localPath; // a file's working path, a folder's local path
    int state = kSelected;
    std::string timeStamp; // local "%04d%02d%02d%02d%02d%02d"
    int isFolder = 0;
    int top = -1;          // the selected item it belongs to
    bool finished = false; // a done file that reached its final name
};

// The retry record of one file.
struct tagResumeInfo
{
    std::string account;
    std::string workingPath;
    std::string cloudPath;
    std::string contentId;
    uint64_t size = 0; // the whole 64-bit size
    int attributes = 0;
    int attempts = 0;
    bool ignoreEvent = false;
};

class CVDDownloadFileTask
{
public:
    enum Mode { kDownload = 0, kPasteCopy = 1, kPasteCut = 2, kOpen = 3 };
    static constexpr int kMaxRetries = 15;
    static constexpr int kMaxEventObjects = 8;
    static constexpr char kRootCatalogId[] = "00019700101000000001";
    static constexpr char kRecycleBinId[] = "00019700101000000054";

    CVDDownloadFileTask();
    ~CVDDownloadFileTask();
    CVDDownloadFileTask(const CVDDownloadFileTask&) = delete;
    CVDDownloadFileTask& operator=(const CVDDownloadFileTask&) = delete;

    // The entry point (any thread; it never waits for the download). The job belongs to this call: on
    // -1 it is deleted before the return (quit flag set, no folder, no placeholder for a drag, no
    // thread), on 0 it belongs to its worker. targetDir (UTF-8, may lack its last "/") and nameOverride
    // are empty for a drag or a paste: the copy hook then reports the folder (DropPlaceholder).
    int StartDownloadServer(CIVDShellFolder* folder, const PidlListNode* selection, int mode, int cut,
                            const std::string& targetDir, const std::string& nameOverride);
    // Prepares the job for a drag or paste before StartDownloadServer: the placeholder the data object
    // names as the dragged item (made now; "" when it could not be made).
    std::string DropPlaceholder();
    // The data objects' starter (VDDownloadHandOver.h): a new job for a drag or paste, started; its
    // placeholder, or "" when it did not start.
    static std::string StartForDrop(const struct VDDownloadStart& start);

    // Download jobs whose worker still runs (tests wait for 0).
    static int RunningJobs();
    // Pauses: between resumed attempts (1000 ms) and the wait for the drop report (2000 ms); tests
    // shorten them.
    static void SetPauses(int resumeMs, int dropWaitMs);
    // The SDK's download request (pcDownloadFileRequest); a test's fake, or null for the SDK's.
    static void SetRequestForTest(int (*request)(const DOWNLOADPARA& param, tagTaskInfo* task));

    // The first free local name: path, then "a (1).txt", "a (2).txt"... (the suffix before the name's
    // last "."; appended when the name has none).
    static std::string SwitchToNoSameName(const std::string& path);
    // dir + "/" + name when name is one plain component and the result stays under dir; "" otherwise.
    static std::string ChildPath(const std::string& dir, const std::string& name);

    // The collection (tests call it with a dialog of their own).
    bool putDirToVecEx(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlg);
    bool putDirToVec(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlg);
    void TraversalFileTree(const tagGetDiskRet& listing, const std::string& localDir, const std::string& displayPath,
                           const std::string& cloudPath, CCTaskProgressDlg* dlg, int top);

    // The per-file download; 0 all handled, -1 cancelled.
    int DownloadFileTask(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlg, int keptLines);
    int DoResumeDownload(tagResumeInfo& info, CCTaskProgressDlg* dlg);
    bool ResumeDownloadFile(tagResumeInfo& info, CCTaskProgressDlg* dlg);
    static bool AlreadyDownloadFileSucc(const tagResumeInfo& info);
    static bool IsEmptyFile(const std::string& path);

    // The finishing and failure report.
    void ShowDownloadFailDlg();

    // Read by tests and by the finishing.
    const std::vector<tagDownloadItem>& Items() const { return m_vecItems; }
    const std::vector<tagDownloadResult>& Results() const { return m_vecResults; }
    const std::string& DownloadDir() const { return m_strDownLoadDir; }

    // Set by the caller before StartDownloadServer, or by tests of the collection.
    void SetDownloadDirForTest(const std::string& dir, int mode, const PidlListNode* selection);

private:
    static void DownloadThreadProc(CVDDownloadFileTask* job);
    void Run();
    bool CreateDialog();
    void CloseDialog();
    bool WaitForDownloadSlot();
    void ReportEvent(const std::vector<tagDownloadResult>& localResults);
    std::shared_ptr<tagTaskInfo> StartTransfer(const tagResumeInfo& info, uint64_t done, bool first);
    void Refuse(const std::string& displayPath, const std::string& id, int top);
    std::string CloudPathOf(const PidlListNode* node) const;
    void FinishFile(tagDownloadResult& result);
    void CompleteCut();
    bool KeepExistingOpenCopy();

    CIVDShellFolder* m_pFolder = nullptr;
    PidlListNode* m_pSelection = nullptr;
    std::string m_strCurName;
    std::string m_strCurDisplayPath;
    std::vector<tagDownloadResult> m_vecResults;
    int m_bIsCutToDownload = 0;
    std::vector<tagDownloadItem> m_vecItems;
    std::string m_strDownLoadDir; // UTF-8, ends in "/" once known
    CCTaskProgressDlg* m_pProgressDlg = nullptr;
    int m_nMode = 0;
    int m_nNetFailCount = 0;
    std::string m_strNameOverride;
    int m_nCreatedDirCount = 0;
    bool m_bQueued = false;
    // Beside the Part's members: the drag's report slot, items refused for their names, the slot held,
    // the open-file key, names taken by a clash at the finishing.
    uint64_t m_nDropJob = 0;
    std::vector<tagDownloadResult> m_vecRefused;
    bool m_bSlotTaken = false;
    std::u16string m_strOpenKey;
    std::string m_strAccount;
    std::vector<std::string> m_vecRenamedOnClash;
};

// The network state the program writes ("NetStateChange"; 1 when missing).
int VDNetState();
