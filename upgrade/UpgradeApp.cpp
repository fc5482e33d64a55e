// The upgrader program (UpgradeApp.h).
#include "upgrade/UpgradeApp.h"

#include "upgrade/NetworkModule.h"
#include "upgrade/UpgradeDlgDUI.h"
#include "upgrade/UpgradeFiles.h"

#include "skin/GuiCalls.h"
#include "skin/SkinObjRes.h"
#include "skin/UIMessageBox.h"
#include "skin/WndEndpoint.h"

#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Event.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/CopyData.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Carries one upgrade run from its log and skin through the single-instance lock and the network
// watch to a hand-over or a download, then takes it all down again. InitInstance does the work and
// ExitInstance the cleanup; Run calls both, so an early return from the first still releases what
// was opened. The transfer and the network watch have a thread each and post their news to the GUI
// thread, which alone changes m_end, m_status and m_bDownloadDone. Those posts need a running
// event loop, which the progress window or WaitForDownload provides.
constexpr char kSkinPackage[] = "UpgradeSkin/UpgradeSkin.dui";
constexpr char kSkinStyle[] = "UpgradeSkin/UpgradeSkin.skn";
constexpr char kForcedResult[] = "9434";

const char* EndText(CUpgradeApp::EEnd end)
{
    switch (end) {
    case CUpgradeApp::EEnd::None: return "none";
    case CUpgradeApp::EEnd::LogFailed: return "log failed";
    case CUpgradeApp::EEnd::SkinFailed: return "skin failed";
    case CUpgradeApp::EEnd::Help: return "help";
    case CUpgradeApp::EEnd::AlreadyRunning: return "another upgrader runs";
    case CUpgradeApp::EEnd::HandedOver: return "handed over at start-up";
    case CUpgradeApp::EEnd::Completed: return "download run completed";
    case CUpgradeApp::EEnd::Cancelled: return "cancelled";
    case CUpgradeApp::EEnd::NetworkLost: return "network lost";
    }
    return "?";
}

// A port of the switch: 1 to 65535, else 0 (the proxy's own text or libcurl's default decides).
int PortOf(const std::string& text)
{
    char* end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    // The end check refuses trailing text: "8080x" stops at the x and gives 0, as "70000" does by
    // its range.
    return (!text.empty() && end && *end == '\0' && port > 0 && port <= 65535) ? static_cast<int>(port) : 0;
}

} // namespace

CUpgradeApp::CUpgradeApp()
    : m_netState([] { return InternetTrackCheckNetState(); }), m_pEndpoint(std::make_unique<CWndEndpoint>()),
      m_alive(std::make_shared<int>(0))
{
}

// Does the work of ExitInstance for the threads when that did not run, because destroying a
// joinable std::thread terminates the process. The cancel comes before the join so that the join
// need not wait out a transfer or a retry pause.
CUpgradeApp::~CUpgradeApp()
{
    StopNetWatch();
    if (m_downloadThread.joinable()) {
        if (m_pModule)
            m_pModule->Cancel();
        m_downloadThread.join();
    }
}

void CUpgradeApp::SetRetry(int attempts, int firstPauseMs)
{
    // Only kept here; InitInstance hands them to the module when attempts is not negative, so the
    // initial -1 leaves the module's own defaults in force.
    m_nRetryAttempts = attempts;
    m_nRetryPauseMs = firstPauseMs;
}

int CUpgradeApp::Run(const std::vector<std::string>& args)
{
    InitInstance(args);
    return ExitInstance();
}

bool CUpgradeApp::InitLog()
{
    const std::string folder = plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log/UpgradeLog");
    if (!plat::Folders::MakeDirs(folder, 0700))
        return false;
    const int level =
        plat::GetProfileInt("All", "LogLevel", misc::LOG_INFO, plat::Folders::Join(m_strProgramDir, "Config.ini"));
    return misc::CLog::Instance().Init(plat::Folders::Join(folder, "UpgradeLog.log"), level, 5, 1, 5) == 0;
}

bool CUpgradeApp::ParseCommandLineArgs(const CUpgradeCommandLineInfo& info)
{
    if (info.Has(UPGRADE_SWITCH_HELP)) {
        std::fputs(UpgradeHelpText().c_str(), stdout);
        std::fflush(stdout);
        return false;
    }
    // GetOption empties its output for a switch that was not given, so these three are overwritten
    // either way; the port changes only when its switch had a value.
    info.GetOption(UPGRADE_SWITCH_PROXY, m_strProxyHost);
    info.GetOption(UPGRADE_SWITCH_USER, m_strProxyUser);
    info.GetOption(UPGRADE_SWITCH_PASSWORD, m_strProxyPassword);
    std::string port;
    if (info.GetOption(UPGRADE_SWITCH_PORT, port))
        m_nProxyPort = PortOf(port);
    return true;
}

