// The first-run sync folder dialog (InitSyncDirDlg.h).
#include "app/InitSyncDirDlg.h"

#include "app/CloudFolderName.h"
#include "app/LoginUserInfo.h"
#include "app/SyncFolderRules.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/core/Folders.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Lets the user pick a local root and tick the cloud folders to be synced below it, then makes and
// binds those folders. Create builds the form and starts a short timer; OnTimer starts a worker
// that lists the cloud root, and ListingDone takes the result on the GUI thread, where posted
// messages fill the tree. OK goes through OnBtnClickOK and CreateDirAndBind, the close and cancel
// buttons through OnCancel. m_bEnded marks that the dialog's outcome is settled, and m_pAlive
// keeps a late listing from touching a destroyed dialog.
constexpr char kCaption[] = "Brindle提示";
constexpr char kLocalRootName[] = "Brindle同步文件夹";
constexpr char kManualName[] = "欢迎使用QuorlaneBrindle.pdf";
constexpr char kInstallKey[] = "SOFTWARE\\Quorlane\\Tansy";
constexpr char kPathInvalidText[] = "路径无效，请重新输入！";
constexpr char kNoFolderText[] = "未建立任何同步的文件夹！您可以通过本地右键菜单或在管理同步文件夹中添加。";
constexpr char kPartlyBoundText[] = "部分文件夹绑定失败，请手动设置。";
constexpr char kListFailedText[] = "读取云端文件信息失败！";
constexpr char kMarkFailedText[] = "获取云端信息失败，请稍后再试！";
constexpr int kShowTimerMs = 5;
constexpr int kLongNameChars = 24;
constexpr size_t kLongNameBytes = 48;
constexpr int kShownEndChars = 12;
constexpr const char* kSystemFolders[] = {"手机图片", "手机文档", "手机视频"};

// A text of this file in the ANSI code page of the SDK's records.
std::string AnsiOf(const char* utf8)
{
    // Names from the server are compared byte by byte in the ANSI code page, so the UTF-8 literal
    // is first converted by way of wide text.
    return WideToAnsi(Utf8ToWide(utf8));
}

// A real directory, not a link to one somewhere else.
bool IsPlainDirectory(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The picture of a folder of the tree, from the program's images.
QString FolderPicture(const std::string& ansiName)
{
    const char* file = "common/default_file.png";
    if (ansiName == AnsiOf("手机图片"))
        file = "common/pic_file.png";
    else if (ansiName == AnsiOf("手机文档"))
        file = "common/doc_file.png";
    else if (ansiName == AnsiOf("手机视频"))
        file = "common/video_file.png";
    return QString::fromStdString(
        plat::Folders::Join(plat::Folders::InstallDir(), std::string("images/") + file));
}

// The room of the file system holding the folder.
CInitSyncDirDlg::tagRootRoom RoomOf(const std::string& path)
{
    CInitSyncDirDlg::tagRootRoom room{path, 0, false};
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0)
        return room;
    // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. The cast comes before the multiplication so that it is
    // done in 64 bits.
    room.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    room.writable = !(st.f_flag & ST_RDONLY) && access(path.c_str(), W_OK) == 0;
    return room;
}

// The proposed local root: the home folder, or a data drive of the user's with more room.
std::string ProposedLocalRoot()
{
    const std::string home = plat::Folders::HomeDir();
    std::vector<std::string> mounts;
    Untils::GetLogicalDriveRoots(&mounts);
    std::vector<CInitSyncDirDlg::tagRootRoom> rooms{RoomOf(home)};
    for (const std::string& mount : mounts)
        rooms.push_back(RoomOf(mount));
    return plat::Folders::Join(CInitSyncDirDlg::ChooseLocalRoot(home, rooms), kLocalRootName);
}

// The added slash makes the match end at a whole path component: "/media/disk" is below "/media",
// but "/media2/disk" and "/media" itself are not. The folder must not be empty, as its last
// character is read.
bool Below(const std::string& path, const std::string& folder)
{
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CInitSyncDirDlg::CInitSyncDirDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CInitSyncDirDlg"));
}

