// The lost sync folder's dialog (ResetDirDlg.h).
#include "app/ResetDirDlg.h"

#include "app/LoginUserInfo.h"
#include "app/SyncFolderRules.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Untils/StringConvert.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using misc::LOG_INFO;

namespace {

// Compared with QString's length in UTF-16 units, so a common Chinese character counts as one
// although it takes three bytes in UTF-8.
constexpr size_t kMaxPathChars = 260;
constexpr char kTitle[] = "设置同步文件夹";
constexpr char kNestedText[] = "该文件夹已经是同步文件夹或包含同步文件夹，请重新选择。";

} // namespace

CResetDirDlg::CResetDirDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CResetDirDlg"));
}

// Both paths start out equal. m_strPath then follows the user's choice, while m_strLostPath stays
// as it is for the message and for the nesting check.
void CResetDirDlg::SetLostSyncPath(const std::string& path)
{
    m_strLostPath = path;
    m_strPath = path;
}

// The lost path and the message kind must be set before this call, because OnInitDialog fills the
// edit box and the message line from them. Without a skin it returns before a window is shown.
int CResetDirDlg::DoModal()
{
    XLOG_FUNC_TRACE("CResetDirDlg::DoModal");
    if (!OnCreate())
        return QDialog::Rejected;
    OnInitDialog();
    setModal(true);
    show();
    raise();
    return exec();
}

bool CResetDirDlg::OnCreate()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("ReSetDirDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pBrowserBtn = DUIFindControl(form, QStringLiteral("BrowserBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pDirEdit = DUIFindControl(form, QStringLiteral("DirEdit"));
    m_pTipsStatic = DUIFindControl(form, QStringLiteral("RemindLoseSyncFolderStatic"));
    setWindowTitle(QString::fromUtf8(kTitle));
    return true;
}

void CResetDirDlg::OnInitDialog()
{
    move(CenterRectInWorkArea(width(), height()).topLeft());
    DUISetEditText(m_pDirEdit, QString::fromStdString(m_strPath));
    ShowTips();
}

// Turns m_nTipsKind into the text of the message line. A kind outside the list, such as the
// initial -1, leaves the text empty and so clears the line.
void CResetDirDlg::ShowTips()
{
    XLOG_FUNC_TRACE("CResetDirDlg::ShowTips");
    QString text;
    switch (m_nTipsKind) {
    case kCreateFailedTip:
        text = QStringLiteral("目录创建失败！");
        break;
    case kCreateAgainTip:
        text = QStringLiteral("目录创建失败，请重新指定同步目录！");
        break;
    case kLostFolderTip: {
        // The folder's name whole where the message's lines have room for it, else its two ends.
        const QString sentence = QStringLiteral("Brindle找不到同步文件夹：%1, 可能是您移动或者删除了。");
        QString name = QString::fromStdString(std::filesystem::path(m_strLostPath).stem().string());
        if (m_pTipsStatic) {
            // The room for the name is the width of all lines, less two wide characters a line,
            // less the sentence without its name. With 2 lines of 300 pixels, characters of 14 and
            // a sentence of 400, that is 600 - 56 - 400 = 144 pixels.
            const QFontMetrics metrics = m_pTipsStatic->fontMetrics();
            // A control lower than one line still counts as one line, so the room is not worked
            // out from zero lines.
            const int lines = std::max(1, m_pTipsStatic->height() / metrics.lineSpacing());
            // A wrapped line ends early by up to a character or two.
            const int room = lines * m_pTipsStatic->width() - lines * 2 * metrics.horizontalAdvance(QChar(0x4E2D)) -
                             metrics.horizontalAdvance(sentence.arg(QString()));
            // The room is negative when the sentence alone fills the control; it is then passed as
            // 0.
            name = metrics.elidedText(name, Qt::ElideMiddle, std::max(room, 0));
        }
        text = sentence.arg(name);
        break;
    }
    case kTooLongTip:
        text = QStringLiteral("目录创建失败，指定的路径名太长！");
        break;
    case kInvalidPathTip:
        text = QStringLiteral("非法路径，请重新指定！");
        break;
    case kRootFolderTip:
        text = QStringLiteral("请勿将同步文件夹设置为根目录！");
        break;
    case kFreeTextTip:
        text = m_strTipText;
        break;
    default:
        break;
    }
    DUISetText(m_pTipsStatic, text);
}

void CResetDirDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pOKBtn)
        OnConfirm();
    else if (msg->Control() == m_pBrowserBtn)
        OnBrowse();
    else if (msg->Control() == m_pMinBtn)
        showMinimized();
    else if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
        reject();
}

