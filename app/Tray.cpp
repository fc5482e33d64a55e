// The tray icon, its states, menu and tip (Tray.h).
#include "app/Tray.h"

#include "app/SyncInfoDlg.h"

#include "app/GlobalConst.h"
#include "app/HelpDlg.h"
#include "app/LoginDlg.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/TrayTipDlg.h"
#include "app/UrlTemplate.h"
#include "engine/tansyi.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QScreen>

#include <map>
#include <mutex>

using misc::LOG_INFO;
using plat::Folders;

namespace {

// The callback registrations by icon id; posted events find their tray here, so an event posted
// while the tray goes is dropped.
std::mutex g_registrationLock;
std::map<int, CTray::Callback> g_registrations;

constexpr size_t kMaxTipChars = 127;
// The login window's retry request.
constexpr unsigned kLoginRetryMsg = 1328;
// The separators of the signed-in menu.
constexpr long kSeparatorIds[] = {401, 402, 403, 404};

QIcon TrayPicture(const char* name)
{
    return QIcon(
        QString::fromStdString(Folders::Join(Folders::InstallDir(), std::string("images/tray/") + name)));
}

const QPixmap* MenuImage(const char* name)
{
    // The name goes into the resource pattern: "Setting" asks the skin for
    // "TrayMenu_SettingImage".
    return DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayMenu_%1Image").arg(QLatin1String(name)));
}

_st_menu_data Entry(long id, const wchar_t* name, int enable, const char* image = nullptr)
{
    _st_menu_data entry;
    entry.lId = id;
    entry.strName = name;
    entry.nEnable = enable;
    if (image)
        entry.pIcon = MenuImage(image);
    return entry;
}

_st_menu_data Separator(long id)
{
    _st_menu_data entry;
    entry.lId = id;
    entry.nSeparator = 1;
    entry.nEnable = 0;
    return entry;
}

std::string LastComponent(const std::string& path)
{
    // Trailing slashes are cut first, or the name after the last slash would be empty:
    // "/home/a/Docs/" gives "Docs". A path without a slash comes back whole.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string TrayAccount()
{
    return WideToUtf8(g_CurUser.strLoginName);
}

std::string TrayConfigIni()
{
    return CTansyApp::ConfigIniPath();
}

// The menu's web entries and the Config.ini keys that hold their addresses.
constexpr struct
{
    long id;
    const char* key;
} kWebEntries[] = {{103, "WebMainPage"},  {104, "WebRecycleUrl"},   {105, "WebTimelineUrl"},
                   {108, "ShareManage"},  {109, "SearchCloudFile"}, {203, "HelpCenter"}};

// An entry whose address is not set opens nothing: it is shown grey, and the log says which key.
void DisableWebEntriesWithoutAddress(std::vector<_st_menu_data>& items, const std::string& ini)
{
    for (_st_menu_data& entry : items) {
        // Submenus first: the help centre (203) sits below the help entry and would be missed by a
        // flat loop. An entry that is already grey is not looked up, so it adds no log line.
        DisableWebEntriesWithoutAddress(entry.vecSubMenu, ini);
        for (const auto& web : kWebEntries)
            if (entry.lId == web.id && entry.nEnable &&
                plat::GetProfileString("Tansy", web.key, "", ini, 1024).empty()) {
                TANSY_LOG(LOG_INFO, "%s in Config.ini is empty: its menu entry is disabled", web.key);
                entry.nEnable = 0;
            }
    }
}

// The account's own settings file.
std::string AccountSettingsIni()
{
    return Folders::Join(Folders::Join(theApp.m_szAppDataDir, WideToUtf8(g_CurUser.strMobileNum)),
                         "NimbraSet.ini");
}

} // namespace

CTray::CTray()
{
    m_animTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_animTimer, &QTimer::timeout, this, [this] { OnAnimateTick(); });
}

CTray::~CTray()
{
    Destroy();
}

