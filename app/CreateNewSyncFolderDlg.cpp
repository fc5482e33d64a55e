// The new sync folder dialog (CreateNewSyncFolderDlg.h).
#include "app/CreateNewSyncFolderDlg.h"

#include "app/CloudFolderName.h"
#include "app/LoginUserInfo.h"
#include "app/SyncFolderRules.h"
#include "app/Tansy.h"
#include "app/TrayTipDlg.h"
#include "app/TrayUi.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QKeyEvent>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Asks for a folder name and makes the folder on the local disk and under the cloud root, then
// binds the two for syncing. A click on OK or the Enter key leads through OnConfirm to
// CheckFileName, which does the checks and the creation, and the dialog closes only when that
// returns true. GetData has to set the parent path before, since the full path is that parent plus
// the trimmed name. Refusals are shown by Refuse and leave the dialog open for another try.
constexpr char kReceivedShares[] = "收到的分享";

// Blanks only; tabs stay.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

CCreateNewSyncFolderDlg::CCreateNewSyncFolderDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCreateNewSyncFolderDlg"));
}

bool CCreateNewSyncFolderDlg::Create()
{
    XLOG_FUNC_TRACE("CCreateNewSyncFolderDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("CreatNewSyncFolderDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pNameEdit = DUIFindControl(form, QStringLiteral("NewSynFolderEdit"));
    if (XLOGGER::XLogStartup(u"CreateNewSyncFloderXlogger2"))
        XLOGGER::XLogShutdown();
    setWindowTitle(QStringLiteral("新建同步文件夹"));
    return true;
}

// An empty path leaves the parent as it was. The closing slash is added once here, so that
// CheckFileName can simply append the name: "/home/a" and "/home/a/" both give "/home/a/".
void CCreateNewSyncFolderDlg::GetData(const std::string& parentPath)
{
    if (parentPath.empty())
        return;
    m_strParentPath = parentPath;
    if (m_strParentPath.back() != '/')
        m_strParentPath += '/';
}

void CCreateNewSyncFolderDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // The test for a null control matters because a button that was not found would be null as
    // well and would compare equal to it.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn)
        reject();
    else if (msg->Control() == m_pOKBtn)
        OnConfirm();
}

void CCreateNewSyncFolderDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter is taken here and not passed on, because QDialog would answer it by pressing a default
    // button. Other keys, such as Escape, keep QDialog's handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnConfirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CCreateNewSyncFolderDlg::OnConfirm()
{
    if (CheckFileName(DUIGetEditText(m_pNameEdit)))
        accept();
}

