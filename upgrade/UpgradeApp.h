// CUpgradeApp: the upgrader program. Started by the GUI program with no arguments once its version
// check wrote versioninfo.xml and DowldStat.ini; it opens its log (<documents>/Tansy/log/UpgradeLog/
// UpgradeLog.log) and its skin ("UpgradeSkin" beside the program), reads its switches (help on standard
// output), takes the upgrader's lock (a second upgrader ends at once) and its window endpoint, watches
// the network, and then hands a package that is ready straight to the installer or runs the download
// thread and waits for it, showing its progress window when the upgrade is forced.
//
// Every path ends: the download thread reports a status; a cancel of the window or a lost network
// stops the transfer (the package file keeps its header, so the next run resumes) and the process
// ends with exit code 0. Nothing ends another process.
//
// The GUI thread runs InitInstance and every window (the network's message box too); the download
// thread and the network watch reach it through CGuiCalls.
#pragma once

#include "upgrade/HandOver.h"
#include "upgrade/UpgradeCommandLine.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CNetworkModule;
class CWndEndpoint;
class ISkinObjResBase;

namespace plat {
class Event;
class NamedMutex;
} // namespace plat

class CUpgradeApp
{
public:
    // How the run ended, for the log and the tests.
    enum class EEnd
    {
        None,
        LogFailed,
        SkinFailed,
        Help,
        AlreadyRunning,
        HandedOver, // the start-up's way: no download needed
        Completed,  // the download thread ended by itself
        Cancelled,  // the progress window was cancelled
        NetworkLost,
    };

    CUpgradeApp();
    ~CUpgradeApp();
    CUpgradeApp(const CUpgradeApp&) = delete;
    CUpgradeApp& operator=(const CUpgradeApp&) = delete;

    // Set before Run. The program's folder (Config.ini, the skin); default the executable's.
    void SetProgramDir(std::string dir) { m_strProgramDir = std::move(dir); }
    // Whether the network is up (default: the SDK's tracker).
    void SetNetStateReader(std::function<int()> reader) { m_netState = std::move(reader); }
    // Retries of the download module (tests: no pauses).
    void SetRetry(int attempts, int firstPauseMs);

    // InitInstance then ExitInstance; the exit code, 0 on every path.
    int Run(const std::vector<std::string>& args);
    bool InitInstance(const std::vector<std::string>& args);
    int ExitInstance();

    EEnd End() const { return m_end; }
    std::optional<EHandOver> Status() const { return m_status; }
    // The tracker's change event (tests set it to make the watch look).
    const std::shared_ptr<plat::Event>& NetEvent() const { return m_netEvent; }
    QWidget* CurrentDialog() const { return m_pCurrentDlg; }

    bool InitLog();
    bool ParseCommandLineArgs(const CUpgradeCommandLineInfo& info);

    // Proxy values of the switches (the password is never logged).
    const std::string& ProxyHost() const { return m_strProxyHost; }
    int ProxyPort() const { return m_nProxyPort; }

private:
    void StartNetWatch(const std::string& server);
    void StopNetWatch();
    void NetStateThreadProc(std::weak_ptr<int> alive);
    // GUI thread: the message box, then the transfer is stopped and the run ends.
    void OnNetworkLost();
    // GUI thread: the download thread's end.
    void OnDownloadDone(EHandOver status);
    void WaitForDownload();

    std::string m_strProgramDir;
    std::string m_strProxyHost;
    int m_nProxyPort = 0;
    std::string m_strProxyUser;
    std::string m_strProxyPassword;
    int m_nRetryAttempts = -1;
    int m_nRetryPauseMs = 0;
    std::function<int()> m_netState;

    ISkinObjResBase* m_pDUIRes = nullptr;
    QPointer<QWidget> m_pCurrentDlg;
    std::unique_ptr<plat::NamedMutex> m_pRunning;
    std::unique_ptr<CWndEndpoint> m_pEndpoint;
    std::unique_ptr<CNetworkModule> m_pModule;
    tagUpgradeRun m_run;

    std::shared_ptr<plat::Event> m_netEvent;
    std::thread m_netThread;
    std::atomic<bool> m_bStopWatch{false};
    bool m_bTrackerStarted = false;
    bool m_bNetBoxShowing = false;

    std::thread m_downloadThread;
    // Calls queued for the GUI thread run only while this lives.
    std::shared_ptr<int> m_alive;
    bool m_bDownloadDone = false;
    std::optional<EHandOver> m_status;
    EEnd m_end = EEnd::None;
};