CInitSyncDirDlg::~CInitSyncDirDlg()
{
    *m_pAlive = false;
    // The flag is cleared before the join, so a worker that has not begun its listing ends at once
    // and a result already posted is dropped. The join may still wait for a listing under way;
    // without it, destroying the joinable std::thread would end the process.
    if (m_worker.joinable())
        m_worker.join();
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

bool CInitSyncDirDlg::Create()
{
    XLOG_FUNC_TRACE("CInitSyncDirDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("InitSyncDirDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_INFO, "CInitSyncDirDlg::m_pDirectUI is NULL!");
        return false;
    }
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pSelectBtn = DUIFindControl(form, QStringLiteral("SelectBtn"));
    m_pGuideBtn = DUIFindControl(form, QStringLiteral("GuideBtn"));
    m_pTree = qobject_cast<QTreeWidget*>(DUIFindControl(form, QStringLiteral("FileInfoTree")));
    m_pSyncDirEdit = DUIFindControl(form, QStringLiteral("SyncDirEditCtrl"));
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    if (m_pTree)
        m_pTree->setIconSize(QSize(22, 22));
    CPictureEx::PlayLoading(m_pLoadingAnimate);

    m_bTraceStarted = XLOGGER::XLogStartup(u"InitSyncDirXlogger2") != 0;
    setWindowTitle(QStringLiteral("设置同步文件夹"));
    DUISetEditText(m_pSyncDirEdit, QString::fromStdString(ProposedLocalRoot()));
    // Create returns first and the timer fires once the event loop runs. With this as its context,
    // it is cancelled if the dialog goes away before.
    QTimer::singleShot(kShowTimerMs, this, [this] { OnTimer(); });
    return true;
}

void CInitSyncDirDlg::OnTimer()
{
    XLOG_FUNC_TRACE("CInitSyncDirDlg::OnTimer");
    move(CenterRectInWorkArea(width(), height()).topLeft());
    CTansyApp::BringWindowToFront(this);
    // A finished worker stays joinable until it is joined, so the listing is started once per
    // dialog; assigning over a joinable std::thread would end the process.
    if (m_worker.joinable())
        return;
    tagGetDiskParam request;
    request.MSISDN = WideToAnsi(g_CurUser.strMobileNum);
    request.catalogID = kCloudRootCatalog;
    request.filterType = "1";
    request.catalogSortType = "1";
    request.startNumber = "-1";
    request.catalogType = "-1";
    // The worker lists and hands the result back as a call on this thread; it touches no window.
    m_worker = std::thread([alive = m_pAlive, request, dialog = this]() mutable {
        if (!*alive)
            return;
        tagGetDiskRet listing;
        const int result = SyncLsAll(request, listing);
        // The folders are moved into the call, as the worker's listing ends with the thread. The
        // flag is tested again when the call runs, since the dialog may have been destroyed in
        // between.
        CGuiCalls::Post([alive, dialog, result, folders = std::move(listing.catalogList)]() mutable {
            if (*alive)
                dialog->ListingDone(result, std::move(folders));
        });
    });
}

void CInitSyncDirDlg::ListingDone(int result, std::vector<tagCatalogInfo> folders)
{
    m_bListed = true;
    // Posted before the result is looked at, so the loading picture goes away after a failure too.
    PostUIMsg(this, WM_HIDE_TREE_LOADING);
    if (result != 0) {
        TANSY_LOG(LOG_ERROR, "CInitSyncDirDlg: the cloud listing failed: %d", result);
        ShowUIMessageBox(QString::fromUtf8(kListFailedText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON,
                         UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText), this);
        return;
    }
    m_vecCloudFolders = std::move(folders);
    PostUIMsg(this, WM_SHOW_REMOTE_TREE);
}

bool CInitSyncDirDlg::IsSystemFolder(const std::string& ansiName)
{
    for (const char* name : kSystemFolders)
        if (ansiName == AnsiOf(name))
            return true;
    return false;
}

