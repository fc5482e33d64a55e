// The new cloud folder dialog (NewRemoteFolderDlg.h).
#include "app/NewRemoteFolderDlg.h"

#include "app/CloudFolderName.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QKeyEvent>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Asks for a folder name and creates that folder on the server under the cloud root.
// SetCatalogList comes first, then DoModal builds the form through Create and runs the dialog. The
// OK button and the Enter key both lead to OnBtnClickOK, which checks the name locally and sends
// the request only when each check passes. Success ends the dialog; after a failure it stays open
// for another try.
constexpr char kTooLongText[] = "文件夹名字过长,请重新输入";
constexpr char kEmptyText[] = "文件夹名字不能为空";
constexpr char kIllegalText[] = "命名含有非法字符或敏感词，请重新命名";
constexpr char kExistsText[] = "文件名已存在，请重新输入";
constexpr char kFailedText[] = "新建文件夹失败，请重试！";

} // namespace

CNewRemoteFolderDlg::CNewRemoteFolderDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CNewRemoteFolderDlg"));
}

CNewRemoteFolderDlg::~CNewRemoteFolderDlg()
{
    // Ends the trace only if Create started it, so that start and shutdown stay paired.
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

void CNewRemoteFolderDlg::SetCatalogList(std::wstring* nameBuffer, const std::vector<tagCatalogInfo>& folders)
{
    // Only the pointer is kept, so the buffer must outlive the dialog's use; the folder list is
    // copied.
    m_pNameBuffer = nameBuffer;
    m_vecFolders = folders;
}

int CNewRemoteFolderDlg::DoModal()
{
    XLOG_FUNC_TRACE("CNewRemoteFolderDlg::DoModal");
    // -1 differs from both QDialog results (Rejected is 0, Accepted is 1), so a caller can tell a
    // missing form from a cancel.
    if (!Create())
        return -1;
    move(CenterRectInWorkArea(width(), height()).topLeft());
    setModal(true);
    show();
    raise();
    activateWindow();
    if (m_pNameEdit)
        m_pNameEdit->setFocus();
    return exec();
}

bool CNewRemoteFolderDlg::Create()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("NewRemoteFolderDUI"), this);
    if (!form)
        return false;
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pErrorTip = DUIFindControl(form, QStringLiteral("ErrorTipStatic"));
    m_pNameEdit = DUIFindControl(form, QStringLiteral("NewSynFolderEdit"));
    setWindowTitle(QStringLiteral("新建文件夹"));
    // Create is public and DoModal calls it again; the flag keeps a second call from starting the
    // trace twice against the single shutdown in the destructor.
    if (!m_bTraceStarted)
        m_bTraceStarted = XLOGGER::XLogStartup(u"NewRemoteFolderXlogger2") != 0;
    return true;
}

void CNewRemoteFolderDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
        reject();
    else if (msg->Control() == m_pOKBtn)
        OnBtnClickOK();
}

void CNewRemoteFolderDlg::keyPressEvent(QKeyEvent* event)
{
    // Handled before QDialog, which would press a default button instead. Other keys go on to the
    // base class, where Escape rejects the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnBtnClickOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CNewRemoteFolderDlg::NameCheck(const QString& name)
{
    return !HasCloudForbiddenChar(name);
}

bool CNewRemoteFolderDlg::IsFolderExist(const QString& name) const
{
    // Example: " Docs" matches a listed "Docs", but "docs" does not. The list is the copy taken in
    // SetCatalogList, so folders made since then are not noticed here.
    const QString typed = name.trimmed();
    for (const tagCatalogInfo& folder : m_vecFolders)
        if (AnsiToQString(folder.catalogName).trimmed() == typed)
            return true;
    return false;
}

void CNewRemoteFolderDlg::ShowError(const QString& text)
{
    DUISetText(m_pErrorTip, text);
}

QString CNewRemoteFolderDlg::ErrorText() const
{
    return DUIGetText(m_pErrorTip);
}

void CNewRemoteFolderDlg::OnBtnClickOK()
{
    XLOG_FUNC_TRACE("CNewRemoteFolderDlg::OnBtnClickOK");
    // Used as typed: the server gets exactly what the user sees.
    const QString name = DUIGetEditText(m_pNameEdit);
    // Two limits, since characters and bytes differ: 100 Chinese characters are below 259, yet at
    // three UTF-8 bytes each they need 300 bytes, more than a NAME_MAX of 255.
    if (name.size() > kMaxNameChars || !FitsLocalNameComponent(name))
        return ShowError(QString::fromUtf8(kTooLongText));
    if (name.isEmpty())
        return ShowError(QString::fromUtf8(kEmptyText));
    if (!NameCheck(name))
        return ShowError(QString::fromUtf8(kIllegalText));
    if (IsFolderExist(name) || name == QString::fromUtf8(kExistsText))
        return ShowError(QString::fromUtf8(kExistsText));
    // Filled before the server answers, so only QDialog::Accepted tells the caller that the folder
    // was made.
    if (m_pNameBuffer)
        *m_pNameBuffer = name.toStdWString();

    tagCreateCatalogParam request;
    request.parentcatalogID = kCloudRootCatalog;
    request.newcatalogName = QStringToAnsi(name);
    request.ownerMSISDN = WideToAnsi(g_CurUser.strLoginName);
    request.catalogType = kSyncCatalogType;
    tagCreateCatalogRet made;
    // Blocks the GUI thread until the answer is there.
    const int result = SyncMkdir(request, made);
    TANSY_LOG(result == 0 ? LOG_INFO : LOG_ERROR, "失败错误码：%d, %s", result,
              GetErrorCodeText(result).c_str());
    if (result == 0) {
        accept();
        return;
    }
    // The server's refusal of a word shares the text of the local character check, which therefore
    // names both causes.
    if (result == kSensitiveNameResult)
        return ShowError(QString::fromUtf8(kIllegalText));
    // A suspended account gets its own error text, because the general text asks the user to try
    // again; the exact code of other failures is only in the log.
    const QString text = result == kAccountSuspendedResult ? AnsiToQString(GetErrorCodeText(result))
                                                           : QString::fromUtf8(kFailedText);
    ShowUIMessageBox(text, QStringLiteral("Brindle提示"), UIMB_ONEBUTTON, UIMB_ICONERROR,
                     QString::fromUtf8(kNoMoreTipsText), this);
}
