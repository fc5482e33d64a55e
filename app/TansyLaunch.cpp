// The window launchers (Tansy.h): one entry per secondary window, so that the command window, the tray
// and the other windows ask for a window the same way and there is at most one of each kind. The
// launchers keep the checks that are theirs (a refused item list, the network, the debounce); a window
// that is not built yet is logged as missing, so that a request for it leaves a trace.
#include "app/CalendarFileStore.h"
#include "app/CreateNewSyncFolderDlg.h"
#include "app/InitSyncDirDlg.h"
#include "app/LoginDlg.h"
#include "app/OneClickMultiUploadDlg.h"
#include "app/OneClickUploadDlg.h"
#include "app/ProxySetDlg.h"
#include "app/Selfolderdlg.h"
#include "app/SetDlg.h"
#include "app/ShellViews.h"
#include "app/SoftVersionDlg.h"
#include "app/SetSyncFolderDlg.h"
#include "app/SyncFolderManageDlg.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/UnbindDlg.h"
#include "app/UpgradeDlgDUI.h"
#include "app/Upgrader.h"
#include "app/WndAddrBook.h"
#include "app/WndShare.h"
#include "app/VersionLookDlg.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QApplication>

#include <cstdlib>
#include <unistd.h>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// The one new-sync-folder dialog and the one first-run dialog (modeless; made and shown here).
QPointer<CCreateNewSyncFolderDlg> g_pCreateNewSyncFolderDlg;
QPointer<CSyncFolderManageDlg> g_pSyncFolderManageDlg;
QPointer<CInitSyncDirDlg> g_pInitSyncDirDlg;
QPointer<CSetSyncFolderDlg> g_pSetSyncFolderDlg;
// The cloud-folder choosers: one for uploads, one for saving a share. Each stays (hidden) after it
// closed, until the next of its role is opened.
QPointer<CSelfolderdlg> g_pUploadSelDlg;
QPointer<CSelfolderdlg> g_pShareSelDlg;

// The one versions window (remade for every file), update-check result and upgrade progress window.
QPointer<CVersionLookDlg> g_pVersionLookDlg;
QPointer<CSoftVersionDlg> g_pSoftVersionDlg;
QPointer<CUpgradeDlgDUI> g_pUpgradeDlg;

constexpr auto kVirtualDiskDebounce = std::chrono::milliseconds(300);
constexpr char kNetDownText[] = "网络不可用，请稍后再试！";
// The cloud folder the share-after-upload flows upload into.
constexpr char kShareFolderId[] = "00019700101000000069";
constexpr char kShareFolderName[] = "本地分享内容";

void LogMissing(const char* launcher, const char* window, const std::string& detail = {})
{
    TANSY_LOG(LOG_ERROR, "%s: the %s window is not built yet [%s]", launcher, window, detail.c_str());
}

// An item list the share and version windows take: every item has an id, and none is "EM".
bool IsOpenableList(const std::vector<tagVDItem>& items)
{
    for (const tagVDItem& item : items)
        if (item.ID.empty() || item.ID == u"EM")
            return false;
    return true;
}

// A chooser's folder name without its trailing separator.
std::string WithoutTrailingSeparator(std::string name)
{
    if (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    return name;
}

// The upload windows enter themselves into the list Terminate closes; windows gone are dropped first.
void AddCloseOnExit(std::vector<QPointer<QWidget>>& windows, QWidget* window)
{
    std::erase_if(windows, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
    windows.emplace_back(window);
}

// A new versions window for the file (the previous one goes), listing its versions.
void OpenVersionLook(const std::wstring& path, const std::wstring& contentId)
{
    delete g_pVersionLookDlg.data();
    auto* dialog = new CVersionLookDlg(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->Create()) {
        delete dialog;
        return;
    }
    g_pVersionLookDlg = dialog;
    dialog->move(CenterRectInWorkArea(dialog->width(), dialog->height()).topLeft());
    dialog->SetContentId(contentId);
    dialog->GetFileVerInfo(path, contentId);
    CTansyApp::BringWindowToFront(dialog);
}

bool TellNetworkDown()
{
    if (!g_bNetDown)
        return false;
    ShowUIMessageBox(QString::fromUtf8(kNetDownText), QStringLiteral("Brindle提示"), UIMB_ONEBUTTON,
                     UIMB_ICONWARN);
    return true;
}

std::string ListDetail(const std::vector<tagVDItem>& items, const std::string& localPath)
{
    std::string detail = std::to_string(items.size()) + " items";
    for (const tagVDItem& item : items)
        detail += ", " + plat::TextCodec::Utf16ToUtf8(item.ID);
    return localPath.empty() ? detail : detail + ", " + localPath;
}

CSelfolderdlg* OpenUploadChooser()
{
    // A chooser with a box open over it is left as it is; any other goes for a fresh one.
    if (g_pUploadSelDlg) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != g_pUploadSelDlg && modal->parentWidget() == g_pUploadSelDlg)
            return nullptr;
        delete g_pUploadSelDlg.data();
    }
    auto* chooser = new CSelfolderdlg();
    g_pUploadSelDlg = chooser;
    return chooser;
}

