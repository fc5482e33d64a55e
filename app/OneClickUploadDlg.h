// COneClickUploadDlg: uploads one local file to a cloud folder in a small skinned window ("正在上传至云端").
// It checks the file (readable, not empty, below 4 GB less one byte, not in use), computes its MD5 and
// asks the server for an upload task, each on a worker thread while the window waits in a nested event
// loop; then either the server already holds the content (instant upload) or the file is sent, with
// progress, speed and time left every tick and up to 15 resumptions from the bytes the server kept.
// How the end is told depends on the caller:
//   0  Explorer's menu: shown; boxes for failures, "已完成" in the window for success;
//   6  another window of the program: hidden; one message to the notify window (failures 1297, 1298,
//      1299, 1300, 1301, 1302; success 1280 sent with the content id as a wide text in lParam);
//   13 share after upload: hidden; on success the file is shared with the stored invitation.
//
// A file counts as in use when another process holds a flock on it (Linux has no share modes).
//
// Lifetime: the window is made with new and deletes itself when it closes (CloseWindow), but never
// while one of its own waits (worker, box) is on the stack: it is then only hidden and goes when the
// wait is over. Worker threads share nothing with the window but their own results, which come back by
// a queued call that finds the window gone when it has gone. GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include "Public/inc/Untils/UploadTransfer.h"
#include "inc/server/src/ShareRecords.h"
#include "inc/server/src/UploadRecords.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class QEventLoop;

class COneClickUploadDlg : public QDialog
{
    Q_OBJECT

public:
    enum : int
    {
        kCallerExplorer = 0,
        kCallerWindow = 6,
        kCallerShare = 13,
    };
    // Messages of caller 6 to its notify window.
    enum : unsigned
    {
        kUploadDoneMsg = 1280,
        kTooLargeMsg = 1297,
        kEmptyFileMsg = 1298,
        kFailedMsg = 1299,
        kInUseMsg = 1300,
        kSuspendedMsg = 1301,
        kNoRightMsg = 1302,
    };
    static constexpr int kMaxResumes = 15;
    // The speed shows in megabytes per second from this many kilobytes per second on.
    static constexpr float kMegabyteFromKilobytes = 1036.0f;

    explicit COneClickUploadDlg(QWidget* parent = nullptr);
    ~COneClickUploadDlg() override;

    // Before Create: the file, the target folder (id and display name) and the caller's kind.
    void SetOneClickUploadInfo(std::string path, std::string targetFolderId, QString targetFolderName,
                               int callerKind);
    void SetShareRequest(const tagInviteShareReq& request) { m_shareReq = request; }
    void SetNotifyWnd(QWidget* window) { m_pNotifyWnd = window; }
    // The progress tick (1000 ms); tests shorten it.
    void SetProgressInterval(int ms) { m_nProgressMs = ms; }

    // Builds the form and prepares the first screen; false without a skin. The upload starts from the
    // event loop once the window is up.
    bool Create();

    // The three progress controls: time left (0: "未知" unless all is done), the part done (0 to 1) and
    // the speed in kilobytes per second.
    void SetProgress(int seconds, float fraction, float kilobytesPerSecond);

    int CallerKind() const { return m_nCallerKind; }
    const std::string& ContentId() const { return m_strContentId; }

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OnCreate();
    void OnInitDialog();
    void ShowFileIcon();
    void OnRunUploadTask();
    bool RunUploadTask();
    // Refuses a file that cannot go up: the box or message of its kind; true when refused.
    bool RefuseBeforeRequest(unsigned caller6Msg, const QString& text);
    // Runs work on a thread of its own while the window waits in a nested event loop; false when the
    // user stopped first (the thread then ends on its own, and what it wrote is dropped with it).
    bool WaitForWorker(std::function<void()> work);
    void StartTransfer(uint64_t start);
    void OnProgressTimer();
    int RefreshStatus();
    void OnServerAnswer(int rc, bool listed, uint64_t held);
    void SetStatusSuccess();
    void SetStatusFailure();
    int OpenShareWnd();
    int StopTask();
    void OnStopTimer();
    void DeleteServerTask();
    void CloseWindow();
    void OnStopAsked();
    // The window goes once it is closed and none of its waits is on the stack.
    void DeleteIfClosed();
    bool TipsOff() const;

    tagInviteShareReq m_shareReq;
    QPointer<QWidget> m_pNotifyWnd;
    std::string m_strPath;
    std::string m_strMd5;
    // The last upload request's result; -1 before the first one.
    int m_nRequestResult = -1;
    int m_nResumeCount = 0;
    tagPcUploadFileRequestParam m_request;
    tagPcUploadFileRequestRet m_reply;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pNameStatic = nullptr;
    IDUIStatic* m_pPathStatic = nullptr;
    IDUIStatic* m_pRemainStatic = nullptr;
    IDUIStatic* m_pSpeedStatic = nullptr;
    IDUIStatic* m_pStateStatic = nullptr;
    IDUIStatic* m_pFileLogo = nullptr;
    IDUIStatic* m_pProgressBar = nullptr;
    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
    QString m_strFileName;
    bool m_bStop = false;
    std::unique_ptr<tagTaskInfo> m_pTaskInfo;
    tagUploadTarget m_target;
    uint64_t m_llLastDone = 0;
    std::string m_strContentId;
    std::string m_strTargetId;
    QString m_strTargetName;
    int m_nCallerKind = kCallerExplorer;
    QTimer m_progressTimer;
    QTimer m_stopTimer;
    int m_nProgressMs = 1000;
    QEventLoop* m_pWaitLoop = nullptr;
    // Own waits on the stack (workers, boxes) and whether the window was closed meanwhile.
    int m_nBusy = 0;
    bool m_bClosed = false;
    bool m_bQueryRunning = false;
};
