// The cloud folder picker (SelRemoteDirDlg.h).
#include "app/SelRemoteDirDlg.h"

#include "app/CloudFolderName.h"
#include "app/NewRemoteFolderDlg.h"
#include "app/SyncFolderManageDlg.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/DUIListView.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QTimer>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr char kTitle[] = "选择同步目录";
constexpr char kListFailedText[] = "读取云端文件信息失败！";
constexpr int kListTimerMs = 100;

// The phone client's folders, found by their exact names, and their pictures.
struct tagPhoneFolder
{
    const char* name;
    const char* image;
};
constexpr tagPhoneFolder kPhoneFolders[] = {
    {"手机图片", "SelMobPitDir"},
    {"手机文档", "SelMobComDir"},
    {"手机视频", "SelMobRidDir"},
};

} // namespace

CSelRemoteDirDlg::CSelRemoteDirDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSelRemoteDirDlg"));
}

// The order matters: the alive flag goes false first, so that a listing finishing now can be told
// to be too late, then the worker is joined, and the trace is shut down last. The join blocks
// until a listing still running has ended.
CSelRemoteDirDlg::~CSelRemoteDirDlg()
{
    *m_pAlive = false;
    if (m_worker.joinable())
        m_worker.join();
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

// Without the user database the binding cannot be looked up, so the folder counts as bound and
// AddItem disables its radio button.
bool CSelRemoteDirDlg::IsFolderSynced(const std::string& catalogID)
{
    if (!TANSYI_GetUserDB())
        return true;
    bool bound = false;
    CSyncFolderManageDlg::BoundPathOf(catalogID, &bound);
    return bound;
}

int CSelRemoteDirDlg::DoModal()
{
    XLOG_FUNC_TRACE("CSelRemoteDirDlg::DoModal");
    if (!OnCreate())
        return QDialog::Rejected;
    OnInitDialog();
    move(CenterRectInWorkArea(width(), height()).topLeft());
    setModal(true);
    show();
    raise();
    activateWindow();
    return exec();
}

bool CSelRemoteDirDlg::OnCreate()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SelRemoteDirDUI"), this);
    if (!form)
        return false;
    const auto find = [form](const char* name) { return DUIFindControl(form, QString::fromUtf8(name)); };
    m_pMinBtn = find("MinBtn");
    m_pCloseBtn = find("CloseBtn");
    m_pCancelBtn = find("CancelBtn");
    m_pOKBtn = find("OKBtn");
    m_pCreateFolderBtn = find("CreateFolderBtn");
    m_pListView = find("SyncFolderListView");
    m_pScroll = find("SyncFolderViewScroll");
    m_pLoadingStatic = find("LoadingStatic");
    m_pLoadingAnimate = find("LoadingAnimate");
    DUIListAttachScrollBars(m_pListView, m_pScroll, nullptr);
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    return true;
}

void CSelRemoteDirDlg::OnInitDialog()
{
    // The flag pairs the shutdown in the destructor with a startup that succeeded, and keeps a
    // second DoModal from starting the trace again.
    if (!m_bTraceStarted)
        m_bTraceStarted = XLOGGER::XLogStartup(u"SelRemoteDirXlogger2") != 0;
    DUISetVisible(m_pMinBtn, false);
    // Off until the listing is shown, since a new name is checked against m_vecRootCatalogs. After
    // a failed listing it stays off.
    DUIEnable(m_pCreateFolderBtn, false);
    setWindowTitle(QString::fromUtf8(kTitle));
    // The listing starts from the event loop that exec runs, once the window with its loading sign
    // has been shown.
    QTimer::singleShot(kListTimerMs, this, [this] { OnTimer(); });
}

void CSelRemoteDirDlg::OnTimer()
{
    XLOG_FUNC_TRACE("CSelRemoteDirDlg::OnTimer");
    // A worker stays joinable after it has finished, until it is joined. As only the destructor
    // joins it, the dialog lists the cloud once in its life.
    if (m_worker.joinable())
        return;
    tagGetDiskParam request = CSyncFolderManageDlg::RootListing();
    request.filterType = "0";
    request.contentType = "0";
    // The callback captures this, so it must not run once the dialog is gone; m_pAlive is passed
    // along for that.
    m_worker = CSyncFolderManageDlg::ListRootOnWorker(
        request, "SelRemoteDirGetDisk", m_pAlive,
        [this](int result, std::vector<tagCatalogInfo> folders) { ListingDone(result, std::move(folders)); });
}

// Shows a message box and changes members that the dialog's handlers read, so it has to run on the
// GUI thread.
void CSelRemoteDirDlg::ListingDone(int result, std::vector<tagCatalogInfo> folders)
{
    m_bListed = true;
    if (result != 0) {
        // The list stays empty under the loading sign: the user can only cancel or close.
        TANSY_LOG(LOG_ERROR, "CSelRemoteDirDlg: the cloud listing failed: %d", result);
        ShowUIMessageBox(QString::fromUtf8(kListFailedText), QStringLiteral("Brindle提示"), UIMB_ONEBUTTON,
                         UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText), this);
        return;
    }
    // Stored before the message is posted, because ShowRemoteDirTree(1) reads the folders from
    // this member.
    m_vecRootCatalogs = std::move(folders);
    PostUIMsg(this, WM_SHOW_REMOTE_DIR, 1);
}