void ShowUploadChooser(CSelfolderdlg* chooser)
{
    if (!chooser->Create()) {
        delete chooser;
        return;
    }
    AddCloseOnExit(theApp.m_vecCloseOnExit, chooser);
    chooser->move(CenterRectInWorkArea(chooser->width(), chooser->height()).topLeft());
    chooser->show();
    CTansyApp::BringWindowToFront(chooser);
}

} // namespace

void CTansyApp::CreateSyncInfoDlg()
{
    XLOG_FUNC_TRACE("CTansyApp::CreateSyncInfoDlg");
    if (m_pSyncInfoDlg)
        return;
    auto* dlg = new CSyncInfoDlg();
    if (!dlg->Create()) {
        TANSY_LOG(LOG_ERROR, "CTansyApp::CreateSyncInfoDlg: the task list could not be made");
        delete dlg;
        return;
    }
    dlg->StartSideBarNotifier();
}

void CTansyApp::ShowSyncInfoDlg()
{
    XLOG_FUNC_TRACE("CTansyApp::ShowSyncInfoDlg");
    // Made once at start-up (CreateSyncInfoDlg); a start-up that could not make it has none to show.
    if (!m_pSyncInfoDlg) {
        LogMissing("ShowSyncInfoDlg", "task list");
        return;
    }
    TANSY_LOG(LOG_INFO, "ShowSyncInfoDlg");
    BringWindowToFront(m_pSyncInfoDlg);
}

void CTansyApp::ShowSyncInfoTips(int kind, const std::u16string& text)
{
    // The task-list window keeps the tip window and decides which tips show.
    if (!m_pSyncInfoDlg) {
        LogMissing("ShowSyncInfoTips", "task list", std::to_string(kind) + ", " + plat::TextCodec::Utf16ToUtf8(text));
        return;
    }
    m_pSyncInfoDlg->ShowTips(kind, Utf8ToWide(plat::TextCodec::Utf16ToUtf8(text)));
}

void CTansyApp::RefreshTaskTipsInfo()
{
    if (m_pSyncInfoDlg)
        m_pSyncInfoDlg->RefreshTaskTipsInfo();
}

void CTansyApp::CreateSetDlg()
{
    XLOG_FUNC_TRACE("CTansyApp::CreateSetDlg");
    if (m_pSetDlg)
        return;
    auto* dlg = new CSetDlg();
    if (!dlg->Create()) {
        TANSY_LOG(LOG_ERROR, "CTansyApp::CreateSetDlg: the settings window could not be made");
        delete dlg;
        return;
    }
    m_pSetDlg = dlg;
}

void CTansyApp::ShowSetDlg()
{
    XLOG_FUNC_TRACE("CTansyApp::ShowSetDlg");
    if (!m_pSetDlg) {
        LogMissing("ShowSetDlg", "settings");
        return;
    }
    PostUIMsg(m_pSetDlg, WM_UPDATE_SET_WND, 0, 0);
}

void CTansyApp::ShowSetProxyWnd(QWidget* returnWnd, bool show)
{
    XLOG_FUNC_TRACE("CTansyApp::ShowSetProxyWnd");
    if (!m_pProxySetDlg) {
        auto* dlg = new CProxySetDlg();
        if (!dlg->Create()) {
            delete dlg;
            return;
        }
        m_pProxySetDlg = dlg;
    }
    m_pProxySetDlg->InitSetting();
    m_pProxySetDlg->SetParentWnd(returnWnd);
    if (!show)
        return;
    m_pProxySetDlg->move(CenterRectInWorkArea(m_pProxySetDlg->width(), m_pProxySetDlg->height()).topLeft());
    BringWindowToFront(m_pProxySetDlg);
}

