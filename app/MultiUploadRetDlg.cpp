// The multi-file upload's result window (MultiUploadRetDlg.h).
#include "app/MultiUploadRetDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

using misc::LOG_INFO;

// Shows which items of a multi-file upload failed and why. Callers hand over the records with
// SetUploadRet and then call Create, which builds the form through OnCreate and fills it through
// OnInitDialog. The texts are made once, in InitDetailList, so records added after Create are not
// shown. From then on mouse clicks arrive as skin events in customEvent, which closes the window
// or switches the details area, with m_bExpanded holding the current state.
CMultiUploadRetDlg::CMultiUploadRetDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CMultiUploadRetDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void CMultiUploadRetDlg::SetUploadRet(const std::vector<UploadResult>& results)
{
    m_results.insert(m_results.end(), results.begin(), results.end());
}

bool CMultiUploadRetDlg::GetMyErrStr(int code, bool isFolder, QString& text)
{
    // Codes 1 to 5 are the item kinds of UploadItem, so a change to that enum must be followed
    // here. Here -1 means a connection failure, not UploadItem::kUpload.
    switch (code) {
    case -1:
        text = QStringLiteral("连接服务器异常");
        return true;
    case 0:
        // Success counts as a known code with an empty text, which keeps ReasonText from looking
        // up an error text for 0.
        text.clear();
        return true;
    case 1:
        text = isFolder ? QStringLiteral("系统文件夹") : QStringLiteral("系统文件");
        return true;
    case 2:
        text = isFolder ? QStringLiteral("隐藏文件夹") : QStringLiteral("隐藏文件");
        return true;
    case 3:
        text = QStringLiteral("0KB文件");
        return true;
    case 4:
        text = QStringLiteral("超过4G文件");
        return true;
    case 5:
        text = QStringLiteral("文件被占用");
        return true;
    case 6:
        text = isFolder ? QStringLiteral("已存在同名文件夹") : QStringLiteral("已存在同名文件");
        return true;
    case 7:
        text = QStringLiteral("暂不支持这种格式");
        return true;
    default:
        return false;
    }
}

QString CMultiUploadRetDlg::ReasonText(int code, bool isFolder)
{
    QString text;
    // Example: code 3 gets its text here, while 8 (kResumeFailed) has no case above and takes the
    // text of GetErrorCodeText.
    if (!GetMyErrStr(code, isFolder, text))
        text = QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(code)));
    return text;
}

bool CMultiUploadRetDlg::Create()
{
    XLOG_FUNC_TRACE("CMultiUploadRetDlg::Create");
    if (!OnCreate())
        return false;
    XLOGGER::XLogStartup(u"MultiUploadRetXlogger2");
    OnInitDialog();
    return true;
}

bool CMultiUploadRetDlg::OnCreate()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    m_pForm = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("MultiUploadRetDUI"), this);
    m_pRetForm = DUIFindControl(m_pForm, QStringLiteral("MultiUploadRetForm"));
    // Only the size changes; the top-left corner stays where the skin put it.
    DUISetPosition(m_pRetForm, QRect(DUIGetPosition(m_pRetForm).topLeft(), QSize(kWidth, kCollapsedHeight)));
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(m_pForm, QStringLiteral("OkBtn"));
    m_pDetailBtn = DUIFindControl(m_pForm, QStringLiteral("DetailBtn"));
    m_pCaption = DUIFindControl(m_pForm, QStringLiteral("CaptionStatic"));
    m_pInfoLogo = DUIFindControl(m_pForm, QStringLiteral("InfoLogo"));
    m_pRetStatic = DUIFindControl(m_pForm, QStringLiteral("UploadRetStatic"));
    m_pDetailHelp = DUIFindControl(m_pForm, QStringLiteral("DetailHelpStatic"));
    m_pDetailScroll = DUIFindControl(m_pForm, QStringLiteral("DetailScrollForm"));
    m_pInfoStatic = DUIFindControl(m_pForm, QStringLiteral("InfoStatic"));
    // Matches the initial m_bExpanded == false; ToggleDetails relies on the two agreeing.
    DUISetVisible(m_pDetailScroll, false);
    if (m_pForm) {
        m_pForm->resize(kWidth, kCollapsedHeight);
        setFixedSize(kWidth, kCollapsedHeight);
    }
    return true;
}

void CMultiUploadRetDlg::OnInitDialog()
{
    const QString title = QStringLiteral("上传结果");
    setWindowTitle(title);
    DUISetText(m_pCaption, title);
    DUISetImage(m_pInfoLogo, DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("MessageBoxCal.tip_warn")));
    // Must run before the button is set below, because it clears m_nNoFailure when it finds a
    // failed item.
    InitDetailList();
    DUISetVisible(m_pDetailBtn, m_nNoFailure == 0);
}

void CMultiUploadRetDlg::InitDetailList()
{
    // Without this control the summary line is left alone too, and m_nNoFailure stays 1, which
    // hides the details button.
    if (!m_pInfoStatic)
        return;
    QString text = QStringLiteral("上传失败详情：");
    int files = 0;
    int folders = 0;
    for (const UploadResult& result : m_results) {
        if (result.code == 0)
            continue;
        const bool isFolder = result.isFolder != 0;
        text += QStringLiteral("\r\n") + (isFolder ? QStringLiteral("文件夹：") : QStringLiteral("文件：")) +
                QString::fromStdString(plat::TextCodec::AnsiToUtf8(result.localPath)) +
                QStringLiteral(" （原因：") + ReasonText(result.code, isFolder) + QStringLiteral("）");
        ++(isFolder ? folders : files);
    }
    // Example: records with the codes 0, 3 and 6 give two detail lines and a count of 2. With
    // successes only, the flag stays 1 and the summary reports 0.
    if (files + folders > 0) {
        m_nNoFailure = 0;
        DUISetText(m_pInfoStatic, text);
    }
    DUISetText(m_pRetStatic,
               QString::asprintf("上传完成，共有%d个文件（文件夹）上传失败！", files + folders));
}

void CMultiUploadRetDlg::ToggleDetails()
{
    // m_bExpanded still holds the state before the click: the first click gives 425, the next one
    // 200.
    const int height = m_bExpanded ? kCollapsedHeight : kExpandedHeight;
    DUISetPosition(m_pRetForm, QRect(DUIGetPosition(m_pRetForm).topLeft(), QSize(kWidth, height)));
    DUISetVisible(m_pDetailScroll, !m_bExpanded);
    if (m_pForm)
        m_pForm->resize(kWidth, height);
    setFixedSize(kWidth, height);
    DUIRedraw(m_pForm);
    // Flipped last, since the height and the visibility above are both worked out from the old
    // value.
    m_bExpanded = !m_bExpanded;
}

void CMultiUploadRetDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // The null check on the control matters: a button missing from the skin is a null member, and
    // an event without a control would compare equal to it.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pOkBtn)
        close();
    else if (msg->Control() == m_pDetailBtn)
        ToggleDetails();
}
