// The log-upload triggers (Tansy.h): a pilot installation ("PilotProgram" = "TRUE" in the machine's
// values) uploads its logs after a crash or when the machine asks for an error-log upload; the check runs
// once, AutoCheckErrorLogTime after the sign-in. The feedback window is the user's own upload.
//
//   CrashUploadLog ─ timer ─ TimerAutoUploadLogProc ─ Crash = "1"? ─ crash upload (pilot only)
//                                                   └ otherwise   ─ error-log upload (pilot and UpLoadLog =
//                                                   "1")
#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/UploadLogUi.h"
#include "app/UploadLogWindows.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

using misc::LOG_INFO;

namespace {

constexpr int kTipWidth = 294;
constexpr int kTipHeight = 86;
constexpr int kTipRightGap = 296;
constexpr int kUploadOption = 1;

IUploadLogUi& UploadLogUi(IUploadLogUi* set)
{
    // Never destroyed: its windows live as long as the program.
    static auto* builtIn = new CUploadLogWindows();
    return set ? *set : *builtIn;
}

QRect TipPosition()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, kTipWidth, kTipHeight);
    const QRect work = screen->availableGeometry();
    return QRect(work.x() + work.width() - kTipRightGap, work.y() + work.height() - kTipHeight, kTipWidth,
                 kTipHeight);
}

} // namespace

bool CTansyApp::IsNeedUploadLog(bool crash)
{
    XLOG_FUNC_TRACE("CTansyApp::IsNeedUploadLog");
    // Read only: an ordinary user may read the machine's values but not change them.
    std::string pilot;
    if (!GetRegValue(TANSY_REG_KEY, "PilotProgram", pilot, plat::RegHive::LocalMachine) || pilot != "TRUE")
        return false;
    if (crash)
        return true;
    std::string request;
    return GetRegValue(TANSY_REG_KEY, "UpLoadLog", request, plat::RegHive::LocalMachine) && request == "1";
}

void CTansyApp::ShowUploadLogWnd(bool crash)
{
    XLOG_FUNC_TRACE("CTansyApp::ShowUploadLogWnd");
    if (!crash) {
        UploadLogUi(m_pUploadLogUi).OpenFeedbackWindow();
        return;
    }
    if (IsNeedUploadLog(true))
        StartUploadLogTask("Brindle崩溃日志上传",
                           "Brindle崩溃日志上传，Brindle崩溃日志上传，Brindle崩溃日志上传。", kUploadOption,
                           true);
}

bool CTansyApp::StartUploadLogTask(const std::string& title, const std::string& description, int option,
                                   bool automatic)
{
    XLOG_FUNC_TRACE("CTansyApp::StartUploadLogTask");
    TANSY_LOG(LOG_INFO, "开始上传日志 %s", title.c_str());
    IUploadLogUi& ui = UploadLogUi(m_pUploadLogUi);
    if (!m_bUploadLogRunning.exchange(true))
        ui.StartUpload(
            {title, description, option, automatic, WideToUtf8(g_CurUser.strMobileNum) + "....pc.zip"});
    std::string tips;
    if (GetUserConfig(TIPS_END, tips) && tips == "0")
        return false;
    if (automatic)
        return false;
    ui.PlaceTip(TipPosition());
    return true;
}

void CTansyApp::CrashUploadLog()
{
    XLOG_FUNC_TRACE("CTansyApp::CrashUploadLog");
    const int delay = plat::GetProfileInt("Tansy", "AutoCheckErrorLogTime", 120000,
                                          ConfigIniPath());
    QTimer::singleShot(std::max(delay, 0), [this] { TimerAutoUploadLogProc(); });
}

void CTansyApp::TimerAutoUploadLogProc()
{
    XLOG_FUNC_TRACE("CTansyApp::TimerAutoUploadLogProc");
    std::string crashed;
    if (GetRegValue(TANSY_REG_KEY, "Crash", crashed) && crashed == "1") {
        ShowUploadLogWnd(true);
        return;
    }
    if (IsNeedUploadLog(false))
        StartUploadLogTask("BrindleERROR日志自动上传",
                           "BrindleERROR日志自动上传，BrindleERROR日志自动上传，BrindleERROR日志自动上传。",
                           kUploadOption, true);
}