bool CTansyApp::FindOfficeInstallPath(std::string& path)
{
    std::string configured;
    if (!CCalendarFileStore::ConfiguredPath(configured) || ::access(configured.c_str(), F_OK) != 0)
        return false;
    TANSY_LOG(LOG_DEBUG, "The Outlook Path[%s]", configured.c_str());
    path = configured;
    return true;
}

void CTansyApp::ShowCalendarSyncForVD(uint64_t wParam)
{
    std::string path;
    if (!FindOfficeInstallPath(path)) {
        ShowUIMessageBox(QString::fromUtf8("需要安装Outlook2003以上版本，才能使用这个功能哦"), QString::fromUtf8("Brindle提示"),
                         UIMB_ONEBUTTON, UIMB_ICONDONE);
        return;
    }
    TANSY_LOG(LOG_INFO, "FindOfficeInstallPath Succ!");
    auto* text = new std::wstring(Utf8ToWide(path));
    if (!m_notifyTargets.Post(CNotifyTargets::Settings, WM_RUN_CAL_BY_VD, static_cast<uintptr_t>(wParam),
                              reinterpret_cast<intptr_t>(text))) {
        TANSY_LOG(LOG_ERROR, "ShowCalendarSyncForVD: no settings window");
        delete text;
    }
}

void CTansyApp::RenewAddressBookToken()
{
    XLOG_FUNC_TRACE("CTansyApp::RenewAddressBookToken");
    // The chain of completions rather than the blocking sign-in: this runs on the GUI thread, which must
    // not wait out up to three requests. Its end writes the tokens and tells the views (code 12).
    CLoginDlg::StartAddressBookChain();
}

void CTansyApp::ShowHelpWnd()
{
    LogMissing("ShowHelpWnd", "help");
}

