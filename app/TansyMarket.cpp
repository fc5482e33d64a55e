// Push messages, the side-bar advert, the disk's use and the free-space page (Tansy.h). The requests go
// out on the GUI thread; the SDK answers on its own threads, and what reaches a window or the values the
// windows read goes to the GUI thread as a queued call.
//
//   StartPushMsg ─ window (hidden) ─ GetPushMsg ─ sent? timer ─ TimerGetPushMsgProc (window anew, again)
//   GetPushMsgCallback (SDK thread) ─ messages? ─ GUI thread: CNimbraMsgDlg::OnShowPushMsg
//   GetDiskInfo ─ GetDiskInfoCallback (SDK thread) ─ GUI thread: SetDiskUse
#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/NimbraMsgDlg.h"
#include "app/Tansy.h"
#include "app/UrlTemplate.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "inc/server/src/IUser.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>

using misc::LOG_INFO;

// Supplies the client's windows with account data fetched through the SDK (disk use, adverts, push
// messages) and opens the free-space page. Callbacks are static functions passed as untyped
// pointers, so they carry no object and reach the application through theApp or globals.
// SetDiskUse refreshes the percentage and its text together, on the GUI thread. StartPushMsg must
// run before the timer can repeat anything, and StopPushMsg undoes it. The source helpers at the
// end turn a launch parameter into a request header line.
std::wstring g_strDiskUseInfo;
int g_nDiskUsePercent = 0;

namespace {

constexpr int kPushMsgIntervalMs = 21600000;
constexpr char kFreeSpaceRecord[] = "30300130";
constexpr char kAdvertFolder[] = "Tansy/Advertice";

std::string Account()
{
    return WideToAnsi(g_CurUser.strMobileNum);
}

std::string ConfigIni()
{
    return CTansyApp::ConfigIniPath();
}

std::string AdvertFolder()
{
    // The trailing slash lets GetAdverticeCallback append a bare file name. The request and the
    // recorded path both come from here, so they name the same folder.
    return plat::Folders::Join(plat::Folders::DocumentsDir(), kAdvertFolder) + "/";
}

// A decimal text that is a number and nothing else.
bool ReadSize(const std::string& text, uint64_t& size)
{
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blank or sign and reports overflow through ec. The comparison
    // with end refuses a trailing unit: "12MB" stops at "M". size may already be written then, so
    // it counts only when the result is true.
    const auto [at, ec] = std::from_chars(text.data(), end, size);
    return !text.empty() && ec == std::errc() && at == end;
}

// Megabytes as the tray shows them: at most two decimals, trailing zeros dropped, then "M", "G" or "T".
std::wstring TraySizeText(uint64_t megabytes)
{
    double size = static_cast<double>(megabytes);
    const char* unit = "M";
    // The unit is chosen before rounding, so 1048575 stays in gigabytes and shows as "1024G".
    if (megabytes >= 1024ull * 1024) {
        size /= 1024.0 * 1024.0;
        unit = "T";
    } else if (megabytes >= 1024) {
        size /= 1024.0;
        unit = "G";
    }
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f", size);
    std::string shown(text);
    // "%.2f" guarantees a decimal point, which stops the erasing before whole-number zeros: 1536
    // gives "1.50" and then "1.5G", while 100 gives "100.00", "100." and finally "100M".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.')
        shown.pop_back();
    return Utf8ToWide(shown + unit);
}

} // namespace

void CTansyApp::GetDiskInfo()
{
    XLOG_FUNC_TRACE("CTansyApp::GetDiskInfo");
    tagGetDiskInfoParam param;
    param.strMSISDN = Account();
    getDiskInfo(param, reinterpret_cast<void*>(&CTansyApp::GetDiskInfoCallback), nullptr);
}

// A failed request leaves the last known values in place. The two texts are copied into the queued
// call, which runs after ret may be gone.
void CTansyApp::GetDiskInfoCallback(int result, const tagGetDiskInfoRet& ret)
{
    if (result != 0)
        return;
    CGuiCalls::Post([total = ret.diskSize, free = ret.freeDiskSize] { SetDiskUse(total, free); });
}

void CTansyApp::SetDiskUse(const std::string& total, const std::string& free)
{
    uint64_t totalSize = 0;
    uint64_t freeSize = 0;
    // A zero total would divide by zero below, and free above total would wrap the unsigned
    // subtraction. Either one, or unreadable text, resets both values to the unknown state.
    if (!ReadSize(total, totalSize) || !ReadSize(free, freeSize) || totalSize == 0 || freeSize > totalSize) {
        TANSY_LOG(LOG_INFO, "disk size not usable: total %s, free %s", total.c_str(), free.c_str());
        g_nDiskUsePercent = 0;
        g_strDiskUseInfo = L"已使用未知";
        return;
    }
    const uint64_t used = totalSize - freeSize;
    // Integer division rounds down. With total 2048 and free 512, used is 1536: 75 percent, shown
    // as 1.5G of 2G.
    g_nDiskUsePercent = static_cast<int>(used * 100 / totalSize);
    g_strDiskUseInfo = L"已使用" + TraySizeText(used) + L",共" + TraySizeText(totalSize);
}

void CTansyApp::GetSideBarAdvertice()
{
    XLOG_FUNC_TRACE("CTansyApp::GetSideBarAdvertice");
    const std::string folder = AdvertFolder();
    plat::Folders::MakeDirs(folder);
    tagAdvertParam param{"2001", "-1", "", folder};
    tagAdvertRet ret;
    GetAdvert(param, ret, reinterpret_cast<void*>(&CTansyApp::GetAdverticeCallback), nullptr);
}