// Loads the pictures and makes the icon object, which stays hidden until Add. A repeated call
// reloads the pictures but keeps the existing icon, so its activated signal is not connected
// twice.
int CTray::Create()
{
    XLOG_FUNC_TRACE("CTray::Create");
    m_icons.normal = TrayPicture("normal.png");
    m_icons.offline = TrayPicture("offline.png");
    m_icons.paused = TrayPicture("paused.png");
    m_icons.signing = TrayPicture("signing.png");
    m_icons.syncing = {TrayPicture("syncing1.png"), TrayPicture("syncing2.png"), TrayPicture("syncing3.png"),
                       TrayPicture("syncing4.png")};
    if (!m_pIcon) {
        m_pIcon = std::make_unique<QSystemTrayIcon>();
        connect(m_pIcon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { OnActivated(reason); });
    }
    return 1;
}

void CTray::RegisterCallback(Callback callback)
{
    std::lock_guard<std::mutex> lock(g_registrationLock);
    // There is one slot, kTrayId: registering again replaces the earlier callback.
    g_registrations[kTrayId] = std::move(callback);
    m_bRegistered = true;
}

// Puts the stored tip and picture on the desktop. SetTip and SetIcons may run earlier: until
// m_bAdded is set they just store their values, and this call hands them over. It fails before
// Create or when the desktop has no notification area, and may then be tried again.
bool CTray::Add()
{
    XLOG_FUNC_TRACE("CTray::Add");
    if (!m_pIcon)
        return false;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        TANSY_LOG(LOG_INFO, "托盘图标添加失败: the desktop has no notification area");
        return false;
    }
    m_pIcon->setToolTip(QString::fromStdWString(m_strTip));
    m_pIcon->setIcon(m_currentIcon);
    m_pIcon->show();
    m_bAdded = true;
    return true;
}

void CTray::SetTip(const std::wstring& tip)
{
    // Cuts the text to its first 127 wide characters; a shorter tip is kept whole.
    m_strTip = tip.substr(0, kMaxTipChars);
    if (m_pIcon && m_bAdded)
        m_pIcon->setToolTip(QString::fromStdWString(m_strTip));
}

// Replaces the frames and starts again at the first. The timer is not touched, so an animation
// that is running goes on with the new frames. With an empty list or a null picture the icon on
// display stays as it was.
void CTray::SetIcons(std::vector<QIcon> frames)
{
    m_frames = std::move(frames);
    m_nFrame = 0;
    m_currentIcon = m_frames.empty() ? QIcon() : m_frames.front();
    if (m_pIcon && m_bAdded && !m_currentIcon.isNull())
        m_pIcon->setIcon(m_currentIcon);
}

void CTray::StartAnimate(int ms)
{
    // Stopping first brings the old run back to frame 0, so the new interval starts from the first
    // picture.
    StopAnimate();
    m_bAnimating = true;
    m_animTimer.start(ms);
}

void CTray::StopAnimate()
{
    m_animTimer.stop();
    m_bAnimating = false;
    // A frame other than 0 means that a later picture, or the blank half of a blink, may be on
    // display; the first picture is put back so the icon does not stay blank. At frame 0 there is
    // nothing to redraw.
    if (m_nFrame != 0 && !m_frames.empty()) {
        m_nFrame = 0;
        m_currentIcon = m_frames.front();
        if (m_pIcon && m_bAdded)
            m_pIcon->setIcon(m_currentIcon);
    }
}

// One frame cycles; a single frame blinks (the frame, then no icon).
void CTray::OnAnimateTick()
{
    if (!m_bAnimating || m_frames.empty())
        return;
    if (m_frames.size() >= 2) {
        // Four pictures run 0, 1, 2, 3 and back to 0.
        m_nFrame = (m_nFrame + 1) % static_cast<int>(m_frames.size());
        m_currentIcon = m_frames[m_nFrame];
    } else {
        // With a single picture m_nFrame is a phase and not an index: 1 stands for the blank half,
        // and m_frames[1] does not exist. StopAnimate relies on the value being non-zero then.
        m_nFrame = m_nFrame == 0 ? 1 : 0;
        m_currentIcon = m_nFrame == 0 ? m_frames.front() : QIcon();
    }
    if (m_pIcon && m_bAdded)
        m_pIcon->setIcon(m_currentIcon);
}

