// The sync-folder management window (SyncFolderManageDlg.h).
#include "app/SyncFolderManageDlg.h"

#include "app/CloudFolderName.h"
#include "app/InitSyncDirDlg.h"
#include "app/LoginUserInfo.h"
#include "app/SynFolderSetDlg.h"
#include "app/SyncFolderRules.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"
#include "inc/server/src/AasRecords.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Lists the cloud's root folders and binds them to local ones or unbinds them. Create builds the
// form and starts a timer; OnTimer lists on a worker thread, whose result returns to ListingDone
// on the GUI thread and is posted on as a message that fills the list or reports the failure. Row
// data is kept in m_mapFolderItems by row index. The selection lives in m_vecSelected and
// m_nCurrent, which ApplySelection writes into the list widget, and the bind and unbind handlers
// work from these, not from the widget.
constexpr char kCaption[] = "Brindle提示";
constexpr char kTitle[] = "管理同步文件夹";
constexpr char kListFailedText[] = "读取云端文件信息失败！";
constexpr char kUnbindAskText[] = "该文件夹将不再和本地文件夹同步文件，确定取消同步？";
constexpr char kNoLocalPathText[] = "取消同步文件失败！";
constexpr char kUnbindFailedText[] = "取消同步失败";
constexpr char kNestedText[] = "该文件夹已经是同步文件夹或包含同步文件夹，请重新选择。";
constexpr char kAlreadyBoundText[] = "设置同步失败：云端的文件夹已经\n是同步文件夹！";
constexpr char kCreateFailedText[] = "创建文件夹失败";
constexpr char kNoNetworkText[] = "同步设置失败：网络连接不可用！";
constexpr char kCloudDeletedText[] = "同步设置失败，该文件夹已经从云端删除！";
constexpr char kCannotSyncText[] = "同步设置失败：该云端文件夹不能设为同步目录！";
constexpr char kNotSelectedText[] = "未选择文件夹";
constexpr char kNotSetText[] = "该文件未设置同步";
constexpr char kSeveralNotSetText[] = "这些文件未设置同步";
constexpr char kDocSuffix[] = "00019700101000000046";
constexpr char kPicSuffix[] = "00019700101000000043";
constexpr char kVideoSuffix[] = "00019700101000000044";
constexpr int kListTimerMs = 5;
constexpr int kNoNetwork = -1;
// The transport's result for a network that cannot be reached or a connection that broke.
constexpr int kWebBreak = -10;
constexpr int kCloudFolderDeleted = 9406;
constexpr int kCheckingSyncFilesTip = 6;

// A server's result by its last five digits with its sign, as the error texts are found.
int ShortResult(int result)
{
    // Shortens only results of six digits or more: 200009406 becomes 9406 and -100010 becomes -10,
    // while 9406 stays as it is. The negative side is turned positive for the remainder and then
    // back, so the sign is kept.
    return result >= 100000 ? result % 100000 : result <= -100000 ? -(-result % 100000) : result;
}

bool Exists(const std::string& path)
{
    struct stat st;
    // Follows symbolic links, so a link whose target is gone counts as missing.
    return stat(path.c_str(), &st) == 0;
}

} // namespace

CSyncFolderManageDlg::CSyncFolderManageDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSyncFolderManageDlg"));
}

// Clears the shared flag before anything else, so that a result already posted to the GUI thread
// finds it false and leaves this window alone.
CSyncFolderManageDlg::~CSyncFolderManageDlg()
{
    *m_pAlive = false;
    // A std::thread that is still joinable when destroyed ends the program, so the worker is
    // waited for here. If a listing is under way, this lasts until it returns.
    if (m_worker.joinable())
        m_worker.join();
    // After the join, because the worker writes trace output too; and only when this window's own
    // startup succeeded.
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

int CSyncFolderManageDlg::FindCloudFile(const std::string& path)
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::FindCloudFile");
    // Read again for each call rather than kept from the opening of the window. The bind handlers
    // take a result of -1 as a refusal.
    const std::string value = syncrules::ReadSyncDirPath();
    TANSY_LOG(LOG_INFO, "注册表全部同步目录信息:  %s ", value.c_str());
    return syncrules::FindCloudFile(path, value);
}

