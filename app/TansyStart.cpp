// The start of the program (CTansyApp::InitInstance) up to its main loop.
//
//   delayed start ─ trace ─ hand-over to a signed-in instance? ─ second instance? ─ network tracker
//   ─ upgrader running? ─ folders, logs, crash dumps, SDK ─ engine ─ first boot ─ tray state, network
//   watch ─ login window and the wait for sign-in ─ signed-in services ─ main loop ─ shutdown
//
// "End" in a step means InitInstance returns false at once; ExitInstance then releases what exists.
#include "app/FreeEnlargelogic.h"
#include "app/GlobalConst.h"
#include "app/LoginDlg.h"
#include "app/LoginUserInfo.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/Tray.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Event.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"
#include "skin/SkinObjRes.h"
#include "skin/UIMessageBox.h"
#include "skin/WndEndpoint.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using misc::LOG_FATAL;
using misc::LOG_INFO;
using plat::Folders;

namespace {

// The hand-over start waits this long for the keep-alive answer, then gives up as if it had none.
constexpr auto kKeepActiveWait = std::chrono::seconds(30);
constexpr auto kKeepActivePoll = std::chrono::milliseconds(100);
// The skin package and its style sheet, beside the program.
constexpr char kSkinPackage[] = "Skin/Nimbra.dui";
constexpr char kSkinStyle[] = "Skin/Default.skn";

void ErrorBox(const char* text)
{
    QMessageBox::critical(nullptr, QString::fromStdWString(theApp.m_strTipTitle), QString::fromUtf8(text));
}

std::string ReadCurUserNum()
{
    plat::RegKey key;
    std::string number;
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess ||
        key.QueryString("CurUserNum", number) != plat::kErrorSuccess)
        return {};
    return number;
}

// Every file of that name in or below the folder.
std::vector<std::string> FilesNamed(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().filename() == name && it->is_regular_file(ec))
            found.push_back(it->path().string());
    return found;
}

// A hand-over start found another account signed in: the skinned box says so (the skin is opened here,
// as this start never reached the usual opening).
void ShowBoundToOtherAccount()
{
    theApp.m_pDUIRes = OpenSkinW(kSkinPackage, kSkinStyle);
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "OpenSkin Fail.");
        return;
    }
    ShowUIMessageBox(QStringLiteral("Brindle已经绑定其他手机帐号运行。"),
                     QString::fromStdWString(theApp.m_strTipTitle), UIMB_ONEBUTTON, UIMB_ICONERROR);
}

// The folder of "sdkconfig.ini": the program's own, or the one TANSY_SDK_CONFIG_DIR names (a run against
// the local cloud, whose addresses change from run to run).
const char* SdkConfigDir()
{
    const char* dir = std::getenv("TANSY_SDK_CONFIG_DIR");
    return dir && *dir ? dir : nullptr;
}

// The virtual drive's window is its launcher's to open; until the launcher exists the wish is logged.
void OpenVirtualDrive()
{
    TANSY_LOG(LOG_INFO, "OpenVirtualDrive");
    theApp.OpenVirtualDisk();
}

} // namespace

void CTansyApp::StartFailed(const QString& reason)
{
    XLOG_FUNC_TRACE("CTansyApp::StartFailed");
    m_nExitCode = kStartFailedExitCode;
    std::fprintf(stderr, "Nimbra: %s\n", reason.toLocal8Bit().constData());
    if (!m_pDUIRes) {
        ErrorBox(reason.toUtf8().constData());
        return;
    }
    CUIMessageBox box(nullptr, reason, QString::fromStdWString(m_strTipTitle), UIMB_ONEBUTTON, UIMB_ICONERROR,
                      QString(), m_pDUIRes);
    // Closed by its button, or by a close request to its endpoint (as the login window is).
    CWndEndpoint endpoint;
    endpoint.Open(plat::kTopLevelWindowClass, kStartFailedTitle, [&box](const plat::CopyData& msg) {
        if (msg.dwData == plat::kCloseWindowCode)
            box.done(QDialog::Rejected);
        return 0;
    });
    box.DoModal();
}