// Takes the icon down and drops everything built on it. The destructor calls it too, so it must
// bear a second run: the pointers are tested or reset and the flags are cleared. Erasing the
// registration is what makes events still waiting in the GUI queue find no callback in Deliver.
void CTray::Destroy()
{
    StopAnimate();
    if (m_pIcon) {
        m_pIcon->hide();
        m_pIcon.reset();
    }
    m_bAdded = false;
    m_frames.clear();
    m_currentIcon = QIcon();
    // The slot is shared by id, so a tray that did not register must not erase the entry of one
    // that did.
    if (m_bRegistered) {
        std::lock_guard<std::mutex> lock(g_registrationLock);
        g_registrations.erase(kTrayId);
        m_bRegistered = false;
    }
    MenuCreator::DestroyMenu();
    m_pTrayTip.reset();
    m_pAboutDlg.reset();
}

// Sets the tip and the pictures of a state; a value without a case leaves both as they are. In the
// two animated states SetIcons comes before StartAnimate, so that the timer starts on the new
// frames. Signing in alternates two pictures, syncing runs through four.
void CTray::ShowState(int state)
{
    switch (state) {
    case APP_STATE_NOLOGIN:
        SetTip(L"Brindle:\n未登录,正在等待登录...");
        SetIcons({m_icons.offline});
        break;
    case APP_STATE_RELOGIN:
        SetTip(L"正在重试登录...");
        SetIcons({m_icons.offline});
        break;
    case APP_STATE_WAITLOGIN:
        SetTip(L"Brindle:\n正在等待登录...");
        SetIcons({m_icons.offline});
        break;
    case APP_STATE_LOGINING:
        SetTip(L"Brindle:\n正在登录...");
        SetIcons({m_icons.signing, m_icons.offline});
        StartAnimate(kSigningInterval);
        break;
    case APP_STATE_NORMAL:
        SetTip(L"Brindle");
        SetIcons({m_icons.normal});
        break;
    case APP_STATE_RECONNECTED:
        SetTip(L"Brindle");
        SetIcons({m_icons.paused});
        break;
    case APP_STATE_DISCONNECT:
        SetTip(theApp.m_bIsLoginSuccess ? L"Brindle:\n连接异常,正在等待重新登录..." : L"正在重试登录...");
        SetIcons({m_icons.offline});
        break;
    case APP_STATE_SYNCING:
        SetTip(L"");
        SetIcons(m_icons.syncing);
        StartAnimate(kSyncingInterval);
        break;
    default:
        break;
    }
}

void CTray::Deliver(int id, int event)
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(g_registrationLock);
        const auto found = g_registrations.find(id);
        if (found == g_registrations.end())
            return;
        // Copied under the lock and called after it is released: a callback that registers again
        // or destroys the tray takes the same non-recursive mutex and would otherwise deadlock.
        callback = found->second;
    }
    // Read at delivery, so a posted event carries the pointer's position when it is handled, not
    // when it was posted.
    const QPoint cursor = QCursor::pos();
    callback(event, cursor.x(), cursor.y());
}

void CTray::PostEvent(int event)
{
    // The lambda captures the event but not the tray, which may be gone when it runs; the lookup
    // by id in Deliver decides whether anyone still listens.
    CGuiCalls::Post([event] { Deliver(kTrayId, event); });
}

void CTray::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Translates Qt's reasons into the mouse events the callback expects. Reasons without a case,
    // such as a middle click, are dropped.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // The pointer is over the icon when it is clicked: what hovering would show comes first.
        for (int event : {kMouseMove, kLButtonDown, kLButtonUp, kClick})
            Deliver(kTrayId, event);
        break;
    case QSystemTrayIcon::DoubleClick:
        Deliver(kTrayId, kLButtonDblClk);
        break;
    case QSystemTrayIcon::Context:
        Deliver(kTrayId, kRButtonDown);
        break;
    default:
        break;
    }
}

// Makes the tip window at first use. It is stored only once Create has succeeded, so after a
// failure the next call tries again; callers must be ready for null.
CTrayTipDlg* CTray::TrayTip()
{
    if (!m_pTrayTip) {
        auto tip = std::make_unique<CTrayTipDlg>();
        if (!tip->Create())
            return nullptr;
        m_pTrayTip = std::move(tip);
    }
    return m_pTrayTip.get();
}

