// COneClickMultiUploadDlg: uploads the files and folders selected in the file manager to one cloud
// folder, folders with their whole tree. The window classifies the selection (hidden dot-names, system
// items, empty, too large, in use), walks the selected folders (dot-names, hidden and special entries,
// and names whose suffix the upload filter lists are left out; a symbolic link to a folder is not
// followed), shows the item count and total size, and hands the tree to an upload thread: folders are
// made on the server, files go up one at a time with the one-file protocol plus up to 15 resumptions
// of a broken transfer, while the window shows the current source, the target, a bar, the speed and the
// time left. Refused and failed items are listed by the result window (CMultiUploadRetDlg) at the end.
//
// The upload thread shares only a job record with the window (atomics, and the transfer record under
// its lock); it owns a reference of its own, so Cancel or Close may delete the window while it runs: the
// thread then cancels its transfer, deletes the server's upload task and ends. Everything it tells the
// window goes through queued calls that find a window gone when it has gone. GUI thread only.
#pragma once

#include "app/MultiUploadRecords.h"

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct CMultiUploadJob;

class COneClickMultiUploadDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxResumes = 15;

    explicit COneClickMultiUploadDlg(QWidget* parent = nullptr);
    ~COneClickMultiUploadDlg() override;

    void SetUploadInfo(std::string targetFolderId, const std::vector<std::string>& paths,
                       QString targetFolderName);
    // The INI file whose [SDK] UploadFilterSuffix lists the suffixes left out of folders (default
    // sdkconfig.ini in the program folder).
    void SetFilterFile(std::string path) { m_strFilterFile = std::move(path); }
    void SetProgressInterval(int ms) { m_nProgressMs = ms; }
    // The pause before a resumption (1000 ms); tests shorten it.
    void SetResumePause(int ms) { m_nResumePauseMs = ms; }

    // Builds the form, classifies the selection and shows the first screen; false without a skin. The
    // upload thread starts from the event loop.
    bool Create();

    // Upload threads still running (tests wait for them before the cloud goes).
    static int RunningThreads();

    const UploadFolder& Root() const;
    int ItemCount() const;
    uint64_t TotalBytes() const { return m_llTotal; }

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void Classify(const std::string& path);
    void PutFilesToTree(UploadFolder& folder, const std::string& localPath);
    void SetTotalCntAndSize();
    void OnRunTask();
    void OnBeginOneTask(const QString& path);
    void OnFinishOneTask(const QString& path);
    void OnDone(std::vector<UploadResult> results);
    void OnSuspended(const QString& text);
    void OnTimer();
    void SetProgress(int seconds, int percent, int64_t speed);
    void ShowUploadRetDlg(const std::vector<UploadResult>& results);
    void Cancel();

    // The upload thread's side (it holds its own reference to the job).
    static void UploadThreadProc(std::shared_ptr<CMultiUploadJob> job);
    static int StartUploadFileTask(CMultiUploadJob& job, UploadFolder& folder, int& calls);
    static int UploadOneFile(CMultiUploadJob& job, const UploadFolder& folder, const UploadItem& item,
                             bool ignoreEvent);
    static int DoResumeUpload(CMultiUploadJob& job);
    static bool AlreadyUploadFileSucc(CMultiUploadJob& job);
    static bool ResumeUploadFile(CMultiUploadJob& job);
    static int StartTransfer(CMultiUploadJob& job, uint64_t start);
    static void CancelTransfer(CMultiUploadJob& job);

    std::shared_ptr<CMultiUploadJob> m_job;
    std::string m_strTargetId;
    QString m_strTargetName;
    std::vector<std::string> m_vecPaths;
    std::string m_strFilter;
    std::string m_strFilterFile;
    uint64_t m_llTotal = 0;
    int m_nTicks = 0;
    uint64_t m_samples[3] = {0, 0, 0};
    int m_nProgressMs = 1000;
    int m_nResumePauseMs = 1000;
    bool m_bTimerStarted = false;
    QTimer m_timer;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pTotalInfo = nullptr;
    IDUIStatic* m_pSrcPath = nullptr;
    IDUIStatic* m_pDesPath = nullptr;
    IDUIStatic* m_pSpeed = nullptr;
    IDUIStatic* m_pRemain = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
    IDUIStatic* m_pProgressBar = nullptr;
};