bool CTansyApp::InitInstance()
{
    if (m_cmdLine.IsAutoRun()) {
        const int ms = plat::GetProfileInt("Tansy", "AutoRunSleepTime", 15000,
                                           ConfigIniPath());
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    XLOGGER::XLogStartup(u"TansyXlogger2");
    XLOG_FUNC_TRACE("CTansyApp::InitInstance");
    m_strTipTitle = L"Brindle提示";

    if (plat::NamedMutex::IsHeld(RUNNING_SUCCESS_MUTEX)) {
        HandOverToSignedInInstance();
        return false;
    }
    m_pDUIRes = OpenSkinW(kSkinPackage, kSkinStyle);
    if (!m_pDUIRes) {
        StartFailed(QStringLiteral("Initialize Skin failed!"));
        return false;
    }
    m_hRunningMutex = std::make_unique<plat::NamedMutex>(RUNNING_FLAG_MUTEX);
    if (const plat::WaitResult running = m_hRunningMutex->Lock(0); running != plat::WaitResult::Acquired) {
        if (running == plat::WaitResult::Failed) {
            StartFailed(QStringLiteral("无法创建程序的运行标记：%1")
                            .arg(QString::fromStdString(m_hRunningMutex->Path())));
            return false;
        }
        BringFirstInstanceForward();
        return false;
    }
    m_netEvent = std::make_shared<plat::Event>(false, false);
    InternetTrackAttach(m_netEvent);
    InternetTrackStartNetTrack();
    if (plat::EndpointClient::Exists(plat::kTopLevelWindowClass, UPGRADE_WINDOW_TITLE))
        return false;
    if (!PrepareEnvironment())
        return false;
    if (IsUpgrade())
        return false;
    if (const int rc = TANSYI_Initialize(&CTansyApp::OnTansyiNotify); rc != 0) {
        TANSY_LOG(LOG_FATAL, "Initiate Tansyi failed! RetCode: %d", rc);
        StartFailed(QStringLiteral("同步引擎启动失败（错误码 %1），程序无法运行。\n详情请查看日志：%2")
                        .arg(rc)
                        .arg(QString::fromStdString(Folders::Join(m_szAppDataDir, "log/TansySync.log"))));
        return false;
    }
    RebuildSyncDirsOnFirstBoot();
    if (!CreateTray()) {
        StartFailed(QStringLiteral("托盘创建失败，程序无法运行。"));
        return false;
    }
    CNetWatch::WriteNetStateChange(true);
    m_netWatch.Start(m_netEvent, &InternetTrackCheckNetState,
                     [this](bool up) { CGuiCalls::Post([this, up] { OnNetStateChange(up); }); });
    InitErrorCodeText();
    // The task-list window exists from now on: the engine's notifications find it before the sign-in.
    CreateSyncInfoDlg();
    if (!RunLoginWindow())
        return false;
    StartSignedInServices();
    RunMainLoop();
    RunShutdownSequence();
    return false;
}

// The icon in the notification area, showing "not signed in". A desktop without a notification area
// keeps the program running without an icon.
bool CTansyApp::CreateTray()
{
    XLOG_FUNC_TRACE("CTansyApp::CreateTray");
    m_pTray = std::make_unique<CTray>();
    if (!m_pTray->Create()) {
        TANSY_LOG(LOG_FATAL, "托盘创建失败");
        m_pTray.reset();
        return false;
    }
    m_pTray->RegisterCallback([this](int event, int x, int y) { TrayCallback(event, x, y); });
    SetTrayUi(m_pTray.get());
    SetTrayState(APP_STATE_NOLOGIN);
    m_pTray->Add();
    return true;
}

bool CTansyApp::HandOverToSignedInInstance()
{
    XLOG_FUNC_TRACE("CTansyApp::HandOverToSignedInInstance");
    const std::string credential = WideToAnsi(UrlDecode(Utf8ToWide(m_cmdLine.ChirrupCredential())));
    if (credential.empty()) {
        OpenVirtualDrive();
        return true;
    }
    plat::NamedMutex handOver(CHIRRUP_RUNNING_MUTEX);
    if (!handOver.TryLock())
        return true; // another hand-over is running
    if (!InitAppDataDirectory() || !InitLogging()) {
        ErrorBox("Initialize log failed!");
        return true;
    }
    if (!init(Folders::Join(m_szAppDataDir, "log").c_str(), 0, SdkConfigDir(), 0))
        return true;
    const std::string current = ReadCurUserNum();
    if (current.empty()) {
        OpenVirtualDrive();
        return true;
    }
    KeepActive(tagKeepActiveParam{credential, KeepActiveDomains()},
               reinterpret_cast<void*>(&CTansyApp::keepActiveCb));
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kKeepActiveWait;
    while (std::chrono::steady_clock::now() < deadline) {
        number = KeepActiveNumber();
        if (!number.empty())
            break;
        std::this_thread::sleep_for(kKeepActivePoll);
    }
    if (number.empty())
        TANSY_LOG(LOG_INFO, "KeepActive gave no answer in time.");
    if (!number.empty() && number != current)
        ShowBoundToOtherAccount();
    else
        OpenVirtualDrive();
    return true;
}

void CTansyApp::keepActiveCb(int result, const tagLoginServerRet& ret)
{
    // A failure answers with its code, so that the waiting start always gets an answer.
    theApp.SetKeepActiveNumber(result == 0 ? ret.strMobileNo : std::to_string(result));
}

bool CTansyApp::BringFirstInstanceForward()
{
    XLOG_FUNC_TRACE("CTansyApp::BringFirstInstanceForward");
    return plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, CLoginDlg::kTitle,
                                             {plat::kShowWindowCode, 0, {}}) == 0;
}