int CSyncFolderManageDlg::IsCanSync(const std::string& path, const std::string& registered)
{
    return syncrules::IsCanSync(path, registered);
}

bool CSyncFolderManageDlg::CreateFileEx(const std::string& path)
{
    return syncrules::CreateFileEx(path);
}

int64_t CSyncFolderManageDlg::CountDirectory(const std::string& path)
{
    return syncrules::CountDirectory(path);
}

bool CSyncFolderManageDlg::Create()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnCreate");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("ManageSyncFolderDUI"), this);
    if (!form)
        return false;
    const auto find = [form](const char* name) { return DUIFindControl(form, QString::fromUtf8(name)); };
    m_pMinBtn = find("MinBtn");
    m_pCloseBtn = find("CloseBtn");
    m_pBottomCloseBtn = find("BottomCloseBtn");
    m_pListViewSyncFolder = find("SyncFolderListView");
    m_pScroll = find("SyncFolderViewScroll");
    m_pLoadingStatic = find("LoadingStatic");
    m_pLoadingAnimate = find("LoadingAnimate");
    m_pNotSelFolderStatic = find("NotSelFolderStatic");
    m_pSyncFolderNameStatic = find("SyncFolderNameStatic");
    m_pUpRightlineStatic = find("UpRightlineStatic");
    m_pSetSyncInfoForm = find("SetSyncInfoForm");
    m_pSyncFolderInfoStatic = find("SyncFolderInfoStatic");
    m_pCancelSyncBtn = find("CancelSyncBtn");
    m_pNotSetSyncForm = find("NotSetSyncForm");
    m_pNotSetSyncStatic = find("NotSetSyncStatic");
    m_pSetSyncBtn = find("SetSyncBtn");
    // The list scrolls with the form's own bar, and the bar with the list.
    auto* list = qobject_cast<QListWidget*>(m_pListViewSyncFolder);
    auto* bar = qobject_cast<QScrollBar*>(m_pScroll);
    if (list && bar) {
        QScrollBar* own = list->verticalScrollBar();
        connect(own, &QScrollBar::rangeChanged, bar, &QScrollBar::setRange);
        connect(own, &QScrollBar::valueChanged, bar, &QScrollBar::setValue);
        // The two bars drive each other without going round for ever, since a QScrollBar emits
        // valueChanged only when its value really changes.
        connect(bar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        // rangeChanged tells only of later changes, so the present range is copied once by hand.
        bar->setRange(own->minimum(), own->maximum());
    }
    // Mouse presses go to the viewport, not to the list itself. The filter notes the modifier keys
    // there for OnItemClicked.
    if (list)
        list->viewport()->installEventFilter(this);
    CPictureEx::PlayLoading(m_pLoadingAnimate);

    // OnInitDialog
    m_bTraceStarted = XLOGGER::XLogStartup(u"SyncFolderManageXlogger2") != 0;
    setWindowTitle(QString::fromUtf8(kTitle));
    DUISetVisible(m_pNotSetSyncForm, false);
    DUISetVisible(m_pSetSyncInfoForm, false);
    DUISetVisible(m_pSyncFolderNameStatic, false);
    DUISetVisible(m_pNotSelFolderStatic, true);
    // The line is put under the label that is visible now; OnItemClicked and ShowNothingSelected
    // move it again when they swap the labels.
    MoveLineBelow(m_pNotSelFolderStatic);
    DUISetVisible(m_pLoadingStatic, true);
    DUISetVisible(m_pLoadingAnimate, true);
    // Lets Create return before the listing starts. With this window as the context object, the
    // call is dropped if the window is destroyed first.
    QTimer::singleShot(kListTimerMs, this, [this] { OnTimer(); });
    return true;
}

tagGetDiskParam CSyncFolderManageDlg::RootListing()
{
    // Filled on the GUI thread and handed over by value, so the worker does not read g_CurUser
    // itself.
    tagGetDiskParam request;
    request.MSISDN = WideToAnsi(g_CurUser.strMobileNum);
    request.catalogID = kCloudRootCatalog;
    request.filterType = "1";
    request.catalogSortType = "1";
    request.startNumber = "-1";
    request.catalogType = "-1";
    return request;
}