void CTansyApp::ShowUpgrade()
{
    XLOG_FUNC_TRACE("CTansyApp::ShowUpgrade");
    if (Upgrader().IsRunning()) {
        // The running upgrader's download: its progress window, made once.
        if (!g_pUpgradeDlg) {
            auto* dialog = new CUpgradeDlgDUI(nullptr);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            if (!dialog->Create()) {
                delete dialog;
                return;
            }
            g_pUpgradeDlg = dialog;
            AddCloseOnExit(m_vecCloseOnExit, dialog);
        }
        BringWindowToFront(g_pUpgradeDlg);
        return;
    }
    const std::string current = WideToUtf8(GetAppVersion());
    tagCheckVersionReq req;
    req.conditionList = {{"version", current}, {"clientType", "410"}};
    tagCheckVersionRet ret;
    CheckClientVersion(req, ret, nullptr, nullptr);
    delete g_pSoftVersionDlg.data();
    auto* dialog = new CSoftVersionDlg(Upgrader(), nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetVersion(QString::fromStdString(current),
                       ret.iClientVersion ? QString::fromStdString(plat::TextCodec::AnsiToUtf8(ret.clientVersion.strVersion))
                                          : QString());
    if (!dialog->Create()) {
        delete dialog;
        return;
    }
    g_pSoftVersionDlg = dialog;
    AddCloseOnExit(m_vecCloseOnExit, dialog);
    BringWindowToFront(dialog);
}

void CTansyApp::ShowShareWnd(const std::u16string& list, const std::string& localPath)
{
    std::vector<tagVDItem> items;
    GetSelectItem(items, list);
    if (!IsOpenableList(items))
        return;
    TANSY_LOG(LOG_INFO, "ShowShareWnd: sharing [%s]", ListDetail(items, localPath).c_str());
    if (m_pWndShare) {
        // The SMS address book is open over it: the new request waits for it.
        if (!m_pWndShare->isEnabled()) {
            TANSY_LOG(LOG_INFO, "ShowShareWnd: the share window is busy, the request is dropped");
            return;
        }
        if (m_pWndShare->IsUploading()) {
            m_pWndShare->OnBnClickedCancel();
            if (m_pWndShare->IsUploading())
                return;
        }
        delete m_pWndShare.data();
    }
    auto* window = new CWndShare();
    window->SetLocalPath(localPath);
    window->SetVDData(items);
    if (!window->Create()) {
        delete window;
        return;
    }
    m_pWndShare = window;
    AddCloseOnExit(m_vecCloseOnExit, window);
    window->BringToFront();
}

void CTansyApp::DrawVirtualDiskOverlayIcon(int code, const std::wstring& id)
{
    plat::CopyData request;
    request.dwData = static_cast<uint64_t>(code);
    if (code != 0) {
        // The id without its terminator, UTF-16 as the views read it.
        for (char16_t unit : plat::TextCodec::Utf8ToUtf16(WideToUtf8(id))) {
            request.bytes.push_back(static_cast<char>(unit & 0xFF));
            request.bytes.push_back(static_cast<char>(unit >> 8));
        }
    }
    const int sent = Untils::SendCopyData2VD(request);
    TANSY_LOG(misc::LOG_INFO, "DrawVirtualDiskOverlayIcon %d: %d", code, sent);
}

void CTansyApp::ShowAddrBookWnd(const std::u16string& list, const std::string& localPath)
{
    std::vector<tagVDItem> items;
    GetSelectItem(items, list);
    if (!IsOpenableList(items) || items.empty())
        return;
    TANSY_LOG(LOG_INFO, "ShowAddrBookWnd: sharing [%s]", ListDetail(items, localPath).c_str());
    if (m_pWndAddrBook) {
        // Not while it invites or lists the people already sharing: the request is dropped.
        if (m_pWndAddrBook->IsBusy()) {
            TANSY_LOG(LOG_INFO, "ShowAddrBookWnd: the address book is busy, the request is dropped");
            return;
        }
        delete m_pWndAddrBook.data();
    }
    auto* window = new CWndAddrBook();
    window->SetVDData(false, L"", items);
    window->SetLocalPath(Utf8ToWide(localPath));
    if (!window->Create()) {
        delete window;
        return;
    }
    m_pWndAddrBook = window;
    AddCloseOnExit(m_vecCloseOnExit, window);
    window->BringToFront();
}

void CTansyApp::ShowSmsAddrBook(const std::wstring& linkId, const std::vector<tagVDItem>& items)
{
    if (m_pWndAddrBook) {
        if (m_pWndAddrBook->IsBusy()) {
            TANSY_LOG(LOG_INFO, "ShowSmsAddrBook: the address book is busy, the request is dropped");
            return;
        }
        delete m_pWndAddrBook.data();
    }
    if (!m_pWndShare || items.empty())
        return;
    auto* window = new CWndAddrBook();
    window->SetVDData(true, linkId, items);
    // The share window waits for the address book; it takes requests again when the book closes.
    m_pWndShare->setEnabled(false);
    if (!window->Create()) {
        delete window; // enables the share window again
        return;
    }
    m_pWndAddrBook = window;
    AddCloseOnExit(m_vecCloseOnExit, window);
    window->BringToFront();
}

void CTansyApp::ShowVersionLook(const std::u16string& list)
{
    if (TellNetworkDown())
        return;
    std::vector<tagVDItem> items;
    GetSelectItem(items, list);
    if (!IsOpenableList(items) || items.empty())
        return;
    // The last item's versions are shown; its name stands for the path (no local file beside it).
    OpenVersionLook(Utf8ToWide(plat::TextCodec::Utf16ToUtf8(items.back().Name)),
                    Utf8ToWide(plat::TextCodec::Utf16ToUtf8(items.back().ID)));
}

void CTansyApp::GetFileVersion(const std::string& localPath)
{
    if (TellNetworkDown())
        return;
    std::string remoteId;
    if (IDatabase* db = UIDatabase())
        db->GetRemoteIdByLocalPath(localPath, remoteId);
    if (remoteId.empty())
        return;
    OpenVersionLook(Utf8ToWide(localPath), AnsiToWide(remoteId));
}

void CTansyApp::ShowShareSelWnd()
{
    delete g_pShareSelDlg.data();
    auto* chooser =
        new CSelfolderdlg(QStringLiteral("选择共享转存目录"), QStringLiteral("请选择需要转存的云端位置"));
    if (!chooser->Create()) {
        delete chooser;
        return;
    }
    g_pShareSelDlg = chooser;
    AddCloseOnExit(m_vecCloseOnExit, chooser);
    chooser->move(CenterRectInWorkArea(chooser->width(), chooser->height()).topLeft());
    chooser->show();
    chooser->SetShareSave(true);
}

void CTansyApp::ShareChangExist(const std::string& catalogId)
{
    if (catalogId.empty())
        return;
    std::string bytes = catalogId;
    bytes.push_back('\0');
    Untils::SendCopyData2FirstVD({VD_COPYDATA_SHARE_CHANGE, 0, std::move(bytes)});
}

void CTansyApp::ShowShareErrorBox(int code)
{
    QString text;
    switch (code) {
    case 200000504:
        text = QStringLiteral("文件层数过长，部分文件转存失败！");
        break;
    case 200000500:
        text = QStringLiteral("系统异常，请稍后重试！");
        break;
    case 200000407:
        text = QStringLiteral("Brindle剩余空间不足，请清理文件留出足够空间后再试！");
        break;
    default:
        text = QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(code)));
        break;
    }
    ShowUIMessageBox(text, QStringLiteral("提示"), UIMB_ONEBUTTON, 0);
}