void CTray::ShowProgressTip()
{
    CTrayTipDlg* tip = TrayTip();
    // The window may have been made by now, but it is shown only when IsForbidTimeout returns
    // true.
    if (!tip || !CTrayTipDlg::IsForbidTimeout())
        return;
    CMenuDlg* menu = MenuCreator::GetMenuHwnd();
    // While the tray menu is visible the tip keeps its present place; otherwise it is moved above
    // the tray before it shows.
    if (!menu || !menu->isVisible())
        tip->PlaceAboveTray();
    tip->show();
    tip->raise();
}

void CTray::ShowTrayTip(int kind)
{
    CTrayTipDlg* tip = TrayTip();
    if (!tip)
        return;
    // The content changes even when the tip is already visible; in that case the window is neither
    // moved nor raised.
    tip->SetTrayTipInfo(kind);
    if (tip->isVisible())
        return;
    tip->PlaceAboveTray();
    tip->show();
    tip->raise();
}

void CTray::ShowFreeEnlargeSuccess(const std::string& freeSpace)
{
    CTrayTipDlg* tip = TrayTip();
    if (!tip)
        return;
    tip->SetFreeEnlargeSuccTip(freeSpace);
    // Unlike ShowTrayTip, this places and raises the window again even when it is already visible.
    tip->PlaceAboveTray();
    tip->show();
    tip->raise();
}

void CTray::NewVersionNotice(const std::wstring& version)
{
    theApp.OnNewVersionNotice(version);
}

void CTray::ForcedUpgradeNotice(const std::wstring& url)
{
    theApp.OnForcedUpgradeNotice(url);
}

void CTray::HideTips()
{
    // The tip stays while the pointer is inside it, so the user can move onto it and use it. Both
    // the frame and the pointer are in screen coordinates.
    if (m_pTrayTip && m_pTrayTip->isVisible() && !m_pTrayTip->frameGeometry().contains(QCursor::pos()))
        m_pTrayTip->hide();
}

// Builds the signed-in menu. The enable argument greys the entries that take it; the sync folders,
// settings, help with its "about" entry, sign-out and exit are fixed at 1 and stay usable when it
// is 0. Submenus are filled before the final list, which copies the entries.
std::vector<_st_menu_data> CTray::LoggedInItems(const std::vector<tagSyncDirRow>& bindings,
                                                const std::wstring& syncText, int enable,
                                                bool checkUpgradeMark)
{
    _st_menu_data folders = Entry(102, L"打开同步文件夹", 1, "OpenSyncFile");
    // The id carries the position in bindings: the third folder gets kSyncFolderBase + 2.
    // OnMenuNotify turns it back into an index into m_menuSyncPaths, so both lists must keep the
    // same order.
    for (size_t i = 0; i < bindings.size(); ++i)
        folders.vecSubMenu.push_back(Entry(kSyncFolderBase + static_cast<long>(i),
                                           Utf8ToWide(LastComponent(bindings[i].LOCAL_PATH)).c_str(), 1));
    _st_menu_data manage = Entry(107, L"同步管理", enable, "SyncManage");
    manage.vecSubMenu = {Entry(201, L"管理同步文件夹", enable), Entry(202, L"同步详情", enable)};
    _st_menu_data help = Entry(111, L"帮助", 1, "Help");
    _st_menu_data upgrade = Entry(206, L"检查更新", enable);
    upgrade.nNewFunc = checkUpgradeMark ? 1 : 0;
    // The mark is repeated on the parent, because the upgrade entry is inside the help submenu.
    help.nNewFunc = upgrade.nNewFunc;
    help.vecSubMenu = {Entry(203, L"帮助中心", enable), Entry(205, L"意见反馈", enable), upgrade,
                       Entry(207, L"关于", 1)};
    return {Entry(101, L"打开云端文件", enable, "OpenCloudFile"),
            folders,
            Entry(103, L"打开Brindle网站", enable, "OpenCloudWeb"),
            Entry(104, L"打开回收站", enable, "OpenRecycle"),
            Entry(105, L"时光", enable, "OpenTimeline"),
            Separator(kSeparatorIds[0]),
            Entry(106, syncText.c_str(), enable),
            manage,
            Entry(108, L"分享管理", enable, "ShareManage"),
            Entry(109, L"搜索", enable, "Search"),
            Separator(kSeparatorIds[1]),
            Entry(110, L"设置", 1, "Setting"),
            help,
            Separator(kSeparatorIds[2]),
            Entry(112, L"注销", 1),
            Separator(kSeparatorIds[3]),
            Entry(113, L"退出", 1, "Exit")};
}