// Uses nothing of the window but what it is given: the shared flag outlives the window through its
// own reference, and the request is a copy. traceName is kept as a bare pointer, so it must stay
// valid while the thread runs, as a string literal does.
std::thread CSyncFolderManageDlg::ListRootOnWorker(tagGetDiskParam request, const char* traceName,
                                                   std::shared_ptr<std::atomic<bool>> alive,
                                                   ListingDoneCall done)
{
    // The worker keeps its own result and hands it over on the GUI thread, where a window that went in
    // the meantime is never touched.
    return std::thread([alive = std::move(alive), request = std::move(request), traceName,
                        done = std::move(done)]() mutable {
        XLOG_FUNC_TRACE(traceName);
        tagGetDiskRet listing;
        // If the window has gone before the worker gets here, the server is not asked and -1
        // stands in for the result.
        const int result = *alive ? SyncLsAll(request, listing) : -1;
        CGuiCalls::Post(
            [alive, done = std::move(done), result, folders = std::move(listing.catalogList)]() mutable {
                // Tested on the GUI thread, where the window is destroyed too, so it cannot vanish
                // between this test and the call.
                if (*alive)
                    done(result, std::move(folders));
            });
    });
}

void CSyncFolderManageDlg::OnTimer()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnTimer");
    // A finished thread stays joinable until it is joined, which happens in the destructor, so a
    // second call would start no further listing.
    if (m_worker.joinable())
        return;
    m_worker = ListRootOnWorker(
        RootListing(), "GetCloudDisk", m_pAlive,
        [this](int result, std::vector<tagCatalogInfo> folders) { ListingDone(result, std::move(folders)); });
}

void CSyncFolderManageDlg::ListingDone(int result, std::vector<tagCatalogInfo> folders)
{
    // Set for a failed listing as well: it tells that an answer came, not that there are folders.
    m_bListed = true;
    if (result != 0) {
        TANSY_LOG(LOG_ERROR, "CSyncFolderManageDlg: the cloud listing failed: %d", result);
        PostUIMsg(this, WM_GET_CLOUD_DISK_FAILED);
        return;
    }
    m_vecRootCatalogs = std::move(folders);
    // The folders wait in m_vecRootCatalogs until the posted message reaches customEvent and
    // OnShowRemoteDir puts them in the list.
    PostUIMsg(this, WM_SHOW_REMOTE_DIR);
}

void CSyncFolderManageDlg::OnGetCloudDiskFailed()
{
    DUISetVisible(m_pLoadingStatic, false);
    DUISetVisible(m_pLoadingAnimate, false);
    Box(QString::fromUtf8(kListFailedText), 0, UIMB_ICONERROR);
}

// An empty result can mean no binding, no user database or a row with an empty path; the optional
// flag tells whether a row was found. Without a database the folder counts as not bound.
std::string CSyncFolderManageDlg::BoundPathOf(const std::string& catalogID, bool* bound)
{
    tagSyncDirRow row;
    row.REMOTE_ID = catalogID;
    CUserDB* db = TANSYI_GetUserDB();
    const bool found = db && static_cast<ISyncDirMapT*>(db)->SelectByRemoteId(row);
    if (bound)
        *bound = found;
    return found ? row.LOCAL_PATH : std::string();
}

