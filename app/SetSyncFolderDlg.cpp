// The sync settings of a local folder (SetSyncFolderDlg.h).
#include "app/SetSyncFolderDlg.h"

#include "app/CloudFolderName.h"
#include "app/LoginUserInfo.h"
#include "app/SelRemoteDirDlg.h"
#include "app/SyncFolderManageDlg.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <filesystem>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Binds one local folder to a cloud folder, either a new one of the same name made in the cloud
// root or one the user picked. Create builds the form and has a worker list the root, and
// ListingDone keeps the result for CheckName. OK leads to CreateSameNameFolder or SelSyncFolder,
// which refuse a local folder that clashes with an existing sync folder and then finish in Bind,
// which closes the window on success. m_bBinding blocks OK and the keys while this runs, and
// m_nModal counts the boxes and dialogs that are open. SetLocalPath has to supply the folder
// before OK is pressed.
constexpr char kCaption[] = "Brindle提示";
constexpr char kTitle[] = "创建同步文件夹";
constexpr char kPathLead[] = "路径：";
constexpr char kListFailedText[] = "读取云端文件信息失败！";
constexpr char kSetFailedText[] = "同步文件夹设置不成功请重试！";
constexpr char kCannotSyncText[] = "同步设置失败：该云端文件夹不能设为同步目录！";
constexpr char kAlreadyBoundText[] = "设置同步失败：云端的文件夹已经\n是同步文件夹！";
constexpr char kAskBindText[] = "\"%1\"文件夹已经存在，是否关联同步？";
constexpr int kCheckingSyncFilesTip = 6;

// The local folder's own name, extension and all ("a.b" stays "a.b").
std::string FolderName(const std::string& localPath)
{
    std::filesystem::path path(localPath);
    // A path that ends in a separator has no file name, so its parent is taken first:
    // "C:/data/a.b/" becomes "C:/data/a.b" and yields "a.b".
    if (!path.has_filename())
        path = path.parent_path();
    return path.filename().string();
}

} // namespace

CSetSyncFolderDlg::CSetSyncFolderDlg(const std::wstring& account, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSetSyncFolderDlg"));
    if (!account.empty())
        m_strAccount = account;
}

CSetSyncFolderDlg::~CSetSyncFolderDlg()
{
    *m_pAlive = false;
    // The alive flag shared with the worker is cleared before this wait, and the join keeps the
    // thread from outliving the window. Destruction can therefore take as long as a listing still
    // under way.
    if (m_worker.joinable())
        m_worker.join();
    // Shut down only if Create's start succeeded, so the two calls stay paired.
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

bool CSetSyncFolderDlg::Create()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::OnCreate");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("CreateSyncFolderDUI"), this);
    if (!form)
        return false;
    const auto find = [form](const char* name) { return DUIFindControl(form, QString::fromUtf8(name)); };
    m_pCloseBtn = find("CloseBtn");
    m_pCancelBtn = find("CancelBtn");
    m_pMinBtn = find("MinBtn");
    m_pOKBtn = find("OKBtn");
    m_pCheckedRadio = find("CheckedRadio");
    m_pUnCheckedRadio = find("unCheckedRadio");
    m_pBrowserBtn = find("BrowserBtn");
    m_pDirEdit = find("DirEdit");
    m_pFilePathStatic = find("FilePathStatic");

    // OnInitDialog
    m_bTraceStarted = XLOGGER::XLogStartup(u"SetSyncFloderXlogger2") != 0;
    setWindowTitle(QString::fromUtf8(kTitle));
    // The window opens on the same-name choice; the browse button is off to match, since it serves
    // only the other choice.
    DUISetCheckState(m_pCheckedRadio, 1);
    DUISetCheckState(m_pUnCheckedRadio, 0);
    DUIEnable(m_pBrowserBtn, false);
    // The zero timer puts the listing off until the event loop runs, so Create returns first. With
    // this as its context, the call is dropped if the window is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        m_worker = CSyncFolderManageDlg::ListRootOnWorker(
            CSyncFolderManageDlg::RootListing(), "GetDiskSetSyncFolder", m_pAlive,
            [this](int result, std::vector<tagCatalogInfo> folders) {
                ListingDone(result, std::move(folders));
            });
    });
    return true;
}