void CTansyApp::ShowSyncMangeWindow(bool repaint)
{
    TANSY_LOG(LOG_INFO, "ShowSyncMangeWindow: [%s]", repaint ? "repaint" : "");
    // While one of its boxes is up the open window stays as it is; otherwise a fresh one replaces it.
    if (g_pSyncFolderManageDlg && g_pSyncFolderManageDlg->IsBusy())
        return;
    delete g_pSyncFolderManageDlg.data();
    auto* window = new CSyncFolderManageDlg(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Create()) {
        delete window;
        return;
    }
    g_pSyncFolderManageDlg = window;
    window->move(CenterRectInWorkArea(window->width(), window->height()).topLeft());
    BringWindowToFront(window);
}

void CTansyApp::ShowCreatNewSyncFolder(const std::string& parentPath)
{
    TANSY_LOG(LOG_INFO, "ShowCreatNewSyncFolder: in [%s]", parentPath.c_str());
    // A fresh dialog each time: the one of an earlier command goes first.
    delete g_pCreateNewSyncFolderDlg.data();
    auto* dialog = new CCreateNewSyncFolderDlg(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->Create()) {
        delete dialog;
        return;
    }
    g_pCreateNewSyncFolderDlg = dialog;
    dialog->move(CenterRectInWorkArea(dialog->width(), dialog->height()).topLeft());
    BringWindowToFront(dialog);
    dialog->GetData(parentPath);
}

void CTansyApp::ShowUpLoadSelFileDlg(const std::string& localPath)
{
    XLOG_FUNC_TRACE("CTansyApp::ShowUpLoadSelFileDlg");
    CSelfolderdlg* chooser = OpenUploadChooser();
    if (!chooser)
        return;
    chooser->SetUploadFile(localPath);
    ShowUploadChooser(chooser);
}

void CTansyApp::ShowMultiUploadSelFileDlg(const std::vector<std::string>& paths)
{
    XLOG_FUNC_TRACE("CTansyApp::ShowMultiUploadSelFileDlg");
    if (paths.empty())
        return;
    TANSY_LOG(LOG_INFO, "ShowMultiUploadSelFileDlg: %zu paths", paths.size());
    CSelfolderdlg* chooser = OpenUploadChooser();
    if (!chooser)
        return;
    chooser->SetUploadFiles(paths);
    ShowUploadChooser(chooser);
}

COneClickUploadDlg* CTansyApp::BeginOneClickUpload(const std::string& localPath, int mode,
                                                   const std::string& folderId, const std::string& folderName,
                                                   QWidget* notify)
{
    XLOG_FUNC_TRACE("CTansyApp::BeginOneClickUpload");
    auto* window = new COneClickUploadDlg();
    if (mode != COneClickUploadDlg::kCallerExplorer) {
        window->SetOneClickUploadInfo(localPath, kShareFolderId, QString::fromUtf8(kShareFolderName), mode);
        if (mode == COneClickUploadDlg::kCallerShare)
            window->SetShareRequest(m_shareInvite);
    } else {
        const std::string name = WithoutTrailingSeparator(folderName);
        window->SetOneClickUploadInfo(localPath, folderId,
                                      QString::fromStdString(plat::TextCodec::AnsiToUtf8(name)), mode);
    }
    window->SetNotifyWnd(notify);
    if (!window->Create()) {
        delete window;
        return nullptr;
    }
    AddCloseOnExit(m_vecCloseOnExit, window);
    if (mode == COneClickUploadDlg::kCallerShare) {
        SetTrayState(0x10001);
    } else if (mode != COneClickUploadDlg::kCallerWindow) {
        window->move(CenterRectInWorkArea(window->width(), window->height()).topLeft());
        window->show();
    }
    return window;
}