void CSyncFolderManageDlg::OnShowRemoteDir()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnShowRemoteDir");
    DUISetVisible(m_pLoadingStatic, false);
    DUISetVisible(m_pLoadingAnimate, false);
    ThirdPartyAasLoginRsp login;
    TANSYI_GetAasRsp(login);
    // The ids of the three special folders are the user's id followed by a fixed suffix. They have
    // to be set before the loop, since ImageOf compares each folder with them.
    m_strDocId = login.strUserId + kDocSuffix;
    m_strPicId = login.strUserId + kPicSuffix;
    m_strVideoId = login.strUserId + kVideoSuffix;
    int n = 0;
    for (const tagCatalogInfo& catalog : m_vecRootCatalogs) {
        // n counts the rows kept, not the folders seen, so a row's index is also its key in the
        // map. If the second of three folders is dropped for want of a logo, the third becomes row
        // 1.
        if (DUIListInsertItem(m_pListViewSyncFolder, n, QString(), n) < 0)
            break;
        QWidget* form = DUIItemGetForm(DUIListGetItem(m_pListViewSyncFolder, n));
        if (!form)
            break;
        IDUIStatic* logo = DUIFindControl(form, QStringLiteral("FolderLogo"));
        if (!logo) {
            TANSY_LOG(LOG_ERROR, "The pItemLogoObj is NULL!");
            // The row was already inserted, so it is taken out again before its index is used for
            // the next folder.
            DUIListDeleteItem(m_pListViewSyncFolder, n);
            continue;
        }
        const QString name = AnsiToQString(catalog.catalogName);
        IDUIStatic* nameStatic = DUIFindControl(form, QStringLiteral("FolderNameStatic"));
        DUISetText(nameStatic, name);
        DUISetEditText(nameStatic, name);
        tagSyncFolderItem entry{catalog.catalogID, catalog.catalogName, catalog.catalogType, false};
        // Sets the flag before ImageOf reads it to choose between the synced and unsynced picture.
        BoundPathOf(catalog.catalogID, &entry.bound);
        DUISetImage(logo, ImageOf(entry));
        m_mapFolderItems[n] = entry;
        ++n;
    }
    m_vecRootCatalogs.clear();
}

const QPixmap* CSyncFolderManageDlg::ImageOf(const tagSyncFolderItem& entry) const
{
    // Starts with the picture of a common folder; a match with one of the three special ids then
    // replaces it. The synced and unsynced forms are chosen the same way in each case.
    const char* name = entry.bound ? "FoldeSyncedCommonImage" : "FolderUnsyncCommonImage";
    if (entry.catalogID == m_strDocId)
        name = entry.bound ? "FolderSyncedDocImage" : "FolderUnsyncDocImage";
    else if (entry.catalogID == m_strPicId)
        name = entry.bound ? "FolderSyncedPicImage" : "FolderUnsyncPicImage";
    else if (entry.catalogID == m_strVideoId)
        name = entry.bound ? "FolderSyncedVideoImage" : "FolderUnsyncVideoImage";
    return DUIGetSkinImage(theApp.m_pDUIRes, QString::fromUtf8(name));
}

void CSyncFolderManageDlg::SetItemImage(int index, const tagSyncFolderItem& entry)
{
    QWidget* form = DUIItemGetForm(DUIListGetItem(m_pListViewSyncFolder, index));
    DUISetImage(DUIFindControl(form, QStringLiteral("FolderLogo")), ImageOf(entry));
}

