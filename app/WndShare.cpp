// The share-link window (WndShare.h).
#include "app/WndShare.h"

#include "app/CloudFolderName.h"
#include "app/DlgLinkChild.h"
#include "app/LoginUserInfo.h"
#include "app/OneClickUploadDlg.h"
#include "app/RequestStamp.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <map>

using misc::LOG_ERROR;
using misc::LOG_INFO;

// Takes one share window from the request through the link panels to cancellation. Create builds
// the form and posts WM_SHARE_GETOUTLINK, so GetOutLink runs from customEvent. An item whose ID is
// "-200" goes through the upload window first, and the same message then brings the new ID back
// into GetOutLink. SDK results reach the window through g_pWndShare on the GUI thread, and a link
// result must also match m_nStamp. m_linkIds and m_codes are filled in step by that result and
// shortened in step as batches are deleted.
QPointer<CWndShare> g_pWndShare;

namespace {

constexpr char kShareTipTitle[] = "Brindle提示";
constexpr char kShareOneTitle[] = "分享 %1";
constexpr char kShareManyTitle[] = "分享 %1 等文件";
// Applies to the title of a single item: a name of 25 characters is shown as its first 19 followed
// by the ellipsis.
constexpr int kShareTitleChars = 19;
constexpr int kShareWidth = 539;
constexpr int kShareHeight = 305;

// Results that OnGetOutLinkResult tells apart from the general failure; kShareNetworkResult also
// selects the text after a failed cancel.
constexpr int kShareTooManyResult = 200000400;
constexpr int kShareSensitiveResult = 9470;
constexpr int kShareSuspendedResult = 9541;
constexpr int kShareNetworkResult = -10;

std::string ShareAccountAnsi()
{
    return WideToAnsi(g_CurUser.strLoginName);
}

std::string ShareAnsi(const std::u16string& text)
{
    return QStringToAnsi(QString::fromStdU16String(text));
}

} // namespace

CWndShare::CWndShare(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CWndShare"));
}

CWndShare::~CWndShare()
{
    m_bFinished = true;
    // Clears the pointer only while it names this window, since a later window may have taken it
    // over in Create. QPointer would clear itself only when the base destructors run.
    if (g_pWndShare == this)
        g_pWndShare = nullptr;
}

void CWndShare::SetVDData(const std::vector<tagVDItem>& items)
{
    m_items.clear();
    // As type 3 never enters m_items, GetOutLink can sort the rest by type 2 against everything
    // else.
    for (const tagVDItem& item : items)
        if (item.Type != 3)
            m_items.push_back(item);
}

QString CWndShare::Title() const
{
    return DUIGetText(m_pCaption);
}

