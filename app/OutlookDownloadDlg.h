// COutlookDownloadDlg: the small window (form "UpgradeDUI") that fetches the address-book plug-in
// package named by "OutLookDownLoadUrl" of Config.ini (section "Tansy"): the loading state until the
// first progress, then file name, version ("N/A"), sizes, speed and the bar; the package is checked
// and unpacked into the plug-in folder. The installer it holds ("qz_outlook.exe") belongs to another
// system and is never run here: the window ends once the package is unpacked and the installer is
// found. Any failure offers to open the address in the browser.
//
// The package must come over https and match the SHA-256 of "OutLookDownLoadSha256" (same section);
// anything else is a failure, and nothing of it is unpacked. The worker thread owns the download; the
// window talks to it through a cancel flag, and stops and joins it before it goes.
//
//   auto* window = new COutlookDownloadDlg();
//   if (window->Create()) window->show();   // starts the download
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// One progress report of the worker.
struct tagOutlookDownloadProgress
{
    std::string fileName;
    std::string version;
    int64_t total = 0;
    int64_t done = 0;
};

class COutlookDownloadDlg : public QDialog
{
public:
    static constexpr int kSpeedTimerMs = 1000;
    static constexpr char kInstallerName[] = "qz_outlook.exe";
    static constexpr char kPackageName[] = "qz_outlook.zip";

    explicit COutlookDownloadDlg(QWidget* parent = nullptr);
    ~COutlookDownloadDlg() override;

    // Builds the form and starts the worker (unless told not to: the form alone, for a look at it);
    // false (logged) without the skin or the form.
    bool Create(bool startDownload = true);
    // The path the opener hands over; kept for the window that is open, not used for the download.
    static void SetDownLoadPaht(const std::wstring& path);

    // "FileNameStatic", "VersionStatic" and "AlreadyloadStatic" ("0.0KB/x.xxKB" or "0.0MB/x.xxMB").
    void SetFileInfo(const std::string& name, const std::string& version, int64_t total);
    // "SpeedStatic": bytes a second in B, KB, MB or GB ("%.2f<unit>/S").
    void SetSpeed(double bytesPerSecond);
    // "AlreadyloadStatic" = done/total in the unit each needs, the bar at (int)(fraction x 100), at
    // least 4.
    void SetPercent(double fraction);

    // The worker's reports (GUI thread).
    void OnDownloadProgress(const tagOutlookDownloadProgress& progress);
    void OnDownloadSuccess();
    void OnDownloadFailed();
    // Stops the transfer and the worker and closes the window (deleted later when it deletes on close).
    void ExitOutlookDownload();

    // Where the package is stored and unpacked: "<data>/Tansy/OutlookAddin".
    static std::string PackageFolder();
    // The name shown for an address: its text after the last '/', query and fragment left out.
    static std::string FileNameOf(const std::string& url);
    bool WorkerRunning() const { return m_worker.joinable(); }

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Shared;

    void OnDUILButtonUp(QWidget* control);
    void StopWorker();
    static void DownLoadWorkItem(std::shared_ptr<Shared> shared);

    IDUIStatic* m_pLoadingStatic = nullptr;
    IDUIStatic* m_pLoadingAnimate = nullptr;
    IDUIStatic* m_pForm = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pFileName = nullptr;
    IDUIStatic* m_pVersion = nullptr;
    IDUIStatic* m_pSpeed = nullptr;
    IDUIStatic* m_pAlreadyLoad = nullptr;
    IDUIStatic* m_pProgress = nullptr;

    std::string m_strFileName;
    std::string m_strVersion;
    int64_t m_total = 0;
    int64_t m_lastDone = 0;
    bool m_bSampling = false;
    bool m_bExiting = false;
    QTimer m_speedTimer;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