std::vector<int> CSyncFolderManageDlg::Selected() const
{
    // m_vecSelected is in the order of the clicks, so a copy is sorted: rows clicked as 4, 1, 2
    // are handled as 1, 2, 4, while the member keeps its order.
    std::vector<int> rows = m_vecSelected;
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CSyncFolderManageDlg::ApplySelection()
{
    auto* list = qobject_cast<QListWidget*>(m_pListViewSyncFolder);
    if (!list)
        return;
    // Holds back the list's signals while its selection is rebuilt, so the steps in between are
    // not reported as changes by the user.
    const QSignalBlocker quiet(list);
    list->clearSelection();
    for (int index : m_vecSelected)
        if (QListWidgetItem* item = list->item(index))
            item->setSelected(true);
    // NoUpdate moves the current row without touching the selection just set. With m_nCurrent at
    // -1 there is no such item, and the current row stays.
    if (QListWidgetItem* current = list->item(m_nCurrent))
        list->setCurrentItem(current, QItemSelectionModel::NoUpdate);
}

void CSyncFolderManageDlg::OnItemClicked(int index)
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnDUILVNotify");
    const auto clicked = m_mapFolderItems.find(index);
    if (clicked == m_mapFolderItems.end()) {
        // A row without an entry cannot be selected. The widget may already have marked it, so the
        // kept selection is put back.
        ApplySelection();
        return;
    }
    // The keys as eventFilter saw them at the mouse press; Ctrl may have been let go since.
    const bool ctrl = m_clickModifiers.testFlag(Qt::ControlModifier);
    if (m_vecSelected.empty() || !ctrl) {
        m_vecSelected = {index};
        m_nCurrent = index;
    } else {
        // A bound folder is only ever selected alone.
        const auto current = m_mapFolderItems.find(m_nCurrent);
        // With rows 0 and 2 unbound and row 1 bound, a click on 0 and Ctrl clicks on 1 and 2 give
        // {0, 2}: row 1 is turned down. If the current row is bound, Ctrl adds nothing, and Ctrl
        // on a selected row does not take it out.
        const bool currentUnbound = current != m_mapFolderItems.end() && !current->second.bound;
        if (currentUnbound && !clicked->second.bound &&
            std::find(m_vecSelected.begin(), m_vecSelected.end(), index) == m_vecSelected.end()) {
            m_vecSelected.push_back(index);
            m_nCurrent = index;
        }
    }
    ApplySelection();
    DUISetVisible(m_pSyncFolderNameStatic, true);
    DUISetVisible(m_pNotSelFolderStatic, false);
    // Counts the selection after the click was applied, so a Ctrl click that was turned down shows
    // the same panel again.
    if (m_vecSelected.size() == 1)
        OnOneItemSelected();
    else
        OnMultiItemSelected();
    MoveLineBelow(m_pSyncFolderNameStatic);
}

void CSyncFolderManageDlg::MoveLineBelow(IDUIStatic* label)
{
    if (!label || !m_pUpRightlineStatic)
        return;
    QRect line = DUIGetPosition(m_pUpRightlineStatic);
    // The bottom of a QRect is its top plus height minus 1, so 1 is added to reach the edge and 2
    // as the gap: a label at top 10 with height 20 has its bottom at 29 and puts the line at 32.
    // The line keeps its own height.
    line.moveTop(DUIGetPosition(label).bottom() + 1 + 2);
    DUISetPosition(m_pUpRightlineStatic, line);
    DUIRedraw(label);
    DUIRedraw(m_pUpRightlineStatic);
}

void CSyncFolderManageDlg::ShowBoundPanel(const std::string& localPath)
{
    DUISetVisible(m_pSetSyncInfoForm, true);
    DUISetVisible(m_pNotSetSyncForm, false);
    const QString path = QString::fromStdString(localPath);
    DUISetText(m_pSyncFolderInfoStatic, path);
    DUISetEditText(m_pSyncFolderInfoStatic, path);
}

void CSyncFolderManageDlg::ShowUnboundPanel()
{
    DUISetVisible(m_pSetSyncInfoForm, false);
    DUISetVisible(m_pNotSetSyncForm, true);
    DUISetText(m_pNotSetSyncStatic, QString::fromUtf8(kNotSetText));
}

void CSyncFolderManageDlg::OnOneItemSelected()
{
    const auto entry = m_mapFolderItems.find(m_vecSelected.front());
    if (entry == m_mapFolderItems.end())
        return;
    DUISetText(m_pSyncFolderNameStatic, AnsiToQString(entry->second.catalogName));
    // Only the flag comes from the row's entry; the local path is read from the database each time
    // the folder is selected.
    if (entry->second.bound)
        ShowBoundPanel(BoundPathOf(entry->second.catalogID));
    else
        ShowUnboundPanel();
}

void CSyncFolderManageDlg::OnMultiItemSelected()
{
    DUISetText(m_pSyncFolderNameStatic,
               QStringLiteral("选择%1个文件夹").arg(static_cast<int>(m_vecSelected.size())));
    // Only the text changes here. Several rows can be selected only if they are unbound, so the
    // panel for unbound folders is already showing from the first click.
    DUISetText(m_pNotSetSyncStatic, QString::fromUtf8(kSeveralNotSetText));
}