void CCreateNewSyncFolderDlg::Refuse(const QString& text)
{
    ShowUIMessageBox(text, QStringLiteral("Brindle提示"), UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
}

bool CCreateNewSyncFolderDlg::NameCheck(const QString& name)
{
    return !HasCloudForbiddenChar(name) && !name.endsWith(QLatin1Char('.'));
}

// Reads the list of the cloud root page by page into m_vecRemoteDirs. Any failed page empties the
// list and fails the whole call, because a partial list could miss a folder that already has the
// name.
bool CCreateNewSyncFolderDlg::GetRemoteDir()
{
    XLOG_FUNC_TRACE("CCreateNewSyncFolderDlg::GetRemoteDir");
    m_vecRemoteDirs.clear();
    m_nPagesRead = 0;
    tagGetDiskParam request;
    request.MSISDN = WideToAnsi(g_CurUser.strMobileNum);
    request.catalogID = kCloudRootCatalog;
    request.filterType = "1";
    request.catalogSortType = "1";
    request.startNumber = "-1";
    request.catalogType = "-1";
    size_t received = 0;
    size_t total = 0;
    for (;;) {
        tagGetDiskRet page;
        const int result = SyncLs(request, page);
        ++m_nPagesRead;
        if (result != 0) {
            TANSY_LOG(LOG_ERROR, "GetRemoteDir: page %d failed: %d", m_nPagesRead, result);
            m_vecRemoteDirs.clear();
            return false;
        }
        m_vecRemoteDirs.insert(m_vecRemoteDirs.end(), page.catalogList.begin(), page.catalogList.end());
        // Files count towards the position although only folders are kept; counting folders alone
        // would make the next page start too early.
        const size_t added = page.catalogList.size() + page.contentList.size();
        received += added;
        // A negative count would turn into a huge size_t, so it is raised to 0, which ends the
        // loop after this page.
        total = static_cast<size_t>(std::max(0, StringToInt(page.nodeCount)));
        // A page that adds nothing ends the walk: the count cannot be reached any more.
        if (received >= total || added == 0)
            break;
        // Positions start at 1: after 200 entries the next page runs from 201 to 200 +
        // kPageEntries.
        request.startNumber = std::to_string(received + 1);
        request.endNumber = std::to_string(received + kPageEntries);
    }
    return true;
}

// Runs the local checks first, then the cloud's list, and creates something only when all of them
// pass. The local folder comes before the cloud folder because it is easily removed again if the
// cloud refuses. True means that both folders exist, even if binding them failed.
bool CCreateNewSyncFolderDlg::CheckFileName(const QString& typed)
{
    XLOG_FUNC_TRACE("CCreateNewSyncFolderDlg::CheckFileName");
    const QString name = TrimBlanks(typed);
    if (name.isEmpty()) {
        Refuse(QString::fromUtf8("请输入新建文件夹名称！"));
        return false;
    }
    if (!NameCheck(name)) {
        Refuse(QString::fromUtf8("名称含特殊字符，请重新命名！"));
        return false;
    }
    const std::string fullPath = m_strParentPath + name.toStdString();
    if (!syncrules::NameCheck(fullPath)) {
        Refuse(QString::fromUtf8("路径无效，请重新输入！"));
        return false;
    }
    struct stat st;
    // lstat looks at the entry itself, so a file or a dangling link of that name also counts as
    // taken; stat would report such a link as missing.
    if (lstat(fullPath.c_str(), &st) == 0) {
        Refuse(QString::fromUtf8("本地目录已有同名文件夹，请重新命名！"));
        return false;
    }
    // The cloud's records hold names in the ANSI code page, so the comparisons and the request
    // below use the converted name.
    const std::string ansiName = QStringToAnsi(name);
    if (ansiName == WideToAnsi(Utf8ToWide(kReceivedShares))) {
        Refuse(QString::fromUtf8("Brindle已有同名文件夹，请重新命名!"));
        return false;
    }
    if (!GetRemoteDir()) {
        Refuse(QString::fromUtf8("读取云端文件信息失败！"));
        return false;
    }
    bool taken = false;
    for (const tagCatalogInfo& folder : m_vecRemoteDirs)
        taken = taken || folder.catalogName == ansiName;
    m_vecRemoteDirs.clear();
    if (taken) {
        Refuse(QString::fromUtf8("Brindle已有同名文件夹，请重新命名!"));
        return false;
    }
    if (::mkdir(fullPath.c_str(), 0777) != 0) {
        TANSY_LOG(LOG_ERROR, "CheckFileName: cannot make %s: %d", fullPath.c_str(), errno);
        Refuse(QString::fromUtf8("新建文件夹失败，请重试！"));
        return false;
    }
    tagCreateCatalogParam request;
    request.parentcatalogID = kCloudRootCatalog;
    request.newcatalogName = ansiName;
    request.ownerMSISDN = WideToAnsi(g_CurUser.strMobileNum);
    request.catalogType = kSyncCatalogType;
    tagCreateCatalogRet made;
    const int result = SyncMkdir(request, made);
    // A success code without a folder id is treated as a failure too, since there would be nothing
    // to bind the local folder to.
    if (result != 0 || made.catalogInfo.catalogID.empty()) {
        const std::string error = GetErrorCodeText(result);
        TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", result, error.c_str());
        // No unbound folder stays behind.
        ::rmdir(fullPath.c_str());
        if (result == kSensitiveNameResult)
            Refuse(QString::fromUtf8("命名含有非法字符或敏感词，请重新命名！"));
        else if (result == kAccountSuspendedResult)
            Refuse(AnsiToQString(error));
        else
            Refuse(QString::fromUtf8("云端创建文件夹失败，请重试！"));
        return false;
    }
    // Both folders exist at this point, so a failed binding is logged and they stay; the dialog
    // still closes, but without the tray tip.
    if (!theApp.SetLocalPath(fullPath, made.catalogInfo.catalogID, "0", false, this)) {
        TANSY_LOG(LOG_ERROR, "CheckFileName: %s was made but not bound", fullPath.c_str());
        return true;
    }
    ShowTips();
    return true;
}

// Only a stored TIPS_END of 0 suppresses the tip; with no database or no stored value it is shown.
// The result is true even when there is no tray to show it.
bool CCreateNewSyncFolderDlg::ShowTips()
{
    std::string value;
    IDatabase* db = theApp.UIDatabase();
    if (db && db->GetConfigValue(TIPS_END, value) && StringToInt(value) == 0)
        return false;
    if (ITrayUi* tray = theApp.GetTrayUi())
        tray->ShowTrayTip(TRAYTIP_SYNC_SET_SYNCING);
    return true;
}
