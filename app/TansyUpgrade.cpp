// The upgrade decision (Tansy.h): whether the server offers a newer client, what is recorded about it in
// the upgrader's work folder, whether the user is asked, when the upgrader starts and when a forced
// upgrade ends the program.
//
//   IsUpgrade ─ upgrader's CheckVersion ─ "versioninfo.xml" (version, url, md5) ─ package digest
//     ─ "Update.ini" [VERSION] UPDATE_VERSION / UPDATE_VERSION_TIPS ─ by answer:
//       optional: "DowldStat.ini" force 0; verified package: the prompt once per process
//       forced:   the notice; "DowldStat.ini" force 1; the caller ends the program
//     ─ the upgrader started unless it runs or the user declined
//
// The upgrader's work files lie in "Upgrade/temp" of the user's settings folder, beside the "Update.ini"
// the upgrade prompt's check box writes (MsgBoxCal::UpdateIniPath).
#include "app/GlobalConst.h"
#include "app/Tansy.h"
#include "app/Upgrader.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/DlgMessageBoxCal.h"
#include "upgrade/UpgradeFiles.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>

using misc::LOG_INFO;

std::atomic<bool> g_bHasNewVersion{false};
std::atomic<bool> g_bUpgradePromptShown{false};

namespace {

constexpr char kCaption[] = "版本更新";
constexpr char kText[] = "有新版本咯，赶紧去升级体验最新功能吧！";
// The prompt of an optional upgrade: update picture, "升级" and "取消", check box "不再提醒".
constexpr unsigned kPromptFlags = 0x7003;
// The notice of a forced upgrade: update picture, "确定" only.
constexpr unsigned kNoticeFlags = 0x3801;
constexpr int kPromptUpgrade = 1;

// The upgrader's work folder and the two INI files the decision reads and writes.
struct tagUpgradeFiles
{
    tagUpgradeFiles() : dir(UpgradeTempFolder())
    {
        update.SetFileName(MsgBoxCal::UpdateIniPath());
        download.SetFileName(plat::Folders::Join(dir, DOWNLOAD_STATE_FILE));
    }

    std::string dir;
    CIniFile update;
    CIniFile download;
};

tagVersionInfo RecordedOffer(const std::string& dir)
{
    tagVersionInfo info;
    ReadVersionInfo(plat::Folders::Join(dir, VERSION_INFO_FILE), info);
    return info;
}

// The installer copy the upgrader made for the recorded offer has the offered MD5 (in either case).
bool PackageVerified(const std::string& dir, const tagVersionInfo& info)
{
    if (info.url.empty())
        return false;
    std::string digest;
    MD5FileToHex(digest, InstallerPath(PackagePath(dir, info.url)).c_str());
    return DigestEquals(digest, info.md5);
}

// Records a newly offered version: the first one when nothing is recorded yet, and a version that
// differs from the running one and from the recorded one clears an earlier do-not-remind choice.
void RecordNewVersion(tagUpgradeFiles& files, const std::string& current, const std::string& offered,
                      const char* logPrefix, const char* tipsName)
{
    std::string stored;
    if (files.update.SectionExists(VERSION)) {
        stored = files.update.GetString(VERSION, UPDATE_VERSION);
    } else {
        files.update.WriteString(VERSION, UPDATE_VERSION, offered);
        TANSY_LOG(LOG_INFO, "%s,Update.ini the key UPDATE_VERSION = %s", logPrefix, offered.c_str());
    }
    if (CTansyApp::CompareVersion(current, offered) != 0 && CTansyApp::CompareVersion(offered, stored) != 0) {
        files.update.WriteString(VERSION, UPDATE_VERSION_TIPS, "0");
        files.update.WriteString(VERSION, UPDATE_VERSION, offered);
        TANSY_LOG(LOG_INFO, "%s,Update.ini the key %s = %s", logPrefix, tipsName, "0");
        TANSY_LOG(LOG_INFO, "%s,Update.ini the key UPDATE_VERSION = %s", logPrefix, offered.c_str());
    }
}

// Whether the prompt of an optional upgrade may show, and if so marks it shown: at most once per process,
// and never after the user asked not to be reminded of this version.
bool TakePrompt(const tagUpgradeFiles& files)
{
    const std::string tips = files.update.GetString(VERSION, UPDATE_VERSION_TIPS);
    if (!tips.empty() && tips != "0")
        return false;
    // The check and the mark are one step: the GUI thread and the network thread may both get here.
    return !g_bUpgradePromptShown.exchange(true);
}

// 1 "升级", 2 "取消" or closed, -1 when no box could be made.
int ShowPrompt()
{
    return MsgBoxCal::DoMessageBoxCal(QString::fromUtf8(kText), QString::fromUtf8(kCaption), kPromptFlags);
}

void ShowForcedNotice()
{
    MsgBoxCal::DoMessageBoxCal(QString::fromUtf8(kText), QString::fromUtf8(kCaption), kNoticeFlags);
}

// Without a prompt (0) or after "升级" (1) the upgrader starts, unless it already runs.
void StartUpgraderAfter(IUpgrader& upgrader, int answer)
{
    if ((answer == 0 || answer == kPromptUpgrade) && !upgrader.IsRunning() && !upgrader.Start())
        TANSY_LOG(LOG_INFO, "the upgrader could not be started");
}

} // namespace