void CSyncFolderManageDlg::ShowNothingSelected()
{
    DUISetVisible(m_pSyncFolderNameStatic, false);
    DUISetVisible(m_pSetSyncInfoForm, false);
    DUISetVisible(m_pNotSetSyncForm, false);
    DUISetVisible(m_pNotSelFolderStatic, true);
    DUISetText(m_pNotSelFolderStatic, QString::fromUtf8(kNotSelectedText));
    MoveLineBelow(m_pNotSelFolderStatic);
    // The kept selection is emptied before ApplySelection, which then clears the widget to match.
    m_vecSelected.clear();
    m_nCurrent = -1;
    ApplySelection();
}

int CSyncFolderManageDlg::Box(const QString& text, unsigned buttons, unsigned icon, bool withParent)
{
    // A counter rather than a flag, so that a box opened while another dialog is counted does not
    // end the outer one's count. Each increase is matched by a decrease once the call returns.
    ++m_nModal;
    const int answer = ShowUIMessageBox(text, QString::fromUtf8(kCaption), buttons, icon,
                                        QString::fromUtf8(kNoMoreTipsText), withParent ? this : nullptr);
    --m_nModal;
    return answer;
}

void CSyncFolderManageDlg::OnSetSyncBtnClick()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnSetSyncBtnClick");
    if (m_vecSelected.size() == 1) {
        SetOneFolderSync();
        return;
    }
    if (m_vecSelected.empty())
        return;
    // Left empty, so the dialog asks for a parent folder and not for the place of one named
    // folder.
    std::string parent;
    CSynFolderSetDlg dialog(this);
    ++m_nModal;
    const int answer = dialog.CreateDoModalDlg(&parent);
    --m_nModal;
    if (answer == QDialog::Accepted)
        BindMultiFolder(parent);
}

// Gives the sync type to the folder in the cloud, sending its present name along. The result is
// returned in full: callers shorten it to pick a message, but the error text is looked up by the
// full number.
int CSyncFolderManageDlg::MarkSyncFolder(const tagSyncFolderItem& entry)
{
    tagUpdateCatalogInfoParam mark;
    mark.MSISDN = WideToAnsi(g_CurUser.strMobileNum);
    mark.catalogID = entry.catalogID;
    mark.catalogName = entry.catalogName;
    mark.catalogType = kSyncCatalogType;
    // This device made the change: it is not told of it again.
    mark.ignoreEvent = true;
    tagUpdateCatalogInfoRet marked;
    const int result = SyncUpdateCatalogInfo(mark, marked);
    if (result != 0) {
        const std::string text = GetErrorCodeText(result);
        TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", result, text.c_str());
    }
    return result;
}