// Records the first usable advert as two settings, the local image path and the link. A failed
// answer, or one without a usable image, leaves the earlier settings untouched.
void CTansyApp::GetAdverticeCallback(int result, const tagAdvertRet& ret)
{
    if (result != 0)
        return;
    // Images only: there is no Flash player here, so a movie advert is passed over.
    const auto advert =
        std::find_if(ret.advertInfos.begin(), ret.advertInfos.end(), [](const tagAdvertInfo& a) {
            const QString image = QString::fromStdString(a.imgUrl);
            return !image.endsWith(QLatin1String(".swf"), Qt::CaseInsensitive);
        });
    if (advert == ret.advertInfos.end())
        return;
    // Without a separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is
    // taken as the name.
    const std::string name = advert->imgUrl.substr(advert->imgUrl.find_last_of("/\\") + 1);
    SetRegValue(TANSY_REG_KEY, "AdForSideBarDir", AdvertFolder() + name);
    SetRegValue(TANSY_REG_KEY, "AdForSideBarLink", advert->linkUrl);
}

CNimbraMsgDlg* CTansyApp::NimbraMsgDlg() const
{
    return m_pNimbraMsgDlg.data();
}

void CTansyApp::StartPushMsg()
{
    XLOG_FUNC_TRACE("CTansyApp::StartPushMsg");
    auto* window = new CNimbraMsgDlg();
    if (window->Create())
        m_pNimbraMsgDlg = window;
    else
        delete window;
    tagGetPushMsgRet ret;
    // The timer is made only if this first request is accepted; otherwise nothing repeats. A
    // failed window does not stop the request, since each tick tries to make a new one.
    if (GetPushMsg(Account(), ret, reinterpret_cast<void*>(&CTansyApp::GetPushMsgCallback), nullptr) != 0)
        return;
    const int interval =
        plat::GetProfileInt("Tansy", "GetNimbraPushMsgTime", kPushMsgIntervalMs, ConfigIni());
    m_pPushMsgTimer = std::make_unique<QTimer>();
    // A zero or negative setting falls back to the default, as a zero interval would fire the
    // timer continuously.
    m_pPushMsgTimer->setInterval(interval > 0 ? interval : kPushMsgIntervalMs);
    QObject::connect(m_pPushMsgTimer.get(), &QTimer::timeout, [this] { TimerGetPushMsgProc(); });
    m_pPushMsgTimer->start();
}

void CTansyApp::StopPushMsg()
{
    // The timer goes before the window it would remake. Both steps do nothing when there is no
    // timer or window, so ExitInstance can call this unconditionally.
    m_pPushMsgTimer.reset();
    delete m_pNimbraMsgDlg.data();
}

void CTansyApp::TimerGetPushMsgProc()
{
    XLOG_FUNC_TRACE("CTansyApp::TimerGetPushMsgProc");
    delete m_pNimbraMsgDlg.data();
    auto* window = new CNimbraMsgDlg();
    if (window->Create())
        m_pNimbraMsgDlg = window;
    else
        delete window;
    tagGetPushMsgRet ret;
    // The result is not needed: the timer keeps running, so the next tick asks again.
    GetPushMsg(Account(), ret, reinterpret_cast<void*>(&CTansyApp::GetPushMsgCallback), nullptr);
}

void CTansyApp::GetPushMsgCallback(int result, const tagGetPushMsgRet& ret)
{
    if (result != 0) {
        TANSY_LOG(LOG_INFO, "Get NimbraPushMsg failed!");
        return;
    }
    if (ret.pushMsgInfos.empty()) {
        TANSY_LOG(LOG_INFO, "PushMsg num is zero!");
        return;
    }
    CGuiCalls::Post([messages = ret.pushMsgInfos] {
        // The window is looked up when the queued call runs, not captured earlier, because a tick
        // or StopPushMsg may have deleted it meanwhile. Without a window the messages are dropped.
        if (CNimbraMsgDlg* window = theApp.NimbraMsgDlg())
            window->OnShowPushMsg(messages);
    });
}

void CTansyApp::FreeEnlargeSpace()
{
    XLOG_FUNC_TRACE("CTansyApp::FreeEnlargeSpace");
    RecordUserBehavior(kFreeSpaceRecord, WideToUtf8(g_CurUser.strMobileNum));
    const std::string format = plat::GetProfileString("Tansy", "FreeEnlargeUrl", "", ConfigIni());
    std::string token;
    getTokenByDomain("AAS", token);
    std::string url;
    // The format is a setting: its placeholders are filled as text, never handed to printf.
    if (!FillUrlTemplate(format, {token, WideToUtf8(g_CurUser.strPassID)}, url)) {
        TANSY_LOG(LOG_INFO, "FreeEnlargeUrl has more than two placeholders; not opened");
        return;
    }
    // An empty result, as when no address is configured, opens nothing.
    if (!url.empty())
        OpenWebLink(url);
}

std::wstring CTansyApp::GetSourceFrom() const
{
    const std::string& line = m_cmdLine.Text();
    const size_t at = line.find("&from=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + 6;
    // For "open&from=web&id=3" this yields "web". If no later '&' exists, the count is huge and
    // substr cuts it at the end of the line.
    return Utf8ToWide(line.substr(from, line.find('&', from) - from));
}

std::string CTansyApp::SourceHeader(const std::wstring& source)
{
    std::wstring clean;
    for (const wchar_t c : source)
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && c != 0x2028 && c != 0x2029)
            clean += c;
    if (clean.empty())
        return {};
    return "x-Source: " + WideToUtf8(clean) + "\r\n";
}