QString CInitSyncDirDlg::ShownName(const std::string& ansiName)
{
    const QString name = AnsiToQString(ansiName);
    // Both limits must be passed. Thirty ASCII letters take 30 bytes and are shown whole; thirty
    // characters of two bytes each take 60 and are cut to the first 12, three dots and the last
    // 12.
    if (name.size() > kLongNameChars && ansiName.size() > kLongNameBytes)
        return name.left(kShownEndChars) + QStringLiteral("...") + name.right(kShownEndChars);
    return name;
}

void CInitSyncDirDlg::ShowRemoteDir()
{
    XLOG_FUNC_TRACE("CInitSyncDirDlg::ShowRemoteDir");
    if (!m_pTree)
        return;
    // Each run appends to the tree and to m_vecRecords, so it must run once per listing or the
    // rows would double.
    for (const tagCatalogInfo& folder : m_vecCloudFolders) {
        auto* item = new QTreeWidgetItem(m_pTree, QStringList{ShownName(folder.catalogName)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setIcon(0, QIcon(FolderPicture(folder.catalogName)));
        item->setCheckState(0, IsSystemFolder(folder.catalogName) ? Qt::Checked : Qt::Unchecked);
        item->setToolTip(0, AnsiToQString(folder.catalogName));
        // The record keeps the full ANSI name, since the row may show a shortened one, and a plain
        // pointer to the item, which the tree owns.
        m_vecRecords.push_back({folder.catalogID, folder.catalogName, folder.catalogType, item});
    }
}

void CInitSyncDirDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_SHOW_REMOTE_TREE:
        ShowRemoteDir();
        return;
    case WM_HIDE_TREE_LOADING:
        DUISetVisible(m_pLoadingStatic, false);
        DUISetVisible(m_pLoadingAnimate, false);
        return;
    case WM_DUI_LBUTTONUP:
        break;
    default:
        return;
    }
    QWidget* control = msg->Control();
    if (!control)
        return;
    if (control == m_pMinBtn)
        showMinimized();
    else if (control == m_pCloseBtn || control == m_pCancelBtn)
        OnCancel();
    else if (control == m_pOKBtn)
        OnBtnClickOK();
    else if (control == m_pSelectBtn)
        OnSelect();
    else if (control == m_pGuideBtn)
        TANSY_LOG(LOG_ERROR, "CInitSyncDirDlg: the first-run guide window is not built yet []");
}

void CInitSyncDirDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Closes at once: nothing is made or bound.
        m_bEnded = true;
        accept();
        return;
    case Qt::Key_Escape:
        // Handled here because QDialog's own Escape handling would only reject, without the notice
        // and the OpenVirtualDisk call that OnCancel adds.
        OnCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CInitSyncDirDlg::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    // The base class has already hidden the dialog; OnCancel adds the notice unless OK, Enter or
    // an earlier cancel has settled the outcome.
    if (!m_bEnded)
        OnCancel();
}

void CInitSyncDirDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}