bool CTansyApp::PrepareEnvironment()
{
    XLOG_FUNC_TRACE("CTansyApp::PrepareEnvironment");
    if (!InitAppDataDirectory()) {
        StartFailed(QStringLiteral("Create application directory failed!"));
        return false;
    }
    if (!InitLogging()) {
        StartFailed(QStringLiteral("Initialize log failed!"));
        return false;
    }
    TANSY_LOG(LOG_INFO, "CommandLine: %s", m_cmdLine.ForLog().c_str());
    TANSY_LOG(LOG_INFO, "开始启动程序");
    InitNumPool();
    g_strVersion = GetAppVersion();
    const std::string version = WideToUtf8(g_strVersion);
    TANSY_LOG(LOG_INFO, "========== Nimbra SyncDisk %s ==========", version.c_str());
    TANSY_SYNC_LOG(LOG_INFO, "========== Nimbra SyncDisk %s ==========", version.c_str());
    TANSY_LOG(LOG_INFO, "Argments: %s", m_cmdLine.ForLog().c_str());
    if (!InitExceptionHandler()) {
        TANSY_LOG(LOG_FATAL, "Initialize exception handler failed!");
        StartFailed(QStringLiteral("无法创建崩溃转储文件夹：%1")
                        .arg(QString::fromStdString(Folders::Join(m_szAppDataDir, "dump"))));
        return false;
    }
    if (!init(Folders::Join(m_szAppDataDir, "log").c_str(), 0, SdkConfigDir(), 0)) {
        TANSY_LOG(LOG_FATAL, "Initiate Nimbra-SDK failed!");
        StartFailed(QStringLiteral("网络组件启动失败，程序无法运行。"));
        return false;
    }
    return true;
}

// On the first start after an installation the sync-folder list that the file manager's extensions
// read is rebuilt from every binding the engine knows.
void CTansyApp::RebuildSyncDirsOnFirstBoot()
{
    XLOG_FUNC_TRACE("CTansyApp::RebuildSyncDirsOnFirstBoot");
    plat::RegKey key;
    std::string firstBoot;
    if (key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY) != plat::kErrorSuccess ||
        key.QueryString("firstboot", firstBoot) != plat::kErrorSuccess || firstBoot != "1")
        return;
    g_bFirstBoot = true;
    key.SetString("firstboot", "0");
    for (const std::string& ini : FilesNamed(m_szAppDataDir, "NimbraSet.ini"))
        plat::WriteProfileString("Lumenfold", "VDViewStyle", "0", ini);
    // A list that is not there yet counts as deleted.
    const long deleted = key.DeleteTree("SyncDir");
    if (deleted != plat::kErrorSuccess && deleted != plat::kErrorFileNotFound) {
        TANSY_LOG(LOG_INFO, "初次安装删除SOFTWARE\\Quorlane\\Tansy\\SyncDir注册表失败");
        return;
    }
    plat::RegKey syncDir;
    if (syncDir.Create(key, "SyncDir") != plat::kErrorSuccess)
        return;
    std::vector<tagSyncDirRow> bindings;
    if (CUIDdatabase* ui = TANSYI_GetUIDB())
        ui->GetAllAccountsSyncDirs(bindings);
    for (const tagSyncDirRow& row : bindings) {
        if (syncDir.SetString(row.REMOTE_ID, row.LOCAL_PATH) != plat::kErrorSuccess)
            TANSY_LOG(LOG_INFO, "写%s  SOFTWARE\\Quorlane\\Tansy\\SyncDir注册表失败", row.LOCAL_PATH.c_str());
    }
}