// Appends one folder at index m_nItem, keeping its id as the item's text, where OnRadioClicked
// finds it again. The index moves on only after a successful insert: if the second of three fails,
// the others get 0 and 1.
void CSelRemoteDirDlg::AddItem(const std::string& catalogID, const QString& name, bool bound)
{
    if (DUIListInsertItem(m_pListView, m_nItem, QString::fromStdString(catalogID), m_nItem) < 0)
        return;
    QWidget* form = DUIItemGetForm(DUIListGetItem(m_pListView, m_nItem));
    for (const tagPhoneFolder& phone : kPhoneFolders)
        if (name == QString::fromUtf8(phone.name))
            DUISetImage(DUIFindControl(form, QStringLiteral("FolderImgStatic")),
                        DUIGetSkinImage(theApp.m_pDUIRes, QString::fromUtf8(phone.image)));
    // A folder that is already bound stays in the list, but its radio button is disabled so that
    // it cannot be picked.
    DUIEnable(DUIFindControl(form, QStringLiteral("SyncFolderRadio")), !bound);
    DUISetText(DUIFindControl(form, QStringLiteral("FolderNameStatic")), name);
    ++m_nItem;
}

// Kind 1 fills the list from index 0 and ends the loading state; kind 2 adds the folder just made
// behind the rest. With three listed folders at 0 to 2, the new one gets index 3.
void CSelRemoteDirDlg::ShowRemoteDirTree(int kind)
{
    XLOG_FUNC_TRACE("CSelRemoteDirDlg::ShowRemoteDirTree");
    if (kind == 1) {
        DUISetVisible(m_pLoadingStatic, false);
        DUISetVisible(m_pLoadingAnimate, false);
        m_nItem = 0;
        for (const tagCatalogInfo& catalog : m_vecRootCatalogs)
            AddItem(catalog.catalogID, AnsiToQString(catalog.catalogName), IsFolderSynced(catalog.catalogID));
        DUIEnable(m_pCreateFolderBtn, true);
    } else if (kind == 2) {
        // A folder just made is no one's sync folder yet; the list holds its name, not its id.
        AddItem(std::string(), QString::fromStdWString(m_strNewName), false);
    }
}

void CSelRemoteDirDlg::OnRadioClicked(int index, QWidget* radio)
{
    IDUITVItem* item = DUIListGetItem(m_pListView, index);
    QWidget* form = DUIItemGetForm(item);
    // The notification comes for a click on whichever control of the item was hit; only the radio
    // button picks the folder.
    if (!form || radio != DUIFindControl(form, QStringLiteral("SyncFolderRadio")))
        return;
    m_strPickedName = DUIGetText(DUIFindControl(form, QStringLiteral("FolderNameStatic")));
    // Empty for a folder made in this dialog, which is listed without an id, so the caller then
    // has only the name to go by.
    m_strPickedId = DUIItemGetText(item).toStdString();
    // One folder is picked at a time: the other items' radio buttons go off.
    for (int i = 0; i < DUIListGetCount(m_pListView); ++i)
        if (i != index)
            DUISetCheckState(DUIFindControl(DUIItemGetForm(DUIListGetItem(m_pListView, i)),
                                            QStringLiteral("SyncFolderRadio")),
                             0);
}

// Accepts even when nothing is picked; name and id are then both empty, and the caller has to
// check for that. The name buffer is optional, and the name copied into it is cut to kMaxNameChars
// characters.
void CSelRemoteDirDlg::OnOK()
{
    if (m_strPickedName.isEmpty())
        m_strPickedId.clear();
    if (m_pNameBuffer)
        *m_pNameBuffer = m_strPickedName.toStdWString().substr(0, kMaxNameChars);
    accept();
}

void CSelRemoteDirDlg::NewRemoteFolder()
{
    XLOG_FUNC_TRACE("CSelRemoteDirDlg::NewRemoteFolder");
    CNewRemoteFolderDlg dialog(this);
    // Cleared first, because the dialog gets a pointer to this member and a name from an earlier
    // call would still be in it.
    m_strNewName.clear();
    dialog.SetCatalogList(&m_strNewName, m_vecRootCatalogs);
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // Listed with the others from now on: a second new folder of that name is refused.
    tagCatalogInfo made;
    // Kept in ANSI like the names from the listing, which ShowRemoteDirTree converts with
    // AnsiToQString.
    made.catalogName = QStringToAnsi(QString::fromStdWString(m_strNewName));
    m_vecRootCatalogs.push_back(made);
    ShowRemoteDirTree(2);
}

// WParam depends on the message: for WM_SHOW_REMOTE_DIR it is the kind number, for WM_DUI_LVNOTIFY
// a pointer to the notification. Only a button release leaves the switch and goes on to the
// buttons below.
void CSelRemoteDirDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_SHOW_REMOTE_DIR:
        ShowRemoteDirTree(static_cast<int>(msg->WParam()));
        return;
    case WM_DUI_LVNOTIFY:
        if (const auto* notify = reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
            notify && notify->code == DUI_LVN_ITEMCTRLCLICK && notify->list == m_pListView)
            OnRadioClicked(notify->index, reinterpret_cast<QWidget*>(notify->value));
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
        reject();
    else if (control == m_pOKBtn)
        OnOK();
    else if (control == m_pCreateFolderBtn)
        NewRemoteFolder();
}

void CSelRemoteDirDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter confirms whichever control has the focus and does not reach QDialog, which would look
    // for a default button. Escape does reach it and rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSelRemoteDirDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Acts on each change of window state that leaves the window not minimized, as when it is
    // restored from the taskbar.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}
