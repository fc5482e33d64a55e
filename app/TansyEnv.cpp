// The program's environment: the application-data folder with its "log" and "dump" folders, the two
// text logs, the program's own path and version, the reaction to network changes, and small helpers
// the windows share.
#include "app/AddrBookNumbers.h"
#include "app/GlobalConst.h"
#include "app/NotifyTarget.h"
#include "app/Tansy.h"
#include "app/TrayEvents.h"
#include "app/TrayUi.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/CrashDump.h"
#include "platform/misc/TextLog.h"

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include <cctype>
#include <cstdlib>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using misc::LOG_INFO;
using plat::Folders;

namespace {

// Log file size in MB, rotation mode and backups, as the program has always opened its logs.
constexpr int kLogSizeMB = 5;
constexpr int kLogMode = 1;
constexpr int kLogBackups = 5;

bool MakeFolder(const std::string& path)
{
    return Folders::MakeDirs(path, 0700);
}

} // namespace

bool CTansyApp::InitAppDataDirectory()
{
    XLOG_FUNC_TRACE("CTansyApp::InitAppDataDirectory");
    m_szAppDataDir = Folders::Join(Folders::DocumentsDir(), "Tansy");
    return MakeFolder(m_szAppDataDir);
}

bool CTansyApp::GetLogDiretory(std::string& dir)
{
    dir = Folders::Join(Folders::DocumentsDir(), "Tansy/log");
    return MakeFolder(dir);
}

bool CTansyApp::InitLogging()
{
    XLOG_FUNC_TRACE("CTansyApp::InitLogging");
    const std::string logDir = Folders::Join(m_szAppDataDir, "log");
    if (!MakeFolder(logDir))
        return false;
    const int level = plat::GetProfileInt("All", "LogLevel", 2, ConfigIniPath());
    const int main = misc::CLog::Instance().Init(Folders::Join(logDir, "Tansy.log"), level, kLogSizeMB,
                                                 kLogMode, kLogBackups);
    const int sync = misc::CLog::InstanceB().Init(Folders::Join(logDir, "TansySync.log"), level, kLogSizeMB,
                                                  kLogMode, kLogBackups);
    return main == 0 && sync == 0;
}

bool CTansyApp::InitExceptionHandler()
{
    XLOG_FUNC_TRACE("CTansyApp::InitExceptionHandler");
    const std::string dumpDir = Folders::Join(m_szAppDataDir, "dump");
    return MakeFolder(dumpDir) && misc::SetCrashDumpDirectory(dumpDir, "Tansy");
}

const std::string& CTansyApp::GetProgramDir()
{
    if (m_strProgramDir.empty()) {
        m_strProgramDir = Folders::InstallDir();
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        m_strAppName =
            n > 0 ? std::string(exe, static_cast<size_t>(n)) : Folders::Join(m_strProgramDir, "Nimbra");
    }
    return m_strProgramDir;
}

std::string CTansyApp::ConfigIniPath()
{
    if (const char* dir = std::getenv("TANSY_SDK_CONFIG_DIR"); dir && *dir) {
        const std::string beside = Folders::Join(dir, "Config.ini");
        if (access(beside.c_str(), R_OK) == 0)
            return beside;
    }
    return Folders::Join(theApp.GetProgramDir(), "Config.ini");
}

const std::string& CTansyApp::GetAppName()
{
    GetProgramDir();
    return m_strAppName;
}

const std::wstring& CTansyApp::GetAppVersion()
{
    if (m_strVersion.empty())
        m_strVersion = Utf8ToWide(TANSY_VERSION);
    return m_strVersion;
}

std::string CTansyApp::GetProgramPath()
{
    const std::string& dir = GetProgramDir();
    return dir.back() == '/' ? dir : dir + "/";
}