bool CWndShare::Create()
{
    XLOG_FUNC_TRACE("CWndShare::Create");
    m_pForm = theApp.m_pDUIRes ? DUICreateForm(theApp.m_pDUIRes, QStringLiteral("WndShareDUI"), this) : nullptr;
    if (!m_pForm) {
        TANSY_LOG(LOG_ERROR, "CWndShare: the form WndShareDUI is missing");
        return false;
    }
    m_pCaption = DUIFindControl(m_pForm, QStringLiteral("CaptionStatic"));
    m_pMinBtn = DUIFindControl(m_pForm, QStringLiteral("MinBtn"));
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(m_pForm, QStringLiteral("OKBtn"));
    m_pShareCancelBtn = DUIFindControl(m_pForm, QStringLiteral("ShareCancelBtn"));
    m_pCancelBtn = DUIFindControl(m_pForm, QStringLiteral("CancelBtn"));
    m_pNotice = DUIFindControl(m_pForm, QStringLiteral("NoticeStatic"));
    // These three controls are required: the notice is dereferenced below to place the link
    // container.
    if (!m_pShareCancelBtn || !m_pCancelBtn || !m_pNotice)
        return false;
    setWindowIcon(QApplication::windowIcon());
    g_pWndShare = this;
    // Taken once per window and sent along with the request, so the request made after an upload
    // carries the same stamp.
    m_nStamp = NextRequestStamp();

    QString title;
    if (m_items.size() == 1) {
        const QString name = QString::fromStdU16String(m_items[0].Name);
        title = QString::fromUtf8(kShareOneTitle)
                    .arg(name.size() > kShareTitleChars ? name.left(kShareTitleChars) + QStringLiteral("……") : name);
    } else if (m_items.size() > 1) {
        title = QString::fromUtf8(kShareManyTitle).arg(QString::fromStdU16String(m_items[0].Name));
    }
    // Qt shows "&" as it is: the name needs no doubling.
    DUISetText(m_pCaption, title);
    setWindowTitle(title);
    DUISetVisible(m_pMinBtn, m_items.size() == 1);

    move(CenterRectInWorkArea(kShareWidth, kShareHeight).topLeft());
    const QRect notice = m_pNotice->geometry();
    m_pLinkEx = new CDlgLinkEx(this);
    m_pLinkEx->SetVDData(m_items);
    if (!m_pLinkEx->Create())
        return false;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With a notice at top 30
    // and height 40, bottom() is 69, the container starts at 75 and gets height() - 115 rows,
    // which leaves 40 rows free below it.
    m_pLinkEx->setGeometry(1, notice.bottom() + 1 + 5, notice.width(), height() - (notice.bottom() + 1) - 45);
    m_pLinkEx->hide();
    // LParam 0 means that the first item keeps its ID; the upload window's message carries a new
    // one there.
    PostUIMsg(this, WM_SHARE_GETOUTLINK, 0, 0);
    return true;
}

void CWndShare::BringToFront()
{
    show();
    raise();
    activateWindow();
}

// Takes one of three routes: with no items it only raises the window, with "-200" as the first ID
// it starts the upload, and otherwise it sends the request. After an upload it runs a second time,
// with the ID replaced, and then takes the last route.
void CWndShare::GetOutLink()
{
    XLOG_FUNC_TRACE("CWndShare::GetOutLink");
    if (m_items.empty()) {
        if (g_pWndShare)
            g_pWndShare->BringToFront();
        return;
    }
    if (m_items[0].ID == u"-200") {
        BringToFront();
        // customEvent ignores clicks on these two buttons while they are disabled. The close and
        // cancel buttons keep working and ask first during an upload.
        DUIEnable(m_pOkBtn, false);
        DUIEnable(m_pShareCancelBtn, false);
        update();
        // The upload window runs on this thread and reports with 1280 or 1297-1302.
        m_pUploadDlg = theApp.BeginOneClickUpload(m_strLocalPath, 6, {}, {}, this);
        if (!m_pUploadDlg)
            OnUploadFailed(WM_SHARE_UPLOAD_NETERROR);
        return;
    }
    tagGetOutLinkParam param;
    if (m_strLocalPath.empty()) {
        ThirdPartyAasLoginRsp login;
        TANSYI_GetVDAasRsp(login);
        param.deviceID = login.strDeviceId;
    }
    param.account = ShareAccountAnsi();
    param.linkType = 0;
    param.encrypt = 1;
    param.pubType = 1;
    // Splitting by type loses the items' common order, so the result is matched to an item by
    // objID and not by position.
    for (const tagVDItem& item : m_items)
        (item.Type == 2 ? param.coIDLst : param.caIDLst).push_back(ShareAnsi(item.ID));
    m_bFinished = true;
    DUIEnable(m_pShareCancelBtn, false);
    DUIEnable(m_pOkBtn, false);
    // The answer is taken from the callback, not from this object. The stamp travels as the
    // pointer value itself, so nothing has to be kept alive for it and it must not be
    // dereferenced.
    tagGetOutLinkRet unused;
    ::GetOutLink(param, unused, reinterpret_cast<void*>(&CWndShare::GetOutLinkCallBack),
                 reinterpret_cast<void*>(static_cast<uintptr_t>(m_nStamp)));
    show();
}