std::vector<_st_menu_data> CTray::LoggedOutItems(int trayState)
{
    _st_menu_data status = Entry(301, trayState == APP_STATE_LOGINING ? L"正在登录..." : L"正在等待登录", 1);
    _st_menu_data relogin = Entry(302, L"重新登录", 1);
    _st_menu_data about = Entry(303, L"关于", 1, "Help");
    // Goes by pointer to change the three entries themselves, and before the return, which copies
    // them.
    for (_st_menu_data* lined : {&status, &relogin, &about})
        lined->nLine = 1;
    return {status, relogin, about, Entry(113, L"退出", 1, "Exit")};
}

void CTray::PopupTrayMenu(int atCursor, int enableItems)
{
    XLOG_FUNC_TRACE("CTray::PopupTrayMenu");
    if (!theApp.m_bIsLoginSuccess) {
        // The signed-out menu does not depend on enableItems, and m_menuSyncPaths is left as it
        // was.
        ShowMenu(LoggedOutItems(theApp.GetTrayState()), false, atCursor);
        return;
    }
    std::vector<tagSyncDirRow> bindings;
    // Without a UI database the list stays empty and the folder entry has no submenu.
    if (IDatabase* db = theApp.UIDatabase())
        db->GetSyncDirMaps(bindings);
    // The menu reports just an id, so the paths are kept here for OnMenuNotify. They are refilled
    // from the same bindings as the entries, which keeps each id pointing at the folder shown
    // under it.
    m_menuSyncPaths.clear();
    for (const tagSyncDirRow& binding : bindings)
        m_menuSyncPaths.push_back(binding.LOCAL_PATH);
    // A missing key counts as 1, so the mark shows until the account's file says otherwise.
    const bool upgradeMark =
        plat::GetProfileInt("NIMBRATRAY", "NimbraCheckUpgrade", 1, AccountSettingsIni()) == 1;
    const CSyncInfoDlg* list = theApp.m_pSyncInfoDlg;
    const wchar_t* syncText = L"立即同步";
    // The wording must match what OnMenuSync will do: during a sync the entry toggles the pause,
    // otherwise it starts a sync.
    if (list && list->IsSyncing())
        syncText = list->m_bPause ? L"恢复同步" : L"暂停同步";
    std::vector<_st_menu_data> items = LoggedInItems(bindings, syncText, enableItems, upgradeMark);
    DisableWebEntriesWithoutAddress(items, TrayConfigIni());
    ShowMenu(items, true, atCursor);
}

void CTray::ShowMenu(const std::vector<_st_menu_data>& items, bool loggedIn, int atCursor)
{
    CMenuDlg* menu = MenuCreator::GetMenu(nullptr, loggedIn ? 1 : 0);
    if (!menu)
        return;
    menu->SetAnimateMove(MENU_MOVE_UP);
    menu->SetMenuBackImage(MENU_BACK_DEFAULT);
    menu->SetAdjustSize(4, 0);
    // Makes this object the receiver of the menu's choice, which arrives in customEvent as
    // WM_MENU_COMMAND.
    menu->SetNotifyWnd(this);
    if (loggedIn) {
        // The header shows the pass id when the account has one, else the login name, each with
        // its own label.
        const bool hasPassId = !g_CurUser.strPassID.empty();
        // The used space as the disk information answered it at the sign-in.
        menu->SetTopInfo(hasPassId ? L"通行证号:" : L"帐号:",
                         hasPassId ? g_CurUser.strPassID : g_CurUser.strLoginName, g_strDiskUseInfo,
                         g_nDiskUsePercent);
    }
    if (atCursor)
        menu->Show(QCursor::pos(), items);
    else
        menu->InitMenuList(items);
    // The status line is text and not a command, and OnMenuNotify has no case for 301. It is
    // greyed after the items were handed to the menu, since the lookup by id needs the entry to be
    // there.
    if (!loggedIn)
        menu->EnableMenuItemById(301, 0);
}

void CTray::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // Other events, and messages that are not a menu choice, are ignored here; WParam carries the
    // id of the chosen entry.
    if (msg && msg->Msg() == WM_MENU_COMMAND)
        OnMenuNotify(static_cast<long>(msg->WParam()));
}