void CSetSyncFolderDlg::SetLocalPath(const std::string& localPath)
{
    m_strLocalPath = localPath;
    // Create must have run, as it looks up the control that shows the path.
    DUISetText(m_pFilePathStatic, QString::fromUtf8(kPathLead) + QString::fromStdString(localPath));
}

void CSetSyncFolderDlg::ListingDone(int result, std::vector<tagCatalogInfo> folders)
{
    // Set on failure as well: it says that the answer came, not that it was good. After a failure
    // the stored list stays as it was, and if it is empty CheckName lists again.
    m_bListed = true;
    if (result == 0) {
        m_vecRootCatalogs = std::move(folders);
        return;
    }
    TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", result, GetErrorCodeText(result).c_str());
    FailureBox(result, kListFailedText);
}

int CSetSyncFolderDlg::Box(const QString& text, unsigned buttons, unsigned icon)
{
    // A counter rather than a flag, so that one box opened over another goes 1, 2, 1, 0 and the
    // state is not cleared while the first is still up.
    ++m_nModal;
    const int answer = ShowUIMessageBox(text, QString::fromUtf8(kCaption), buttons, icon,
                                        QString::fromUtf8(kNoMoreTipsText), this);
    --m_nModal;
    return answer;
}

void CSetSyncFolderDlg::FailureBox(int result, const char* text)
{
    // A suspended account gets the text for its code whatever the caller passed. That text is ANSI
    // and the caller's is UTF-8, hence the two conversions.
    Box(result == kAccountSuspendedResult ? AnsiToQString(GetErrorCodeText(result)) : QString::fromUtf8(text),
        UIMB_ONEBUTTON, UIMB_ICONERROR);
}

void CSetSyncFolderDlg::EnableControls(bool enable)
{
    // The window itself stays enabled: the boxes it owns would be disabled with it.
    m_bBinding = !enable;
    for (IDUIStatic* control : {m_pOKBtn, m_pCancelBtn, m_pCloseBtn, m_pCheckedRadio, m_pUnCheckedRadio})
        DUIEnable(control, enable);
    // Enabling the rest brings the browse button back only if the pick-a-folder choice is checked.
    DUIEnable(m_pBrowserBtn, enable && DUIGetCheckState(m_pUnCheckedRadio) == 1);
}

// Lists the root on the calling thread, so the window waits for the answer. Returns 0 or the SDK's
// code; the stored list is replaced only on success.
int CSetSyncFolderDlg::ListRootNow()
{
    tagGetDiskParam request = CSyncFolderManageDlg::RootListing();
    tagGetDiskRet listing;
    const int result = SyncLsAll(request, listing);
    if (result != 0) {
        TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", result, GetErrorCodeText(result).c_str());
        return result;
    }
    m_vecRootCatalogs = std::move(listing.catalogList);
    return 0;
}

void CSetSyncFolderDlg::OnBnClickedBtnOk()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::OnBnClickedBtnOk");
    if (m_bBinding)
        return;
    if (DUIGetCheckState(m_pCheckedRadio) == 1)
        CreateSameNameFolder();
    else
        SelSyncFolder();
}

void CSetSyncFolderDlg::OnBnClickedBtnBrowser()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::OnBnClickedBtnBrowser");
    if (DUIGetCheckState(m_pUnCheckedRadio) != 1)
        return;
    // The picker writes the name through this pointer, so the string has to live until DoModal
    // returns.
    std::wstring picked;
    CSelRemoteDirDlg picker(this);
    picker.SetFolderName(&picked);
    ++m_nModal;
    const int answer = picker.DoModal();
    --m_nModal;
    if (answer != QDialog::Accepted)
        return;
    // Name and id are replaced together, and only after an accepted dialog; a cancelled one leaves
    // the earlier pick in force.
    m_strPickedName = picked;
    m_strPickedId = picker.PickedCatalogId();
    DUISetEditText(m_pDirEdit, QString::fromStdWString(picked));
}