// Asks for the path, refuses a nested or already bound one, makes the local folder, marks the
// cloud folder and only then binds the two. Each failure returns at once, so a folder the server
// refuses is never bound, and the row shows the synced picture only after the binding has
// succeeded.
void CSyncFolderManageDlg::SetOneFolderSync()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::SetOneFolderSync");
    const int index = m_vecSelected.front();
    const auto found = m_mapFolderItems.find(index);
    if (found == m_mapFolderItems.end())
        return;
    tagSyncFolderItem& entry = found->second;
    // Goes into the dialog as the folder's name and comes out as the full local path.
    std::string path = AnsiToQString(entry.catalogName).toStdString();
    {
        // The inner block destroys the dialog before the checks and message boxes that follow.
        CSynFolderSetDlg dialog(this);
        ++m_nModal;
        const int answer = dialog.CreateDoModalDlg(&path);
        --m_nModal;
        if (answer != QDialog::Accepted) {
            theApp.UpdataAllView();
            return;
        }
    }
    if (FindCloudFile(path) == -1) {
        Box(QString::fromUtf8(kNestedText), UIMB_ONEBUTTON, UIMB_ICONWARN);
        theApp.UpdataAllView();
        return;
    }
    if (!TANSYI_GetUserDB())
        return;
    // The database is asked again instead of trusting entry.bound, which was set when the list was
    // filled or at the last change made here.
    bool bound = false;
    BoundPathOf(entry.catalogID, &bound);
    if (bound) {
        Box(QString::fromUtf8(kAlreadyBoundText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        return;
    }
    // A folder that exists is taken as it is, files included; only a missing one is made.
    if (!Exists(path) && !CreateFileEx(path)) {
        Box(QString::fromUtf8(kCreateFailedText), 0, UIMB_ICONERROR);
        return;
    }
    if (const int result = MarkSyncFolder(entry); result != 0) {
        // The cases compare the shortened number, so 200009406 is met by the case for 9406.
        switch (ShortResult(result)) {
        case kNoNetwork:
        case kWebBreak:
            Box(QString::fromUtf8(kNoNetworkText), UIMB_ONEBUTTON, UIMB_ICONERROR, false);
            break;
        case kCloudFolderDeleted:
            Box(QString::fromUtf8(kCloudDeletedText), UIMB_ONEBUTTON, UIMB_ICONWARN, false);
            break;
        case kAccountSuspendedResult:
            Box(AnsiToQString(GetErrorCodeText(result)), UIMB_ONEBUTTON, UIMB_ICONWARN, false);
            break;
        default:
            Box(QString::fromUtf8(kCannotSyncText), UIMB_ONEBUTTON, UIMB_ICONERROR, false);
            break;
        }
        return;
    }
    entry.catalogType = kSyncCatalogType;
    // The user's files, counted before the binding adds its marker.
    const int64_t files = CountDirectory(path);
    ++m_nModal;
    const bool done = theApp.SetLocalPath(path, entry.catalogID, "0", true, this);
    --m_nModal;
    if (!done) {
        theApp.UpdataAllView();
        return;
    }
    entry.bound = true;
    SetItemImage(index, entry);
    ShowBoundPanel(path);
    // The tip appears only when the count is above the limit, not when it equals it.
    if (files > kCheckingTipFiles && theApp.m_pSyncInfoDlg)
        theApp.m_pSyncInfoDlg->ShowTips(kCheckingSyncFilesTip, std::wstring());
    theApp.UpdataAllView();
}

void CSyncFolderManageDlg::BindMultiFolder(const std::string& parent)
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::BindMultiFolder");
    // Runs over a sorted copy, so a change of m_vecSelected while a message box is open does not
    // disturb the loop. A folder that fails is skipped and the next one tried, except when the
    // network is gone.
    for (int index : Selected()) {
        const auto found = m_mapFolderItems.find(index);
        if (found == m_mapFolderItems.end())
            continue;
        tagSyncFolderItem& entry = found->second;
        // Checked before the server is asked: a bound folder is left as it is.
        if (!TANSYI_GetUserDB())
            continue;
        bool bound = false;
        BoundPathOf(entry.catalogID, &bound);
        if (bound) {
            Box(QString::fromUtf8(kAlreadyBoundText), UIMB_ONEBUTTON, UIMB_ICONERROR);
            continue;
        }
        // The cloud's name as one folder directly below the parent, never a path leading elsewhere.
        const std::string local = CInitSyncDirDlg::LocalPathFor(parent, entry.catalogName);
        // Checked inside the loop, one folder at a time, so each check reads the registered
        // folders as they stand after the bindings made before it.
        if (local.empty() || FindCloudFile(local) == -1) {
            Box(QString::fromUtf8(kNestedText), UIMB_ONEBUTTON, UIMB_ICONWARN);
            continue;
        }
        if (const int result = MarkSyncFolder(entry); result != 0) {
            switch (ShortResult(result)) {
            case kNoNetwork:
            case kWebBreak:
                // Nothing further can work: the run ends here, as it stands.
                Box(QString::fromUtf8(kNoNetworkText), UIMB_ONEBUTTON, UIMB_ICONERROR, false);
                // Leaves before ShowNothingSelected, so the selection remains, and the folders
                // bound earlier in the loop stay bound.
                return;
            case kAccountSuspendedResult:
                Box(AnsiToQString(GetErrorCodeText(result)), UIMB_ONEBUTTON, UIMB_ICONERROR, false);
                break;
            default:
                Box(QString::fromUtf8(kCannotSyncText), UIMB_ONEBUTTON, UIMB_ICONERROR, false);
                break;
            }
            continue;
        }
        entry.catalogType = kSyncCatalogType;
        // Made only after the server has accepted the mark, so a refused folder leaves no new
        // directory behind. SetOneFolderSync does these two steps the other way round.
        if (!Exists(local) && !CreateFileEx(local)) {
            TANSY_LOG(LOG_ERROR, "BindMultiFolder: cannot make %s", local.c_str());
            Box(QString::fromUtf8(kCreateFailedText), UIMB_ONEBUTTON, UIMB_ICONERROR);
            continue;
        }
        ++m_nModal;
        const bool done = theApp.SetLocalPath(local, entry.catalogID, "0", true, this);
        --m_nModal;
        if (done) {
            entry.bound = true;
            SetItemImage(index, entry);
        }
    }
    ShowNothingSelected();
}