void CWndShare::GetOutLinkCallBack(int result, const tagGetOutLinkRet& ret)
{
    const auto stamp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ret.pUser));
    // The lambda holds its own copy of ret, because it runs after this call may have returned.
    // g_pWndShare is tested inside it, as the window can close before the GUI thread gets there.
    CGuiCalls::Post([result, stamp, ret] {
        if (g_pWndShare)
            g_pWndShare->OnGetOutLinkResult(result, stamp, ret);
    });
}

// A failed result shows its box and ends the window. A good one first makes sure that each link
// has a code, and only after the whole loop hands the links to the container and enables the
// buttons.
void CWndShare::OnGetOutLinkResult(int result, uint32_t stamp, const tagGetOutLinkRet& ret)
{
    XLOG_FUNC_TRACE("CWndShare::OnGetOutLinkResult");
    if (stamp != m_nStamp)
        return;
    TANSY_LOG(result == 0 ? LOG_INFO : LOG_ERROR, "失败错误码：%d, %s", result, GetErrorCodeText(result).c_str());
    if (result != 0) {
        MessageboxData box{QString::fromUtf8(kShareTipTitle), {}, UIMB_ONEBUTTON, UIMB_ICONERROR};
        if (result == kShareTooManyResult) {
            box.text = QStringLiteral("您分享的文件数目超过了200个，请分批分享！");
            box.icon = UIMB_ICONWARN;
        } else if (result == kShareSensitiveResult) {
            box.text = QStringLiteral("生成文件外链失败，文件含有敏感词，请修改后重试！");
            box.icon = UIMB_ICONWARN;
        } else if (result == kShareNetworkResult || result == kShareSuspendedResult) {
            box.text = AnsiToQString(GetErrorCodeText(result));
        } else {
            box.text = QStringLiteral("获取外链失败，请稍后再试！");
        }
        // The box must come before OnCancel: OnShowMessagebox shows nothing once g_pWndShare is
        // cleared.
        ShowMessagebox(box);
        OnCancel();
        return;
    }
    BringToFront();

    std::map<QString, QString> urls;
    std::vector<CDlgLinkEx::tagLinkEntry> entries;
    // Collected before the loop so that a failure part way can delete all links of the request. If
    // the second of three links gets no code, the third is deleted too, although the loop has not
    // reached it.
    std::vector<std::string> made;
    for (const tagGetOutLinkResOne& one : ret.getOutLinkResSet)
        made.push_back(one.linkID);
    for (const tagGetOutLinkResOne& one : ret.getOutLinkResSet) {
        std::string code = one.passwd;
        if (code.empty()) {
            // The link must not stay open without its code: the cloud makes one, named after its item.
            tagModOutLinkReq request;
            request.account = ShareAccountAnsi();
            request.linkID = one.linkID;
            request.passwdOpr = 2;
            for (const tagVDItem& item : m_items)
                if (ShareAnsi(item.ID) == one.objID) {
                    request.linkName = ShareAnsi(item.Name);
                    break;
                }
            tagModOutLinkRes created;
            // Without a callback the answer is read from created right after the call. Success
            // with an empty code counts as a failure as well.
            const int rc = ModOutLink(request, created, nullptr);
            if (rc != 0 || created.String.empty()) {
                TANSY_LOG(LOG_ERROR, "ModOutLink for a link without a code: %d", rc);
                ShowMessagebox({QString::fromUtf8(kShareTipTitle), QStringLiteral("获取提取码失败"), UIMB_ONEBUTTON,
                                UIMB_ICONERROR});
                // Links asked for with a code are not left open without one.
                DeleteLinksNow(made);
                OnCancel();
                return;
            }
            code = created.String;
        }
        if (!g_pWndShare || stamp != m_nStamp)
            return;
        const QString objectId = AnsiToQString(one.objID);
        // Keyed by object, so a second link for the same object would replace the first URL here,
        // while entries keeps both.
        urls[objectId] = AnsiToQString(one.linkUrl);
        m_linkIds.push_back(one.linkID);
        m_codes.push_back(AnsiToQString(code));
        entries.push_back({objectId, AnsiToQString(one.linkID), m_codes.back()});
    }
    // Cancelling the share needs m_linkIds, so the buttons come back only after it is filled.
    DUIEnable(m_pOkBtn, true);
    DUIEnable(m_pShareCancelBtn, true);
    m_pLinkEx->SetOutLink(urls, entries);
    // A completed cancel draws overlay 0 for this same first item.
    CTansyApp::DrawVirtualDiskOverlayIcon(2, QString::fromStdU16String(m_items[0].ID).toStdWString());
}