// The result is false on every path, a finished download included; m_end tells how the run went.
// The log comes first so that later failures can be recorded, and the lock comes before the
// hand-over so that a second upgrader stops before it touches the package.
bool CUpgradeApp::InitInstance(const std::vector<std::string>& args)
{
    if (m_strProgramDir.empty())
        m_strProgramDir = QCoreApplication::applicationDirPath().toStdString();
    // Neither log nor skin is up at this point, so the user is told through a plain Qt box.
    if (!InitLog()) {
        m_end = EEnd::LogFailed;
        QMessageBox::critical(nullptr, QStringLiteral("Upgrade"), QStringLiteral("Initialize log failed!"));
        return false;
    }
    TANSY_LOG(LOG_INFO, "Upgrade starts");
    m_pDUIRes = OpenSkinW(plat::Folders::Join(m_strProgramDir, kSkinPackage),
                          plat::Folders::Join(m_strProgramDir, kSkinStyle));
    if (!m_pDUIRes) {
        m_end = EEnd::SkinFailed;
        TANSY_LOG(LOG_ERROR, "Initialize Skin failed!");
        QMessageBox::critical(nullptr, QStringLiteral("Upgrade"), QStringLiteral("Initialize Skin failed!"));
        return false;
    }
    CUpgradeCommandLineInfo info;
    ParseArguments(info, args);
    if (!ParseCommandLineArgs(info)) {
        m_end = EEnd::Help;
        return false;
    }

    // A member, so that the lock lasts beyond this method until ExitInstance releases it.
    m_pRunning = std::make_unique<plat::NamedMutex>(UPGRADER_RUNNING_MUTEX);
    if (!m_pRunning->TryLock()) {
        m_end = EEnd::AlreadyRunning;
        TANSY_LOG(LOG_INFO, "another upgrader runs: this one ends");
        return false;
    }
    // How the program sees a running upgrader; it takes no message.
    if (m_pEndpoint->Open(plat::kTopLevelWindowClass, UPGRADE_WINDOW_TITLE,
                          [](const plat::CopyData&) { return 0; }) != 0)
        TANSY_LOG(LOG_ERROR, "the upgrader's window endpoint could not be opened");

    m_run.folder = UpgradeTempFolder();
    tagVersionInfo offer;
    ReadVersionInfo(plat::Folders::Join(m_run.folder, VERSION_INFO_FILE), offer);
    // The watch starts before the module exists. This holds because OnNetworkLost returns while
    // there is no joinable download thread, and so does not reach m_pModule too early.
    StartNetWatch(QUrl(QString::fromStdString(offer.url)).host().toStdString());

    m_pModule = std::make_unique<CNetworkModule>(m_strProxyHost.c_str(), m_nProxyPort, m_strProxyUser.c_str(),
                                                 m_strProxyPassword.c_str());
    if (m_nRetryAttempts >= 0)
        m_pModule->SetRetry(m_nRetryAttempts, m_nRetryPauseMs);
    // Borrowed: m_pModule keeps ownership and must outlive the download thread.
    m_run.module = m_pModule.get();

    const EHandOver ready = HandOverReady(m_run);
    if (ready != EHandOver::NotReady) {
        m_status = ready;
        m_end = EEnd::HandedOver;
        TANSY_LOG(LOG_INFO, "start-up: %s", HandOverText(ready));
        return false;
    }

    // Copies of the records reach the window on the GUI thread; a call queued past the application's
    // life finds it gone.
    const std::weak_ptr<int> alive = m_alive;
    // Both callbacks are set before the download thread starts, so it finds them in place and no
    // assignment races with a call.
    m_pModule->SetProgressSink([this, alive](const tagUpgradeProgress& record) {
        // The window is looked up when the queued call runs, not when the record is made; a record
        // that comes before the window opens or after it is gone is dropped.
        CGuiCalls::Post([this, alive, record] {
            if (alive.lock() && m_pCurrentDlg)
                QCoreApplication::postEvent(m_pCurrentDlg, new CUpgradeMsgEvent(WM_UPGRADE_PROGRESS, record));
        });
    });
    m_run.onComplete = [this, alive](EHandOver status) {
        CGuiCalls::Post([this, alive, status] {
            if (alive.lock())
                OnDownloadDone(status);
        });
    };
    m_downloadThread = std::thread([this] { DownloadThreadProc(m_run); });

    // Only this pair of values shows the window. Otherwise the download runs unseen and
    // WaitForDownload alone handles the events.
    if (offer.clientVersion == "1" && offer.result == kForcedResult) {
        CUpgradeDlgDUI dlg(m_pDUIRes, &m_pCurrentDlg);
        const int result = dlg.DoModal();
        // A cancel after the download's end does not count. OnNetworkLost closes the window with
        // this same result, and the test for None keeps its NetworkLost from being overwritten.
        // When the window could not be created the result differs, and the download goes on
        // without it.
        if (result == CUpgradeDlgDUI::kResultCancel && !m_bDownloadDone) {
            if (m_end == EEnd::None)
                m_end = EEnd::Cancelled;
            TANSY_LOG(LOG_INFO, "the progress window was cancelled");
            m_pModule->Cancel();
        }
    }
    // Needed after a cancel too: the thread has to report and end before the run is settled.
    WaitForDownload();
    if (m_end == EEnd::None) {
        m_end = EEnd::Completed;
        // The offer is used up; a run that was stopped keeps it, so the next one resumes.
        std::remove(plat::Folders::Join(m_run.folder, VERSION_INFO_FILE).c_str());
    }
    return false;
}