// Returns true without a request when the folder already has the sync type. After a successful
// change the new type is written to the caller's object; both callers pass a copy, so the stored
// listing keeps the old one. The failure box is shown here, and callers only have to restore the
// controls.
bool CSetSyncFolderDlg::MarkSyncFolder(tagCatalogInfo& catalog)
{
    if (catalog.catalogType == kSyncCatalogType)
        return true;
    const int result = CSyncFolderManageDlg::MarkSyncFolder(
        {catalog.catalogID, catalog.catalogName, catalog.catalogType, false});
    if (result != 0) {
        FailureBox(result, kCannotSyncText);
        return false;
    }
    catalog.catalogType = kSyncCatalogType;
    return true;
}

// Callers disable the controls first, and Bind enables them again whatever the outcome. On false
// the window stays open for another try; on true it has been closed through OnOK.
bool CSetSyncFolderDlg::Bind(const std::string& catalogID)
{
    // The user's files, counted before the binding adds its marker.
    const int64_t files = CSyncFolderManageDlg::CountDirectory(m_strLocalPath);
    ++m_nModal;
    const bool done = theApp.SetLocalPath(m_strLocalPath, catalogID, "0", true, this);
    --m_nModal;
    EnableControls(true);
    if (!done)
        return false;
    // The tip needs more files than the limit; a count equal to it shows nothing.
    if (files > CSyncFolderManageDlg::kCheckingTipFiles && theApp.m_pSyncInfoDlg)
        theApp.m_pSyncInfoDlg->ShowTips(kCheckingSyncFilesTip, std::wstring());
    OnOK();
    return true;
}