// Works through the list by index: 23 links go out as 0-9, 10-19 and 20-22. A batch that fails is
// logged and the next one is still tried.
void CWndShare::DeleteLinksNow(const std::vector<std::string>& linkIds)
{
    for (size_t first = 0; first < linkIds.size(); first += kDeleteBatch) {
        tagDelOutLinkParam param;
        param.account = ShareAccountAnsi();
        const size_t last = std::min(linkIds.size(), first + kDeleteBatch);
        param.linkIDs.assign(linkIds.begin() + static_cast<long>(first), linkIds.begin() + static_cast<long>(last));
        tagDelOutLinkRet deleted;
        const int rc = ::DelOutLink(param, deleted, nullptr);
        TANSY_LOG(rc == 0 ? LOG_INFO : LOG_ERROR, "DelOutLink of %zu links without a code: %d",
                  param.linkIDs.size(), rc);
    }
}

void CWndShare::OnBnClickedShareCancel()
{
    XLOG_FUNC_TRACE("CWndShare::OnBnClickedShareCancel");
    if (m_linkIds.empty()) {
        m_bFinished = true;
        accept();
        return;
    }
    const int answer = ShowUIMessageBox(QStringLiteral("取消分享后，其他成员将不能访问分享文件(夹)，确认要取消吗？"),
                                        QString::fromUtf8(kShareTipTitle), 0, UIMB_ICONASK,
                                        QString::fromUtf8(kNoMoreTipsText), this);
    if (answer == 1) {
        // Stays disabled while batches are under way, so a second click cannot start another run
        // over the same list and overwrite m_nDelSent. A failed cancel enables it again.
        DUIEnable(m_pShareCancelBtn, false);
        m_nDelBatch = 0;
        DelOutLink();
    }
    raise();
    m_bFinished = true;
}

// Sends one batch; OnDelOutLinkResult calls it again until the list is empty. With 23 links the
// batches hold 10, 10 and 3, and the total is worked out as 0 + 3, then 1 + 2, then 2 + 1, so it
// stays 3. Callers make sure that m_linkIds is not empty.
void CWndShare::DelOutLink()
{
    // Ten at a time from the front: the links of a batch the cloud deleted have left the list, so a
    // cancel tried again after a failed batch asks only for the links that are still there.
    m_nDelBatches = m_nDelBatch + (m_linkIds.size() + kDeleteBatch - 1) / kDeleteBatch;
    tagDelOutLinkParam param;
    param.account = ShareAccountAnsi();
    param.linkIDs.assign(m_linkIds.begin(), m_linkIds.begin() + static_cast<long>(std::min(m_linkIds.size(), size_t{kDeleteBatch})));
    // The result does not say how many links it covers, so the count is kept here for
    // OnDelOutLinkResult to erase from the front.
    m_nDelSent = param.linkIDs.size();
    ++m_nDelBatch;
    tagDelOutLinkRet unused;
    const int sent = ::DelOutLink(param, unused, reinterpret_cast<void*>(&CWndShare::DelOutLinkCallBack));
    // A request that could not be sent ends the run like a failed batch. The cast through intptr_t
    // keeps the sign, so -10 is read as -10 again in customEvent.
    if (sent != 0)
        PostUIMsg(this, WM_SHARE_DELOUTLINK_RET, static_cast<uintptr_t>(static_cast<intptr_t>(sent)), 0);
}

