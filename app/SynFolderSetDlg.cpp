// The local sync-path dialog (SynFolderSetDlg.h).
#include "app/SynFolderSetDlg.h"

#include "app/SyncFolderRules.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QFileDialog>
#include <QKeyEvent>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// The UI database's texts are in the ANSI code page.
std::string FromAnsi(const std::string& ansi)
{
    // The conversion goes through the wide form, as the two helpers each cover one half of the
    // way.
    return WideToUtf8(AnsiToWide(ansi));
}

std::string ToAnsi(const std::string& utf8)
{
    return WideToAnsi(Utf8ToWide(utf8));
}

} // namespace

CSynFolderSetDlg::CSynFolderSetDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSynFolderSetDlg"));
}

// Keeps the caller's pointer in m_pPath for the whole run: OnInitDialog reads the folder name
// through it and OnOK writes the accepted path back. The string must therefore live until exec
// returns. A null pointer or a failed OnCreate gives Rejected before anything is shown.
int CSynFolderSetDlg::CreateDoModalDlg(std::string* path)
{
    XLOG_FUNC_TRACE("CSynFolderSetDlg::CreateDoModalDlg");
    m_pPath = path;
    if (!m_pPath || !OnCreate())
        return QDialog::Rejected;
    // Follows OnCreate, because it fills the edit control found there.
    OnInitDialog();
    setModal(true);
    show();
    raise();
    return exec();
}

bool CSynFolderSetDlg::OnCreate()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SetSyncFolderDUI"), this);
    if (!form)
        return false;
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pBrowseBtn = DUIFindControl(form, QStringLiteral("BrowseBtn"));
    m_pPathEdit = DUIFindControl(form, QStringLiteral("SyncPathInfoEdit"));
    m_pStaticPathInvalid = DUIFindControl(form, QStringLiteral("PathInvalidTip"));
    return true;
}

void CSynFolderSetDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("CSynFolderSetDlg::OnInitDialog");
    setWindowTitle(QStringLiteral("设置同步文件夹"));
    DUISetVisible(m_pMinBtn, false);
    // The string behind m_pPath is still the plain folder name here; it is replaced by a full path
    // only in OnOK.
    const std::string proposal = syncrules::JoinPath(ProposedParent(), *m_pPath);
    DUISetEditText(m_pPathEdit, QString::fromStdString(proposal));
    move(CenterRectInWorkArea(width(), height()).topLeft());
}

std::string CSynFolderSetDlg::ProposedParent()
{
    std::string stored;
    // Without a UI database the text stays empty, which leads to the default parent just as a
    // missing setting does.
    if (IDatabase* db = theApp.UIDatabase())
        db->GetConfigValue(STR_DEFAULT_SYNC_FOLDER, stored);
    return stored.empty() ? GetDefaultDrive() : FromAnsi(stored);
}

std::string CSynFolderSetDlg::GetDefaultDrive()
{
    XLOG_FUNC_TRACE("CSynFolderSetDlg::GetDefaultDrive");
    std::string bound;
    if (CUserDB* db = TANSYI_GetUserDB()) {
        // The order of the suffixes is their priority: the search stops at the first one with a
        // row whose local path is not empty. If the first has no row and the second is bound, the
        // second decides.
        for (const char* suffix : syncrules::kDefaultParentSuffixes) {
            // A new row for each suffix, so nothing left from the lookup before can pass for a
            // result.
            tagSyncDirRow row;
            row.REMOTE_ID = suffix;
            if (static_cast<ISyncDirMapT*>(db)->SelectByRemoteIdLike(row) && !row.LOCAL_PATH.empty()) {
                bound = row.LOCAL_PATH;
                break;
            }
        }
    }
    // The bound path may still be empty here, when there is no user database or no suffix matched;
    // the roomiest drive is then what is left to go by.
    return syncrules::DefaultSyncParent(bound, Untils::GetMaxFreeSpaceDrive());
}

bool CSynFolderSetDlg::CheckFileName(std::string& path)
{
    XLOG_FUNC_TRACE("CSynFolderSetDlg::CheckFileName");
    // Without the hint control a refusal could not be shown, so the path is refused before it is
    // even looked at.
    if (!m_pStaticPathInvalid) {
        TANSY_LOG(LOG_ERROR, "m_pStaticPathInvalid is NULL!");
        return false;
    }
    // Changes the caller's string also when the path is refused afterwards; on success OnOK stores
    // this trimmed text.
    path = syncrules::TrimSpaces(path);
    // The drive roots are asked for at each check, not kept from the opening of the dialog.
    std::vector<std::string> mounts;
    Untils::GetLogicalDriveRoots(&mounts);
    const syncrules::EPathCheck check = syncrules::CheckLocalPath(path, mounts);
    if (check != syncrules::EPathCheck::Accepted) {
        TANSY_LOG(LOG_INFO, "CheckFileName: refused (%d): %s", static_cast<int>(check), path.c_str());
        DUISetText(m_pStaticPathInvalid, QString::fromUtf8(kInvalidText));
        return false;
    }
    return true;
}

void CSynFolderSetDlg::OnOK()
{
    XLOG_FUNC_TRACE("CSynFolderSetDlg::OnOK");
    std::string path = DUIGetEditText(m_pPathEdit).toStdString();
    // A refused path leaves the dialog open with the typed text in place, and neither the stored
    // parent nor the caller's string is touched.
    if (!CheckFileName(path))
        return;
    // The folder above the accepted one is the next proposal: the accepted folder itself would propose
    // a path inside a sync folder.
    if (IDatabase* db = theApp.UIDatabase())
        db->SetConfigValue(STR_DEFAULT_SYNC_FOLDER, ToAnsi(syncrules::ParentOf(path)));
    *m_pPath = path;
    // Comes last, because it ends the exec in CreateDoModalDlg, whose caller then reads the path.
    accept();
}

void CSynFolderSetDlg::OnBrowse()
{
    // The result is empty when the user cancels, and the typed path then stays. A chosen folder
    // only lands in the edit control; it is checked on OK like a typed one.
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择一个文件夹:"));
    if (!chosen.isEmpty())
        DUISetEditText(m_pPathEdit, chosen);
}

void CSynFolderSetDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // Acts on the release of the left button only, and only when the message names a control to
    // compare with those found in OnCreate.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pOKBtn)
        OnOK();
    else if (control == m_pBrowseBtn)
        OnBrowse();
    else if (control == m_pMinBtn)
        showMinimized();
    else if (control == m_pCloseBtn || control == m_pCancelBtn)
        reject();
}

void CSynFolderSetDlg::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on, since QDialog would answer Enter by clicking its default
    // button, past the path check in OnOK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSynFolderSetDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The window already has its new state when this event arrives, so minimising is passed over
    // and a return from it redraws the button.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        DUIRedraw(m_pMinBtn);
}