// True means one thing: no root folder has this name, so the caller may make one. False covers the
// rest, including the case where the existing folder was bound right here and the window is
// already closed.
bool CSetSyncFolderDlg::CheckName()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::CheckName");
    // An empty list may mean that the worker has not answered, that it failed or that the root
    // really is empty, so it is read again before names are compared.
    if (m_vecRootCatalogs.empty() && ListRootNow() != 0) {
        Box(QString::fromUtf8(kSetFailedText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        return false;
    }
    const QString name = QString::fromStdString(FolderName(m_strLocalPath));
    // A copy: a listing that comes back while a box is up replaces the window's.
    std::vector<tagCatalogInfo> catalogs = m_vecRootCatalogs;
    // The whole name must match, case included: "Photos" and "photos" count as two folders.
    const auto same = std::find_if(catalogs.begin(), catalogs.end(), [&name](const tagCatalogInfo& c) {
        return AnsiToQString(c.catalogName) == name;
    });
    if (same == catalogs.end())
        return true;
    if (!TANSYI_GetUserDB())
        return false;
    bool bound = false;
    CSyncFolderManageDlg::BoundPathOf(same->catalogID, &bound);
    if (bound) {
        Box(QString::fromUtf8(kAlreadyBoundText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        return false;
    }
    // Only OK binds; Cancel, Close or a box that could not show make nothing either (a second cloud
    // folder of the same name is never made).
    if (Box(QString::fromUtf8(kAskBindText).arg(name), 0, UIMB_ICONASK) != 1)
        return false;
    EnableControls(false);
    if (MarkSyncFolder(*same))
        Bind(same->catalogID);
    // Reached with m_bBinding still set only when MarkSyncFolder failed, since Bind clears it on
    // both of its ways out.
    if (m_bBinding)
        EnableControls(true);
    return false;
}

void CSetSyncFolderDlg::CreateSameNameFolder()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::CreateSameNameFolder");
    // A folder that is, lies in or holds a sync folder is refused before anything is made in the cloud.
    if (CSyncFolderManageDlg::FindCloudFile(m_strLocalPath) != 0) {
        Box(QString::fromUtf8(kSetFailedText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        return;
    }
    if (!CheckName())
        return;
    EnableControls(false);
    tagCreateCatalogParam request;
    request.parentcatalogID = kCloudRootCatalog;
    request.newcatalogName = FolderName(m_strLocalPath);
    request.ownerMSISDN = WideToAnsi(m_strAccount);
    // Made with the sync type from the start, so this path needs no MarkSyncFolder before Bind.
    request.catalogType = kSyncCatalogType;
    tagCreateCatalogRet made;
    const int result = SyncMkdir(request, made);
    if (result != 0) {
        TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", result, GetErrorCodeText(result).c_str());
        FailureBox(result, kSetFailedText);
        EnableControls(true);
        return;
    }
    Bind(made.catalogInfo.catalogID);
}

void CSetSyncFolderDlg::SelSyncFolder()
{
    XLOG_FUNC_TRACE("CSetSyncFolderDlg::SelSyncFolder");
    EnableControls(false);
    // Listed afresh each time, so the pick is checked against what the cloud holds now and not
    // against the list from when the window opened.
    if (const int result = ListRootNow(); result != 0) {
        FailureBox(result, kSetFailedText);
        EnableControls(true);
        return;
    }
    // With nothing picked, the window ends without a binding.
    if (m_strPickedName.empty()) {
        EnableControls(true);
        OnOK();
        return;
    }
    // The folder picked in the list by its id; one made in the picker by its name.
    const QString picked = QString::fromStdWString(m_strPickedName);
    // An id still matches if the folder was renamed after the pick; names are compared only when
    // there is no id. Only folders in the root can be found, as the list holds no others.
    const auto found =
        std::find_if(m_vecRootCatalogs.begin(), m_vecRootCatalogs.end(), [&](const tagCatalogInfo& c) {
            return m_strPickedId.empty() ? AnsiToQString(c.catalogName) == picked
                                         : c.catalogID == m_strPickedId;
        });
    if (found == m_vecRootCatalogs.end()) {
        Box(QString::fromUtf8(kCannotSyncText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        EnableControls(true);
        return;
    }
    // Copied because the boxes below let events run, and a late ListingDone would replace the
    // vector that found points into.
    tagCatalogInfo catalog = *found;
    // Checked before marking, so a refused local folder leaves the cloud folder's type unchanged.
    if (CSyncFolderManageDlg::FindCloudFile(m_strLocalPath) != 0) {
        Box(QString::fromUtf8(kSetFailedText), UIMB_ONEBUTTON, UIMB_ICONERROR);
        EnableControls(true);
        return;
    }
    if (!MarkSyncFolder(catalog)) {
        EnableControls(true);
        return;
    }
    Bind(catalog.catalogID);
}

void CSetSyncFolderDlg::OnOK()
{
    // The views learn of the new sync folder; the window ends.
    theApp.UpdataAllView();
    accept();
    close();
}

void CSetSyncFolderDlg::OnCancel()
{
    reject();
    close();
}

// Skin clicks arrive as posted events and are told apart by comparing the control with the
// pointers found in Create. An event without a control is dropped first, as null would equal the
// pointer of any control the form lacks. The radio boxes only switch the browse button here; OK
// reads their state itself.
void CSetSyncFolderDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pMinBtn)
        showMinimized();
    else if (control == m_pCloseBtn || control == m_pCancelBtn)
        OnCancel();
    else if (control == m_pOKBtn)
        OnBnClickedBtnOk();
    else if (control == m_pBrowserBtn)
        OnBnClickedBtnBrowser();
    else if (control == m_pCheckedRadio)
        DUIEnable(m_pBrowserBtn, false);
    else if (control == m_pUnCheckedRadio)
        DUIEnable(m_pBrowserBtn, true);
}

void CSetSyncFolderDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter confirms as OK does, Escape closes as Cancel does; neither while a binding runs.
    if (m_bBinding)
        return;
    // Handled keys return without reaching QDialog, whose own handling would press a default
    // button on Enter and reject on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnBnClickedBtnOk();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSetSyncFolderDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Redraws the minimise button when the window comes back from being minimised, or after any
    // other state change that leaves it open.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}