bool CTansyApp::RunLoginWindow()
{
    XLOG_FUNC_TRACE("CTansyApp::RunLoginWindow");
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        m_pLoginDlg = new CLoginDlg();
        m_bLoginSignalled = false;
    }
    g_pMainWnd = m_pLoginDlg;
    const std::string credential = GetChirrupCredential();
    if (!credential.empty()) {
        g_nLoginType = 2;
        m_pLoginDlg->SetChirrupCredential(credential, AppDomains());
        g_bAutoLogin = true;
    } else {
        TANSY_LOG(LOG_INFO, "m_lpCmdLine=%s ", m_cmdLine.ForLog().c_str());
        std::vector<LoginUserInfo> logins;
        GetHistoryLogin(logins);
        m_pLoginDlg->SetHistoryLogins(logins);
        if (!logins.empty() && !logins.front().strMobileNum.empty() && !logins.front().strPassword.empty())
            g_bAutoLogin = true;
        if (m_cmdLine.IsRestart()) {
            TANSY_LOG(LOG_INFO, "SetAutoRun( false )");
            g_bAutoLogin = false;
        }
    }
    const int result = m_pLoginDlg->exec();
    g_pMainWnd = nullptr;
    if (result != QDialog::Accepted)
        return false;
    TANSY_LOG(LOG_INFO, "开始捕获登录事件");
    return WaitForSignIn();
}

// The login window reports success by SignalLoginSuccess; Terminate (a quit) ends the wait without it.
bool CTansyApp::WaitForSignIn()
{
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        if (m_bLoginSignalled)
            return true;
    }
    if (m_bQuitPosted)
        return false;
    QEventLoop wait;
    m_pLoginWait = &wait;
    const int rc = wait.exec();
    m_pLoginWait = nullptr;
    return rc == 1;
}

void CTansyApp::StartSignedInServices()
{
    XLOG_FUNC_TRACE("CTansyApp::StartSignedInServices");
    TANSY_LOG(LOG_INFO, "捕获到登录成功的事件");
    m_hLoginSuccessMutex = std::make_unique<plat::NamedMutex>(RUNNING_SUCCESS_MUTEX);
    m_hLoginSuccessMutex->TryLock();
    m_bIsLoginSuccess = true;
    if (InternetTrackCheckNetState()) {
        g_bNetDown = false;
        SetTrayState(APP_STATE_NORMAL);
        TANSY_LOG(LOG_INFO, "SetTrayState APP_STATE_NORMAL by tansy.cpp");
    } else {
        g_bNetDown = true;
        SetTrayState(APP_STATE_DISCONNECT);
        TANSY_LOG(LOG_INFO, "SetTrayState APP_STATE_DISCONNECT by tansy.cpp");
    }
    if (m_pTray)
        m_pTray->PopupTrayMenu(0, 1);
    const std::string mobile = WideToUtf8(g_CurUser.strMobileNum);
    plat::RegKey key;
    if (key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess) {
        key.SetString("CurUserNum", mobile);
        std::string flash;
        if (key.QueryString("firstbootFlash", flash) == plat::kErrorSuccess && flash == "1")
            key.SetString("firstbootFlash", "0"); // the guide needs the Flash control, which is not built
    }
    OpenCommandWindow();
    // The settings window runs the account's calendar sync from now on, shown or not.
    CreateSetDlg();
    CheckSyncMap();
    CheckSyncFileDir();
    GetAllSyncPath();
    ShellHelperInit();
    TANSYI_InitSurveillance();
    TANSYI_RunTask();
    TANSYI_StartXmppClient();
    m_exitRequest.Open(EXIT_REQUEST_CLASS, "", [this](const plat::CopyData&) {
        // The request only asks; the exit runs after the answer, as with an event that was set.
        QTimer::singleShot(0, [this] { ExitClient(); });
        return 0;
    });
    WriteAccountSettings();
    GetDiskInfo();
    GetSideBarAdvertice();
    StartPushMsg();
    CFreeEnlargelogic::GetFreeSpaceMissioninfo();
    CrashUploadLog();
}

// The account's own settings file, "NimbraSet.ini" in the folder named after its mobile number.
void CTansyApp::WriteAccountSettings()
{
    const std::string mobile = WideToUtf8(g_CurUser.strMobileNum);
    if (mobile.empty() || Folders::SafeName(mobile) != mobile)
        return;
    const std::string folder = Folders::Join(m_szAppDataDir, mobile);
    const std::string ini = Folders::Join(folder, "NimbraSet.ini");
    if (!Folders::MakeDirs(folder) || !plat::WriteProfileString("NIMBRATRAY", "NimbraCheckUpgrade", g_bHasNewVersion ? "1" : "0", ini))
        TANSY_LOG(LOG_INFO, "Write NimbraSet.ini Fail!!!");
}

void CTansyApp::RunMainLoop()
{
    if (!m_bQuitPosted)
        QCoreApplication::exec();
}

std::string CTansyApp::AppDomains()
{
    return plat::GetProfileString("SDK", "AppDomains", "", Folders::Join(GetProgramDir(), "sdkconfig.ini"),
                                  200);
}