pid_t CTansyApp::GetProcessidFromName(const char* name)
{
    if (!name)
        return 0;
    for (const std::string& entry : Folders::Names("/proc")) {
        if (!std::isdigit(static_cast<unsigned char>(entry[0])))
            continue;
        // Only this user's processes count: another user's program of that name is none of ours.
        const std::string dir = "/proc/" + entry;
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid())
            continue;
        char exe[PATH_MAX];
        const ssize_t n = readlink((dir + "/exe").c_str(), exe, sizeof(exe) - 1);
        if (n <= 0)
            continue; // gone meanwhile
        const std::string path(exe, static_cast<size_t>(n));
        if (path.substr(path.rfind('/') + 1) == name)
            return static_cast<pid_t>(std::atoi(entry.c_str()));
    }
    return 0;
}

bool CTansyApp::StartProgram(const std::string& program, const std::vector<std::string>& args)
{
    // An argument vector, never a command line to be split again: paths may hold blanks.
    QStringList list;
    for (const std::string& arg : args)
        list.push_back(QString::fromStdString(arg));
    return QProcess::startDetached(QString::fromStdString(program), list);
}

void CTansyApp::BringWindowToFront(QWidget* window)
{
    if (!window)
        return;
    TANSY_LOG(LOG_INFO, "BringWindowToFront: %s", window->windowTitle().toUtf8().constData());
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void CTansyApp::InitNumPool()
{
    // The original read the names into a buffer of 2048 characters; names past it were not listed.
    constexpr size_t kBufferChars = 2048;
    m_vecNumPool.clear();
    size_t used = 0;
    for (const std::string& name :
         plat::GetProfileKeyNames("QUORLANE", Folders::Join(GetProgramDir(), "QuorlaneNum.ini"))) {
        used += name.size() + 1;
        if (used > kBufferChars)
            break;
        if (!name.empty())
            m_vecNumPool.push_back(Utf8ToWide(name));
    }
}

bool CTansyApp::IsValidMobileNum(const std::wstring& number)
{
    return addrbook::IsMobileNumber(number);
}

std::wstring CTansyApp::UrlDecode(const std::wstring& text)
{
    const auto digit = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        return -1;
    };
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out.push_back(static_cast<wchar_t>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// What a change of the network means for the program, on the GUI thread. The network thread has read
// the state; telling the virtual drive is its part.
void CTansyApp::OnNetStateChange(bool networkUp)
{
    XLOG_FUNC_TRACE("CTansyApp::OnNetStateChange");
    const int state = GetTrayState();
    g_bNetDown = !networkUp;
    // The calendar sync waits while the network is away.
    m_notifyTargets.Post(CNotifyTargets::Settings, networkUp ? WM_RESTORE_CAL_SYNC : WM_KILL_CAL_SYNC, 0, 0);
    if (networkUp) {
        TANSY_LOG(LOG_INFO, "InternetTrackCheckNetState OK，AppState = %d", state);
        if (state != APP_STATE_DISCONNECT)
            return;
        // The network is back after the outage that broke the session: sign in again by itself, as
        // the tray's sign-in command does in this state; sync resumes once that succeeds.
        if (IsUpgrade()) {
            TANSY_LOG(LOG_INFO, "NetThread::IsUpgrade, NeedUpgrade.");
            Terminate();
            return;
        }
        if (ITrayUi* tray = GetTrayUi())
            tray->PostEvent(TRAY_EVENT_RELOGIN_AUTO);
        return;
    }
    TANSY_LOG(LOG_INFO, "InternetTrackCheckNetState Fail, AppState = %d", state);
    // The next sign-in starts the check again.
    StopTokenCheck();
    if (state == APP_STATE_NORMAL || state == APP_STATE_SYNCING || state == APP_STATE_RECONNECTED) {
        TANSYI_PauseSync(true);
        TANSY_LOG(LOG_INFO, "Brindle软件已经掉线，调用暂停状态");
        SetTrayState(APP_STATE_DISCONNECT);
        m_notifyTargets.Post(CNotifyTargets::TaskList, WM_SHOW_DISCONNECT_INFO, 0, 0);
    }
}