std::vector<int> CTansyApp::SplitString(const std::string& text, char separator)
{
    std::vector<int> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(std::atoi(text.substr(from, at - from).c_str()));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

int CTansyApp::CompareVersion(const std::string& a, const std::string& b)
{
    const std::vector<int> left = SplitString(a, '.');
    const std::vector<int> right = SplitString(b, '.');
    if (left.size() != right.size())
        return -2;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return left[i] > right[i] ? 1 : -1;
    return 0;
}

void CTansyApp::SetUpgradeShow()
{
    g_bUpgradePromptShown = true;
}

IUpgrader& CTansyApp::Upgrader()
{
    static CUpgrader upgrader;
    return m_pUpgrader ? *m_pUpgrader : upgrader;
}

std::string CTansyApp::LocalUpgradeVersion()
{
    return plat::GetProfileString("Upgrade", "AppVersion", "", GetProgramPath() + "Upgrade.ini", 1024);
}

bool CTansyApp::IsUpgrade()
{
    XLOG_FUNC_TRACE("CTansyApp::IsUpgrade");
    const std::string local = LocalUpgradeVersion();
    TANSY_LOG(LOG_INFO, "Before Login upgrade LocalVersion %s", local.c_str());
    const int result = Upgrader().CheckVersion(local.c_str());

    tagUpgradeFiles files;
    const std::string current = WideToUtf8(GetAppVersion());
    const tagVersionInfo info = RecordedOffer(files.dir);
    const bool verified = PackageVerified(files.dir, info);
    RecordNewVersion(files, current, info.version, "Tansy IsUpgrade()", "UPDATE_VERSION_TIP");

    int answer = 0;
    switch (result) {
    case UPGRADE_OPTIONAL:
        g_bHasNewVersion = true;
        files.download.WriteString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, "0");
        if (verified) {
            if (!TakePrompt(files))
                return false;
            answer = ShowPrompt();
        }
        break;
    case UPGRADE_FORCED:
        ShowForcedNotice();
        files.download.WriteString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, "1");
        break;
    default:
        return false;
    }
    StartUpgraderAfter(Upgrader(), answer);
    return result == UPGRADE_FORCED;
}

void CTansyApp::CheckUpgradeVersion()
{
    XLOG_FUNC_TRACE("CTansyApp::CheckUpgradeVersion");
    const int result = Upgrader().CheckVersion(LocalUpgradeVersion().c_str());
    if (result == UPGRADE_OPTIONAL || result == UPGRADE_FORCED)
        g_bHasNewVersion = true;
}

bool CTansyApp::OnNewVersionNotice(const std::wstring& version)
{
    XLOG_FUNC_TRACE("CTansyApp::OnNewVersionNotice");
    tagUpgradeFiles files;
    RecordNewVersion(files, WideToUtf8(GetAppVersion()), WideToUtf8(version), "TrayMessage()",
                     "UPDATE_VERSION_TIPS");
    int answer = 0;
    if (PackageVerified(files.dir, RecordedOffer(files.dir))) {
        if (!TakePrompt(files))
            return false;
        answer = ShowPrompt();
    }
    StartUpgraderAfter(Upgrader(), answer);
    return true;
}

void CTansyApp::OnForcedUpgradeNotice(const std::wstring& url)
{
    XLOG_FUNC_TRACE("CTansyApp::OnForcedUpgradeNotice");
    const QString caption = QString::fromUtf8(kCaption);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == caption) {
            BringWindowToFront(window);
            return;
        }
    }
    ShowForcedNotice();
    OpenWebLink(WideToUtf8(url));
    // This client may no longer be used: the program leaves through its own shutdown.
    TANSY_LOG(LOG_INFO, "forced upgrade: the program ends");
    Terminate();
}