// Builds the address from a Config.ini value in one of two ways. With format the value is a
// template filled with the token and the pass id, in that order. Without it both are appended:
// "page?token=" with token T1 and pass id P2 gives "page?token=T1&passID=P2", and an empty pass id
// adds nothing.
void CTray::OpenWebPage(const char* key, bool format)
{
    const std::string value = plat::GetProfileString("Tansy", key, "", TrayConfigIni(), 1024);
    std::string token;
    getTokenByDomain("AAS", token);
    const std::string passId = WideToUtf8(g_CurUser.strPassID);
    std::string url;
    if (format) {
        if (!FillUrlTemplate(value, {token, passId}, url)) {
            TANSY_LOG(LOG_INFO, "%s in Config.ini asks for more than the token and the pass id", key);
            return;
        }
    } else {
        url = value + token + (passId.empty() ? "" : "&passID=" + passId);
    }
    // With an unset key the appended token alone would make url non-empty, so an empty string is
    // passed on purpose and OpenWebAddress logs the key and opens nothing.
    CTansyApp::OpenWebAddress(key, value.empty() ? std::string() : url);
}

void CTray::OpenWebPageWhenOnline(const char* key)
{
    std::string state;
    // Only a recorded "-1" blocks the page; a missing value counts as online.
    if (CTansyApp::GetRegValue(TANSY_REG_KEY, "NetStateChange", state) && state == "-1") {
        ShowUIMessageBox(QStringLiteral("网络断开，请检查您的网络！"), QStringLiteral("Brindle提示"),
                         UIMB_ONEBUTTON, UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText),
                         QApplication::activeWindow());
        return;
    }
    OpenWebPage(key, true);
}

void CTray::ShowAbout()
{
    if (!m_pAboutDlg) {
        auto about = std::make_unique<CHelpDlg>();
        if (!about->Create())
            return;
        // Kept only after Create succeeded, so a failed attempt is repeated at the next click;
        // later clicks bring the same window to the front.
        m_pAboutDlg = std::move(about);
    }
    CTansyApp::BringWindowToFront(m_pAboutDlg.get());
}

// Carries out the entry whose id the menu sent; the ids are those given in LoggedInItems and
// LoggedOutItems and must change together with them. The entries that head submenus (102, 107,
// 111) have no case here.
void CTray::OnMenuNotify(long id)
{
    XLOG_FUNC_TRACE("CTray::OnMenuNotify");
    switch (id) {
    case 101:
        CTansyApp::RecordUserBehavior("30300112", TrayAccount());
        theApp.OpenVirtualDisk();
        break;
    case 103: {
        const std::string now =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toStdString();
        OpenWebPage("WebMainPage", true);
        tagUserBehaviorLog record;
        record.key = "30300500";
        record.owner = plat::TextCodec::Utf8ToAnsi(TrayAccount());
        record.reqChunnel = "10000004";
        record.result = "0";
        record.devType = "PC";
        record.oprStartTime = now;
        record.time = now;
        RecordOprLogExAndXML(record, true);
        break;
    }
    case 104:
        CTansyApp::RecordUserBehavior("30300111", TrayAccount());
        OpenWebPageWhenOnline("WebRecycleUrl");
        break;
    case 105:
        CTansyApp::RecordUserBehavior("30300117", TrayAccount());
        OpenWebPageWhenOnline("WebTimelineUrl");
        break;
    case 106:
        CTansyApp::RecordUserBehavior("30300125", TrayAccount());
        OnMenuSync();
        break;
    case 108:
        CTansyApp::RecordUserBehavior("30300122", TrayAccount());
        OpenWebPage("ShareManage", false);
        break;
    case 109:
        OpenWebPage("SearchCloudFile", false);
        break;
    case 110:
        theApp.ShowSetDlg();
        break;
    case 112:
        CTansyApp::RecordUserBehavior("30300137", TrayAccount());
        theApp.ShowUnbindDlg();
        break;
    case 113:
        TANSY_LOG(LOG_INFO, "Tray Exit.");
        theApp.ExitClient();
        break;
    case 201:
        CTansyApp::RecordUserBehavior("30300115", TrayAccount());
        theApp.ShowSyncMangeWindow(true);
        break;
    case 202:
        CTansyApp::RecordUserBehavior("30300126", TrayAccount());
        theApp.ShowSyncInfoDlg();
        break;
    case 203:
        CTansyApp::RecordUserBehavior("30300064", TrayAccount());
        OpenWebPage("HelpCenter", false);
        break;
    case 205:
        CTansyApp::RecordUserBehavior("30300022", TrayAccount());
        theApp.ShowUploadLogWnd();
        break;
    case 206:
        CTansyApp::RecordUserBehavior("30300127", TrayAccount());
        TANSY_LOG(LOG_INFO, "取版本信息");
        TANSY_LOG(LOG_INFO, "取版本信息结束");
        theApp.ShowUpgrade();
        break;
    case 207:
    case 303:
        CTansyApp::RecordUserBehavior("30300123", TrayAccount());
        ShowAbout();
        break;
    case 302:
        OnMenuReLogin();
        break;
    default:
        // Maps a folder entry back to its path: kSyncFolderBase + 2 opens the third one. The upper
        // bound drops ids beyond the paths stored when the menu was built.
        if (id >= kSyncFolderBase && id - kSyncFolderBase < static_cast<long>(m_menuSyncPaths.size()))
            CTansyApp::OpenWithDefaultHandler(m_menuSyncPaths[static_cast<size_t>(id - kSyncFolderBase)]);
        break;
    }
}