void CWndShare::DelOutLinkCallBack(int result, const tagDelOutLinkRet&)
{
    CGuiCalls::Post([result] {
        if (g_pWndShare)
            g_pWndShare->OnDelOutLinkResult(result);
    });
}

void CWndShare::OnDelOutLinkResult(int result)
{
    if (result == 0) {
        m_linkIds.erase(m_linkIds.begin(), m_linkIds.begin() + static_cast<long>(m_nDelSent));
        m_codes.erase(m_codes.begin(), m_codes.begin() + static_cast<long>(std::min(m_nDelSent, m_codes.size())));
    }
    // The first failure or the last batch ends the run with a single message; its value is 0 only
    // when no links are left.
    if (result != 0 || m_linkIds.empty()) {
        PostUIMsg(this, WM_SHARE_DELOUTLINK_RET, static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
        return;
    }
    DelOutLink();
}

void CWndShare::OnBnClickedCancel()
{
    XLOG_FUNC_TRACE("CWndShare::OnBnClickedCancel");
    if (!m_items.empty() && m_items[0].ID == u"-200") {
        const int answer = ShowUIMessageBox(QStringLiteral("关闭后将退出分享，是否关闭？"), QString::fromUtf8(kShareTipTitle),
                                            0, UIMB_ICONASK, QString::fromUtf8(kNoMoreTipsText), this);
        if (answer != 1)
            return;
    }
    hide();
    EndBase();
}

// Names the base class's reject because the override leads to OnCancel. Unlike OnCancel, this
// closes the upload window and leaves g_pWndShare as it is.
void CWndShare::EndBase()
{
    QDialog::reject();
    if (m_pUploadDlg)
        m_pUploadDlg->close();
    m_pUploadDlg = nullptr;
    m_bFinished = true;
}

void CWndShare::OnCancel()
{
    if (g_pWndShare == this)
        g_pWndShare = nullptr;
    m_bFinished = true;
    // The call must name QDialog: the override of reject calls OnCancel, so an unqualified call
    // would recurse without end.
    QDialog::reject();
}

void CWndShare::reject()
{
    // Escape: the window's own cancel.
    OnCancel();
}

void CWndShare::OnUploadFailed(unsigned message)
{
    MessageboxData box{QString::fromUtf8(kShareTipTitle), {}, UIMB_ONEBUTTON, UIMB_ICONWARN};
    switch (message) {
    case WM_SHARE_UPLOAD_OVERSIZE:
        box.text = QStringLiteral("上传异常，Brindle暂不支持大小超过4G的文件上传");
        break;
    case WM_SHARE_UPLOAD_EMPTYFILE:
        box.text = QStringLiteral("上传异常，Brindle暂不支持大小为0KB的文件上传");
        break;
    case WM_SHARE_UPLOAD_NETERROR:
        // Without the "-200" the item no longer counts as uploading, and closing does not ask for
        // confirmation.
        if (!m_items.empty())
            m_items[0].ID.clear();
        box.text = QStringLiteral("网络异常，文件上传失败，请稍后重试");
        box.icon = UIMB_ICONERROR;
        break;
    case WM_SHARE_UPLOAD_FILEINUSE:
        box.text = QStringLiteral("文件被其它程序占用，关闭任何可能使用这个文件的程序，请稍后重试！");
        break;
    case WM_SHARE_UPLOAD_NUMBERSTOPPED:
        box.text = QStringLiteral("您的号码已停机,暂时无法使用Brindle业务");
        break;
    // WM_SHARE_UPLOAD_NOSPACE has no case of its own and gets its text here.
    default:
        box.text = QStringLiteral("空间不足,请扩容或删除不使用文件！");
        break;
    }
    ShowMessagebox(box);
    EndBase();
}

int CWndShare::ShowMessagebox(const MessageboxData& data)
{
    // The event carries only the address of the caller's data. That holds because sendEvent
    // returns after the handler has finished; a posted event would outlive the data.
    CUIMsgEvent event(WM_SHOW_MESSAGEBOX, reinterpret_cast<uintptr_t>(&data), 0);
    QCoreApplication::sendEvent(this, &event);
    return 0;
}

int CWndShare::OnShowMessagebox(const MessageboxData* data)
{
    if (!data) {
        TANSY_LOG(LOG_ERROR, "pMessageboxData is NULL in CWndShare::OnShowMessagebox!");
        return -1;
    }
    if (!g_pWndShare)
        return 0;
    ShowUIMessageBox(data->text, data->caption, data->buttons, data->icon, QString::fromUtf8(kNoMoreTipsText),
                     g_pWndShare);
    return 0;
}

void CWndShare::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_DUI_LBUTTONUP:
        if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn) {
            OnBnClickedCancel();
        } else if (msg->Control() == m_pShareCancelBtn && DUIIsEnabled(m_pShareCancelBtn)) {
            OnBnClickedShareCancel();
        } else if (msg->Control() == m_pOkBtn && DUIIsEnabled(m_pOkBtn)) {
            // OK leaves the links in place and only closes the window.
            m_bFinished = true;
            QDialog::reject();
        } else if (msg->Control() == m_pMinBtn) {
            showMinimized();
        }
        break;
    case WM_SHARE_GETOUTLINK:
        // The text behind LParam must end in a zero and stay valid until it has been copied into
        // the ID here.
        if (msg->LParam() != 0 && !m_items.empty())
            m_items[0].ID = reinterpret_cast<const char16_t*>(msg->LParam());
        // Must come before GetOutLink, which may store a new upload window in this pointer.
        m_pUploadDlg = nullptr;
        m_pLinkEx->show();
        GetOutLink();
        break;
    case WM_SHARE_DELOUTLINK_RET: {
        const int result = static_cast<int>(static_cast<intptr_t>(msg->WParam()));
        if (result == 0) {
            accept();
            if (!m_items.empty())
                CTansyApp::DrawVirtualDiskOverlayIcon(0, QString::fromStdU16String(m_items[0].ID).toStdWString());
            break;
        }
        ShowUIMessageBox(QString::fromUtf8(result == kShareNetworkResult ? "网络不可用，请稍后再试！"
                                                                    : "取消分享失败，请稍后重试！"),
                         QString::fromUtf8(kShareTipTitle), UIMB_ONEBUTTON, UIMB_ICONERROR,
                         QString::fromUtf8(kNoMoreTipsText), this);
        // Links that were not deleted are still in m_linkIds, so the user can try again.
        DUIEnable(m_pShareCancelBtn, true);
        raise();
        break;
    }
    case WM_SHARE_UPLOAD_OVERSIZE:
    case WM_SHARE_UPLOAD_EMPTYFILE:
    case WM_SHARE_UPLOAD_NETERROR:
    case WM_SHARE_UPLOAD_FILEINUSE:
    case WM_SHARE_UPLOAD_NUMBERSTOPPED:
    case WM_SHARE_UPLOAD_NOSPACE:
        OnUploadFailed(msg->Msg());
        break;
    case WM_SHOW_MESSAGEBOX:
        OnShowMessagebox(reinterpret_cast<const MessageboxData*>(msg->WParam()));
        break;
    default:
        break;
    }
}

void CWndShare::wheelEvent(QWheelEvent* event)
{
    // Scrolls one line per event whatever the size of the delta: 120 goes up, -120 and 0 go down.
    if (m_pLinkEx && m_items.size() > 4)
        m_pLinkEx->OnVScroll(event->angleDelta().y() <= 0 ? CDlgLinkEx::SB_LINEDOWN : CDlgLinkEx::SB_LINEUP);
    QDialog::wheelEvent(event);
}