bool CTansyApp::BeginOneClickMultiUpload(const std::vector<std::string>& paths, const std::string& folderId,
                                         const std::string& folderName)
{
    XLOG_FUNC_TRACE("CTansyApp::BeginOneClickMultiUpload");
    const std::string name = WithoutTrailingSeparator(folderName);
    auto* window = new COneClickMultiUploadDlg();
    window->SetUploadInfo(folderId, paths, QString::fromStdString(plat::TextCodec::AnsiToUtf8(name)));
    if (!window->Create()) {
        TANSY_LOG(LOG_ERROR, "New COneClickMultiUploadDlg Fail!");
        delete window;
        return false;
    }
    AddCloseOnExit(m_vecCloseOnExit, window);
    window->move(CenterRectInWorkArea(window->width(), window->height()).topLeft());
    window->show();
    return true;
}

void CTansyApp::ShowSyncSetWindow(const std::string& localPath)
{
    TANSY_LOG(LOG_INFO, "ShowSyncSetWindow(%s)", localPath.c_str());
    // A new request replaces the open window, but not while one of its boxes or the picker runs inside
    // it: that window is then brought forward as it is.
    if (g_pSetSyncFolderDlg && g_pSetSyncFolderDlg->IsBusy()) {
        BringWindowToFront(g_pSetSyncFolderDlg);
        return;
    }
    delete g_pSetSyncFolderDlg.data();
    auto* window = new CSetSyncFolderDlg(g_CurUser.strMobileNum);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->Create()) {
        delete window;
        return;
    }
    window->SetLocalPath(localPath);
    g_pSetSyncFolderDlg = window;
    AddCloseOnExit(m_vecCloseOnExit, window);
    window->move(CenterRectInWorkArea(window->width(), window->height()).topLeft());
    BringWindowToFront(window);
    TANSY_LOG(LOG_INFO, "ShowSyncSetWindow: the window is shown for %s", localPath.c_str());
}

void CTansyApp::ShowInitSyncDirDlg()
{
    // While the dialog of an earlier check is there, nothing new is made or shown.
    if (g_pInitSyncDirDlg)
        return;
    auto* dialog = new CInitSyncDirDlg(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->Create()) {
        delete dialog;
        return;
    }
    g_pInitSyncDirDlg = dialog;
}

void CTansyApp::ShowUnbindDlg()
{
    XLOG_FUNC_TRACE("CTansyApp::ShowUnbindDlg");
    CUnbindDlg dialog(nullptr);
    dialog.DoModal();
}

void CTansyApp::ShowUploadLogWnd()
{
    LogMissing("ShowUploadLogWnd", "log upload");
}

bool CTansyApp::OpenVirtualDisk()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_bVirtualDiskOpened && now - m_lastVirtualDiskOpen < kVirtualDiskDebounce)
        return false;
    m_bVirtualDiskOpened = true;
    m_lastVirtualDiskOpen = now;
    OpenInShellHost(CLOUD_DRIVE_PLACE);
    return true;
}

bool CTansyApp::OpenInShellHost(const std::string& place, const std::string& item)
{
    if (CShellViews::OpenPlace(place, item) == 0)
        return true;
    // TANSY_SHELL_HOST names another host program; set and empty, none is started (the program's
    // own tests, whose runs must leave no window process behind).
    const char* other = std::getenv("TANSY_SHELL_HOST");
    if (other && !*other)
        return true;
    const std::string host = other ? std::string(other) : plat::Folders::Join(GetProgramDir(), "TansyHost");
    std::vector<std::string> args{place};
    if (!item.empty())
        args.push_back(item);
    if (StartProgram(host, args))
        return true;
    TANSY_LOG(LOG_ERROR, "OpenInShellHost: %s did not start", host.c_str());
    return false;
}