// Pausing, resuming and the calendar sync belong to the task list and the settings window; without
// them the entry asks the engine for a sync.
void CTray::OnMenuSync()
{
    XLOG_FUNC_TRACE("CTray::OnMenuSync");
    // The calendar too: the settings window starts a run (trigger 1) or folds it into the one going.
    if (theApp.m_notifyTargets.Post(CNotifyTargets::Settings, WM_START_CAL_SYNC, 1, 0))
        TANSY_LOG(LOG_INFO, "ID_MENU_SYNC StartCalendarSync!");
    CSyncInfoDlg* list = theApp.m_pSyncInfoDlg;
    if (!list) {
        TANSYI_StartSync(1);
        return;
    }
    // While the engine is still pausing the entry does nothing (the pause button is disabled too).
    if (!list->m_bPauseDone)
        return;
    // A sync in progress, running or paused, makes the entry act as the pause button; the button's
    // handler does the rest and no new sync is requested.
    if (list->IsSyncing()) {
        list->OnBtnClickSyncPause();
        return;
    }
    // With no sync in progress, a pause still in force is lifted first and the sync is requested
    // after that.
    if (list->m_bPause)
        list->OnBtnClickSyncPause();
    TANSYI_StartSync(1);
}

void CTray::OnMenuReLogin()
{
    XLOG_FUNC_TRACE("CTray::OnMenuReLogin");
    // What "sign in again" means depends on the tray state: while waiting for a sign-in the main
    // window comes to the front, during an attempt the login window is told to retry, and after a
    // lost connection the automatic sign-in is asked for. Other states do nothing.
    switch (theApp.GetTrayState()) {
    case APP_STATE_NOLOGIN:
    case APP_STATE_WAITLOGIN:
        if (g_pMainWnd)
            CTansyApp::BringWindowToFront(g_pMainWnd);
        break;
    case APP_STATE_RELOGIN:
    case APP_STATE_LOGINING:
        if (theApp.m_pLoginDlg)
            PostUIMsg(theApp.m_pLoginDlg, kLoginRetryMsg, 1);
        break;
    case APP_STATE_DISCONNECT:
        // While an upgrade is being installed there is no new sign-in: the program leaves through its
        // shutdown, which signs out and stops the services and the engine in order.
        if (theApp.IsUpgrade()) {
            // IsUpgrade does more than ask: it may show a prompt or notice and start the upgrader.
            // It returns true for a forced upgrade only, so after an optional one the sign-in
            // below still goes ahead.
            TANSY_LOG(LOG_INFO, "OnMenuReLogin::APP_STATE_DISCONNECT, NeedUpgrade.");
            theApp.Terminate();
            break;
        }
        // The automatic sign-in again, as the network's return asks for it.
        PostEvent(1129);
        break;
    default:
        break;
    }
}