void CInitSyncDirDlg::ShowNoFolderNotice()
{
    ShowUIMessageBox(QString::fromUtf8(kNoFolderText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON,
                     UIMB_ICONWARN, QString::fromUtf8(kNoMoreTipsText), this);
}

void CInitSyncDirDlg::ShowPathInvalid(const QString& caption)
{
    ShowUIMessageBox(QString::fromUtf8(kPathInvalidText), caption, UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
    raise();
}

void CInitSyncDirDlg::OnCancel()
{
    if (m_bEnded)
        return;
    // Set before reject() and the notice so that a close event arriving meanwhile does not run the
    // cancel path twice.
    m_bEnded = true;
    reject();
    ShowNoFolderNotice();
    theApp.OpenVirtualDisk();
}

void CInitSyncDirDlg::OnSelect()
{
    // The picker opens where the proposed (or typed) folder is, or the nearest folder above it that
    // exists, and the home folder when nothing of it does.
    std::filesystem::path start = DUIGetEditText(m_pSyncDirEdit).toStdString();
    // The error_code form does not throw on a folder that cannot be read; it counts as no
    // directory and the walk goes up. With "/home/u/a/b" where only "/home/u" exists, two steps
    // lead there; the root itself is replaced by home.
    std::error_code ec;
    while (!start.empty() && start != start.root_path() && !std::filesystem::is_directory(start, ec))
        start = start.parent_path();
    if (start.empty() || start == start.root_path())
        start = plat::Folders::HomeDir();
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择一个文件夹:"),
                                                             QString::fromStdString(start.string()));
    if (!chosen.isEmpty())
        DUISetEditText(m_pSyncDirEdit, chosen);
}

std::string CInitSyncDirDlg::ChooseLocalRoot(const std::string& home, const std::vector<tagRootRoom>& rooms)
{
    std::string best = home;
    uint64_t bestFree = 0;
    for (const tagRootRoom& room : rooms)
        if (room.path == home)
            bestFree = room.freeBytes;
    for (const tagRootRoom& room : rooms) {
        const bool data = room.path == home || Below(room.path, home) || Below(room.path, "/media") ||
                          Below(room.path, "/mnt") || Below(room.path, "/run/media");
        // Strictly more room is needed, so a tie keeps home. With 10 GB free at home, a writable
        // "/media/x" with 50 GB is chosen, while "/data" with 200 GB is passed over as lying
        // outside the accepted places.
        if (data && room.writable && room.freeBytes > bestFree) {
            best = room.path;
            bestFree = room.freeBytes;
        }
    }
    return best;
}

bool CInitSyncDirDlg::CheckFolderName(const QString& path)
{
    // A root typed with a trailing "/" names the same folder.
    std::string root = path.toStdString();
    // The size test keeps a lone "/" from becoming empty; "/a/b//" turns into "/a/b".
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return syncrules::NameCheck(root);
}

std::string CInitSyncDirDlg::LocalPathFor(const std::string& root, const std::string& ansiName)
{
    // The server's text becomes one component below the root, or nothing: the rule the engine syncs by.
    std::string name = AnsiToQString(ansiName).toStdString();
    if (!plat::IsPlainName(name))
        return {};
    // A name such as "a." becomes "(a.)". The length is tested after this because the brackets add
    // two bytes.
    if (name.back() == '.')
        name = "(" + name + ")";
    if (name.size() > NAME_MAX)
        return {};
    const std::string path = root.empty() || root.back() != '/' ? root + "/" + name : root + name;
    // PATH_MAX includes the closing null character, so the path itself must stay below it.
    return path.size() < PATH_MAX ? path : std::string();
}

// Takes the ticked records one by one: finds the local path, makes the directory, marks the folder
// in the cloud and binds the two. A problem with the local folder or the binding is counted and
// the next record is taken; a refused cloud mark ends the run, leaving the remaining records
// unbound and the earlier ones as they are. Returns the number of failures met, 0 meaning that no
// ticked folder failed.
int CInitSyncDirDlg::CreateDirAndBind(const std::string& root)
{
    XLOG_FUNC_TRACE("CInitSyncDirDlg::CreateDirAndBind");
    int failures = 0;
    for (tagTreeRecord& record : m_vecRecords) {
        if (!record.item || record.item->checkState(0) != Qt::Checked)
            continue;
        const std::string local = LocalPathFor(root, record.catalogName);
        if (local.empty()) {
            TANSY_LOG(LOG_ERROR, "CreateDirAndBind: no local folder for the cloud name of %s",
                      record.catalogID.c_str());
            ++failures;
            continue;
        }
        // An existing real directory is reused. A file or a link of that name is refused, as
        // following a link would put the synced files elsewhere.
        if (!IsPlainDirectory(local) && (Exists(local) || ::mkdir(local.c_str(), 0777) != 0)) {
            TANSY_LOG(LOG_ERROR, "CreateDirAndBind: cannot make %s", local.c_str());
            ++failures;
            continue;
        }
        tagUpdateCatalogInfoParam mark;
        mark.MSISDN = WideToAnsi(g_CurUser.strMobileNum);
        mark.catalogID = record.catalogID;
        mark.catalogName = record.catalogName;
        mark.catalogType = kSyncCatalogType;
        mark.ignoreEvent = true;
        tagUpdateCatalogInfoRet marked;
        if (const int result = SyncUpdateCatalogInfo(mark, marked); result != 0) {
            ++failures;
            std::string text = GetErrorCodeText(result);
            TANSY_LOG(LOG_ERROR, "CreateDirAndBind: %s not marked: %d, %s", record.catalogID.c_str(), result,
                      text.c_str());
            const QString shown = text.empty() ? QString::fromUtf8(kMarkFailedText) : AnsiToQString(text);
            ShowUIMessageBox(shown, QString::fromUtf8(kCaption), UIMB_ONEBUTTON, UIMB_ICONERROR,
                             QString::fromUtf8(kNoMoreTipsText), this);
            return failures;
        }
        record.catalogType = kSyncCatalogType;
        if (!theApp.SetLocalPath(local, record.catalogID, "0", false, this))
            ++failures;
    }
    return failures;
}

bool CInitSyncDirDlg::CopyUserManual(const std::string& target)
{
    std::string installDir;
    if (!CTansyApp::GetRegValue(kInstallKey, "setup", installDir, plat::RegHive::LocalMachine) ||
        installDir.empty())
        return false;
    std::error_code ec;
    std::filesystem::copy_file(plat::Folders::Join(installDir, kManualName),
                               plat::Folders::Join(target, kManualName),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void CInitSyncDirDlg::OnBtnClickOK()
{
    XLOG_FUNC_TRACE("CInitSyncDirDlg::OnBtnClickOK");
    const QString typed = DUIGetEditText(m_pSyncDirEdit);
    // The length is measured in UTF-8 bytes, the unit of PATH_MAX, not in characters: 2000 Chinese
    // characters of three bytes make 6000, over the 4096 of Linux. A refused path leaves the
    // dialog open and m_bEnded unset, for another try.
    if (typed.isEmpty() || typed.toUtf8().size() >= PATH_MAX || !CheckFolderName(typed)) {
        ShowPathInvalid(QString::fromUtf8(kCaption));
        return;
    }
    const std::string root = typed.toStdString();
    // mkdir makes one level only, so a missing parent folder ends in the same notice as a bad
    // path.
    if (!Exists(root) && ::mkdir(root.c_str(), 0777) != 0) {
        ShowPathInvalid(QStringLiteral(" Brindle提示"));
        return;
    }
    bool anyTicked = false;
    for (const tagTreeRecord& record : m_vecRecords)
        anyTicked = anyTicked || (record.item && record.item->checkState(0) == Qt::Checked);
    // From here the outcome is settled: a close event during the binding or a notice no longer
    // reaches the cancel path.
    m_bEnded = true;
    if (!anyTicked) {
        accept();
        ShowNoFolderNotice();
        theApp.OpenVirtualDisk();
        return;
    }
    const int failures = CreateDirAndBind(root);
    if (failures > 0) {
        TANSYI_StartSync(1);
        ShowUIMessageBox(QString::fromUtf8(kPartlyBoundText), QString::fromUtf8(kCaption), UIMB_ONEBUTTON,
                         UIMB_ICONWARN, QString::fromUtf8(kNoMoreTipsText), this);
        accept();
        theApp.OpenVirtualDisk();
        return;
    }
    CopyUserManual(root);
    accept();
    theApp.OpenVirtualDisk();
    TANSYI_StartSync(1);
    // Reached only when CreateDirAndBind met no failure, so a partly failed run leaves the stored
    // default folder unchanged.
    if (IDatabase* db = theApp.UIDatabase())
        db->SetConfigValue(STR_DEFAULT_SYNC_FOLDER, WideToAnsi(Utf8ToWide(root)));
}