void CSyncFolderManageDlg::OnCancelSyncBtnClick()
{
    XLOG_FUNC_TRACE("CSyncFolderManageDlg::OnCancelSyncBtnClick");
    // Answer 1 is the only one that goes on; anything else leaves the binding alone.
    if (Box(QString::fromUtf8(kUnbindAskText), 0, UIMB_ICONWARN) != 1)
        return;
    if (!m_pListViewSyncFolder) {
        TANSY_LOG(LOG_ERROR, "m_pListViewSyncFolder is NULL!");
        return;
    }
    if (m_vecSelected.empty())
        return;
    // The first row is enough, since a bound folder is never selected together with others.
    const int index = m_vecSelected.front();
    const auto found = m_mapFolderItems.find(index);
    if (found == m_mapFolderItems.end())
        return;
    tagSyncFolderItem& entry = found->second;
    // AnnulSync goes by the local path, which the row's entry does not hold, so it is fetched from
    // the database. An empty path ends the attempt.
    const std::string local = BoundPathOf(entry.catalogID);
    if (local.empty()) {
        Box(QString::fromUtf8(kNoLocalPathText), UIMB_ONEBUTTON, UIMB_ICONWARN);
        return;
    }
    if (theApp.AnnulSync(local) != 0) {
        Box(QString::fromUtf8(kUnbindFailedText), 0, UIMB_ICONERROR);
        return;
    }
    // Changed only after AnnulSync returned 0, so after a failure the row and the panel still show
    // the folder as bound.
    entry.bound = false;
    SetItemImage(index, entry);
    ShowUnboundPanel();
}

void CSyncFolderManageDlg::OnClose()
{
    // Set before the two calls below, so that whatever they set off already finds the window
    // closing.
    m_bClosing = true;
    reject();
    close();
}

void CSyncFolderManageDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_SHOW_REMOTE_DIR:
        OnShowRemoteDir();
        return;
    case WM_GET_CLOUD_DISK_FAILED:
        OnGetCloudDiskFailed();
        return;
    case WM_DUI_LVNOTIFY:
        // WParam carries a pointer to the notification. A null one, another kind of notification
        // or one from another list is ignored.
        if (const auto* notify = reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
            notify && notify->code == DUI_LVN_ITEMCLICK && notify->list == m_pListViewSyncFolder)
            OnItemClicked(notify->index);
        return;
    case WM_DUI_LBUTTONUP:
        // The button release is the one message that goes on to the control comparison below; the
        // others are finished inside the switch.
        break;
    default:
        return;
    }
    QWidget* control = msg->Control();
    if (!control)
        return;
    if (control == m_pMinBtn)
        showMinimized();
    else if (control == m_pCloseBtn || control == m_pBottomCloseBtn)
        OnClose();
    else if (control == m_pSetSyncBtn)
        OnSetSyncBtnClick();
    else if (control == m_pCancelSyncBtn)
        OnCancelSyncBtnClick();
}

void CSyncFolderManageDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter binds nothing by itself; Escape closes as the close button does.
    if (event->key() == Qt::Key_Escape) {
        OnClose();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

bool CSyncFolderManageDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A second press soon after the first arrives as a double click.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_clickModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // The press is only looked at; passing it on lets the list handle the click as usual.
    return QDialog::eventFilter(watched, event);
}

void CSyncFolderManageDlg::changeEvent(QEvent* event)
{
    // The base class goes first; the button is then redrawn for each change of state that does not
    // leave the window minimised, a return from the task bar among them.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}