// Both threads are stopped before the endpoint, lock and skin go, and the log is closed last so
// that it can still take the reason for the end. InitInstance may have stopped at any step, so
// what it may not have reached is tested first.
int CUpgradeApp::ExitInstance()
{
    StopNetWatch();
    if (m_downloadThread.joinable()) {
        // A joinable thread implies a module, since InitInstance creates the module first.
        m_pModule->Cancel();
        m_downloadThread.join();
    }
    m_pEndpoint->Close();
    // When another upgrader runs, m_pRunning exists but was not locked by this process, so the
    // pointer alone does not justify an unlock.
    if (m_pRunning && m_pRunning->IsLocked())
        m_pRunning->Unlock();
    if (m_pDUIRes) {
        FreeSkin();
        m_pDUIRes = nullptr;
    }
    if (misc::CLog::Instance().IsOpen()) {
        TANSY_LOG(LOG_INFO, "Upgrade ends: %s", EndText(m_end));
        misc::CLog::Instance().Close();
    }
    return 0;
}

void CUpgradeApp::WaitForDownload()
{
    // OnDownloadDone sets the flag on this same thread while events are processed, so it needs no
    // atomic. Joining without this loop would leave the posted completion unhandled;
    // WaitForMoreEvents sleeps instead of spinning.
    while (!m_bDownloadDone)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (m_downloadThread.joinable())
        m_downloadThread.join();
}

void CUpgradeApp::OnDownloadDone(EHandOver status)
{
    // Set before the event is posted, so a cancel handled ahead of that event no longer marks the
    // run as cancelled.
    m_bDownloadDone = true;
    m_status = status;
    if (m_pCurrentDlg)
        QCoreApplication::postEvent(m_pCurrentDlg, new CUpgradeMsgEvent(WM_UPGRADE_DONE));
}

void CUpgradeApp::StartNetWatch(const std::string& server)
{
    // The event is created and attached before tracking starts, so that an early change has
    // somewhere to go.
    m_netEvent = std::make_shared<plat::Event>(false, false);
    InternetTrackAttach(m_netEvent);
    if (!server.empty())
        InternetTrackSetServer(server.c_str());
    // Remembered so that StopNetWatch shuts down only a tracker that did start; the watch thread
    // runs in either case.
    m_bTrackerStarted = InternetTrackStartNetTrack() == 1;
    const std::weak_ptr<int> alive = m_alive;
    m_netThread = std::thread([this, alive] { NetStateThreadProc(alive); });
}

void CUpgradeApp::StopNetWatch()
{
    // Never started or already stopped; this lets ExitInstance and the destructor both call the
    // method.
    if (!m_netThread.joinable())
        return;
    // The flag goes before the event: the thread reads it only after Wait returns, and would
    // otherwise go back to waiting with no one to wake it for the join.
    m_bStopWatch = true;
    m_netEvent->Set();
    m_netThread.join();
    InternetTrackDeAttach();
    if (m_bTrackerStarted)
        InternetTrackShutDownNetTrack();
    m_bTrackerStarted = false;
}

void CUpgradeApp::NetStateThreadProc(std::weak_ptr<int> alive)
{
    for (;;) {
        m_netEvent->Wait();
        if (m_bStopWatch)
            return;
        // Only 0 counts as a lost network; with another value the thread waits for the next
        // change.
        if (m_netState() != 0)
            continue;
        CGuiCalls::Post([this, alive] {
            if (alive.lock())
                OnNetworkLost();
        });
    }
}

// While the box is up, events are still handled, so OnDownloadDone or a second OnNetworkLost can
// run inside this call. m_bNetBoxShowing turns the second one away, and m_bDownloadDone is read
// again once the box closes.
void CUpgradeApp::OnNetworkLost()
{
    // Only a running download is stopped; one loss, one box.
    if (m_bNetBoxShowing || m_bDownloadDone || !m_downloadThread.joinable() || m_end == EEnd::NetworkLost)
        return;
    TANSY_LOG(LOG_INFO, "the network is lost: the download stops");
    m_bNetBoxShowing = true;
    ShowUIMessageBox(QStringLiteral("网络异常，请稍后重试！"), QStringLiteral("Brindle提示"), UIMB_ONEBUTTON,
                     UIMB_ICONWARN, QStringLiteral("下次不再提示"), nullptr, nullptr, m_pDUIRes);
    m_bNetBoxShowing = false;
    if (m_bDownloadDone)
        return; // the run ended while the box was up
    // Recorded before the window closes, so that InitInstance does not enter Cancelled instead. An
    // m_end other than None also makes it keep the offer file.
    if (m_end == EEnd::None)
        m_end = EEnd::NetworkLost;
    m_pModule->Cancel();
    // Without a window the cast gives null, and the run ends when the cancelled thread reports to
    // WaitForDownload.
    if (auto* dlg = qobject_cast<QDialog*>(m_pCurrentDlg.data()))
        dlg->reject();
}