void CResetDirDlg::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on, so that QDialog does not click a default button as well.
    // Escape goes to QDialog, which rejects.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnConfirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Works on the text in the edit box, so a typed path counts as much as a browsed one. The nesting
// check comes first because SetSyncDir may create the folder, and a path refused as nested should
// not be created on disk.
void CResetDirDlg::OnConfirm()
{
    XLOG_FUNC_TRACE("CResetDirDlg::OnConfirm");
    const std::string path = DUIGetEditText(m_pDirEdit).toStdString();
    if (path.empty())
        return;
    if (IsNestedInSyncFolder(path)) {
        ShowUIMessageBox(QString::fromUtf8(kNestedText), QStringLiteral("Brindle提示"), UIMB_ONEBUTTON,
                         UIMB_ICONWARN, QString::fromUtf8(kNoMoreTipsText), this);
        return;
    }
    // CheckSyncDir runs only when SetSyncDir has succeeded. On failure the dialog stays open and
    // ShowTips shows the message kind that is current.
    if (!SetSyncDir(path) || !CheckSyncDir(path)) {
        ShowTips();
        return;
    }
    m_strPath = path;
    accept();
}

// Only puts the chosen folder into the edit box; the checks wait for OK. m_strPath changes here
// already, so SyncPath() is the accepted path only after DoModal has returned Accepted.
void CResetDirDlg::OnBrowse()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("请选择一个文件夹:"));
    if (chosen.isEmpty())
        return;
    m_strPath = chosen.toStdString();
    DUISetEditText(m_pDirEdit, chosen);
}

bool CResetDirDlg::SetSyncDir(const std::string& path)
{
    if (path.empty() || QString::fromStdString(path).size() > static_cast<int>(kMaxPathChars))
        return false;
    // The path without its root is empty for "/" and for "//", which are refused here; "/data"
    // leaves "data" and goes on.
    if (std::filesystem::path(path).relative_path().empty()) {
        m_nTipsKind = kRootFolderTip;
        return false;
    }
    // A relative path would be created under whatever the process's working directory happens to
    // be.
    if (path.front() != '/') {
        m_nTipsKind = kInvalidPathTip;
        return false;
    }
    struct stat st;
    // stat follows symbolic links, so a link to an existing directory is accepted as it is. A
    // plain file of that name falls through to the creation below, which reports the error.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    std::error_code ec;
    // The overload with an error code does not throw for file system errors, so each failure can
    // be given its message below.
    std::filesystem::create_directories(path, ec);
    if (!ec)
        return true;
    // Either the name itself or one of its parents is taken by something that is not a directory,
    // so the user is asked for another place.
    if (ec == std::errc::file_exists || ec == std::errc::not_a_directory)
        m_nTipsKind = kCreateAgainTip;
    else if (ec == std::errc::filename_too_long)
        m_nTipsKind = kTooLongTip;
    else if (ec == std::errc::invalid_argument)
        m_nTipsKind = kInvalidPathTip;
    else
        m_nTipsKind = kCreateFailedTip;
    return false;
}

bool CResetDirDlg::CheckSyncDir(const std::string& path)
{
    XLOG_FUNC_TRACE("CResetDirDlg::CheckSyncDir");
    CUIDdatabase* ui = TANSYI_GetUIDB();
    if (!ui)
        return false;
    std::map<std::string, tagLoginRow> logins;
    ui->GetAllLogins(logins);
    // A folder that no login has, or that belongs to the signed-in account, passes. The current
    // number is converted to ANSI to be compared with ACCOUNT.
    const auto owner = std::find_if(logins.begin(), logins.end(),
                                    [&path](const auto& login) { return login.second.SYNC_DIR == path; });
    if (owner == logins.end() || owner->second.ACCOUNT == WideToAnsi(g_CurUser.strMobileNum))
        return true;
    TANSY_LOG(LOG_INFO, "CResetDirDlg: %s is the sync folder of another account", path.c_str());
    // The text and its kind go together: ShowTips uses m_strTipText only while the kind is
    // kFreeTextTip.
    m_strTipText = QStringLiteral("目录\"%1\"已被其他帐号绑定,请重新设置!").arg(QString::fromStdString(path));
    m_nTipsKind = kFreeTextTip;
    return false;
}

// The lost folder is handed to FindCloudFile along with the registered ones, so that choosing the
// old path again is not refused on its own account. An answer of -1 is what counts as a conflict.
bool CResetDirDlg::IsNestedInSyncFolder(const std::string& path) const
{
    // The lost folder's own binding is still registered until the user has chosen.
    return syncrules::FindCloudFile(path, syncrules::ReadSyncDirPath(), m_strLostPath) == -1;
}
