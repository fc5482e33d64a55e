// The address-book window's server side: the people who already share the item, and OK's invitation,
// pending invitation of a sync-folder file and SMS notice (WndAddrBook.h).
//
// Both requests that share run on a short worker thread holding its own copies; the answer comes back
// as a queued call (CGuiCalls) that finds the window through a QPointer, so a window that has gone
// meanwhile is never touched. The invitation's wait is a local event loop that dispatches everything
// (a quit asked for meanwhile ends the wait and reaches the application's loop as well).
#include "app/WndAddrBook.h"

#include "app/LoginUserInfo.h"
#include "app/StaticEx.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/XEdit.h"
#include "app/XListBox.h"
#include "app/XTreeCtrl.h"
#include "engine/tansyi.h"
#include "inc/server/src/AasRecords.h"
#include "inc/server/src/ShareRecords.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "platform/misc/TextLog.h"
#include "skin/GuiCalls.h"
#include "skin/LoadingGrayDlg.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// The item ID of a sync-folder file that is not in the cloud yet.
constexpr char16_t kSyncFileId[] = u"-200";
// The grey of people who already share the item (the list's colour table).
constexpr int kSharedColor = 14;
constexpr int kSensitiveResult = 9470;
constexpr int kSmsDailyLimitResult = 208000402;
constexpr char kNetworkText[] = "网络不可用，请稍后再试！";
constexpr char kBusyText[] = "系统繁忙，请稍后再试！";
constexpr char kLimitMessage[] = "目前一次只能分享给%1个好友哦！";

std::string OwnAccount()
{
    return WideToAnsi(g_CurUser.strLoginName);
}

// The first item as a share record: folders are "2", everything else "1".
tagShareRscID ShareRsc(const tagVDItem& item)
{
    tagShareRscID rsc;
    rsc.objID = WideToAnsi(QString::fromStdU16String(item.ID).toStdWString());
    rsc.objType = item.Type == 1 ? "2" : "1";
    rsc.name = WideToAnsi(QString::fromStdU16String(item.Name).toStdWString());
    return rsc;
}

// The first contact of the address book (groups in order, then their contacts) with exactly that phone.
const _tagContactInfo* ContactOfPhone(const CAddrGroupList& groups, const std::string& phone)
{
    for (const auto& group : groups)
        for (const auto& contact : group->contacts)
            if (contact->strPhone == phone)
                return contact.get();
    return nullptr;
}

// A server code as the user reads it.
QString CodeText(const char* logFormat, int result)
{
    const std::string text = GetErrorCodeText(result);
    TANSY_LOG(LOG_ERROR, logFormat, result, text.c_str());
    return text.empty() ? QString::fromUtf8(kBusyText) : QString::fromStdWString(AnsiToWide(text));
}

} // namespace

// ---- the people who already share the item ----

void CWndAddrBook::InitShareedUser()
{
    TANSY_LOG(LOG_INFO, "开始调用InitShareedUser");
    if (m_bSmsMode || m_vecItems.empty() || m_vecItems.front().ID == kSyncFileId || !m_lstShared.empty() ||
        m_bShareInfoAsked) {
        m_bSharedListed = true;
        return;
    }
    m_bShareInfoAsked = true;
    tagGetShareInfoReq request;
    request.account = OwnAccount();
    request.shareRscIDList.push_back(ShareRsc(m_vecItems.front()));
    QPointer<CWndAddrBook> window(this);
    std::thread([request, window] {
        tagGetShareInfoRsp rsp;
        const int result = GetShareInfo(request, rsp, nullptr, nullptr);
        CGuiCalls::Post([window, result, rsp = std::move(rsp)] {
            if (window)
                window->OnShareInfo(result, rsp);
        });
    }).detach();
}

void CWndAddrBook::OnShareInfo(int result, const tagGetShareInfoRsp& rsp)
{
    XLOG_FUNC_TRACE("CWndAddrBook::InitShareedUser");
    m_bShareInfoAsked = false;
    m_bSharedListed = true;
    if (m_bSmsMode)
        return;
    if (result == kNetworkUnavailable) {
        PostMessageBox(QString::fromUtf8(kNetworkText), 0x40);
        return;
    }
    if (result != 0) {
        TANSY_LOG(LOG_ERROR, "GetShareInfo: %d", result);
        PostMessageBox(QStringLiteral("获取共享联系人失败！"), 0x40);
        return;
    }
    if (rsp.shareInfoList.empty())
        return;
    m_editSearch->setEnabled(false);
    m_stcClear->setEnabled(false);
    m_stcDelete->setEnabled(false);
    setEnabled(false);
    m_bLoadingShared = true;
    m_listSel->EnableToolTips(false);

    for (const tagShrInfo& info : rsp.shareInfoList) {
        for (const tagShareeInfo& sharee : info.shareeInfoList) {
            auto entry = std::make_unique<tagContactSelItem>();
            entry->strPhone = sharee.sharee;
            if (const _tagContactInfo* contact = ContactOfPhone(GroupInfoList, sharee.sharee)) {
                entry->llContactId = contact->llContactId;
                entry->vecGroupIds = contact->vecGroupIds;
                entry->strName = contact->strDisplayName;
                entry->strPhone = contact->strPhone;
            }
            auto copy = std::make_unique<tagContactSelItem>(*entry);
            if (AddSharedItem(entry.get())) {
                entry.release();
                m_lstShared.push_back(std::move(copy));
            }
        }
    }
    // The tree follows every line of a contact, lines added before the listing included. The search
    // tree is built on this thread too, so it is never half made here.
    for (const tagContactSelItem* line : m_lstSelected) {
        if (line->llContactId == -1)
            continue;
        if (IsSearchTree())
            SetSearchTreeCheckByID(FirstRoot(), line->llContactId, true);
        else
            SetTreeCheckByID(FirstRoot(), line->llContactId, true);
    }
    UpdateStcChooseObj();
    m_bLoadingShared = false;
    m_listSel->EnableToolTips(true);
    m_editSearch->setEnabled(true);
    m_stcClear->setEnabled(true);
    m_stcDelete->setEnabled(true);
    setEnabled(true);
}

bool CWndAddrBook::AddSharedItem(tagContactSelItem* item)
{
    if (!item)
        return false;
    for (const tagContactSelItem* line : m_lstSelected) {
        if (item->llContactId == -1 ? line->strPhone == item->strPhone
                                    : line->llContactId == item->llContactId)
            return false;
    }
    const int line = m_listSel->AddLine(kSharedColor, LineText(*item, 16, 8));
    if (line < 0)
        return false;
    m_listSel->SetLineContact(line, QString::fromStdWString(AnsiToWide(item->strName)),
                              QString::fromStdWString(AnsiToWide(item->strPhone)));
    m_lstSelected.push_back(item);
    UpdateStcChooseObj();
    return true;
}

// ---- OK ----

const tagInviteShareReq& CWndAddrBook::ShareRequest() const
{
    return *m_shareReq;
}

void CWndAddrBook::GetContactSelList()
{
    m_lstAdded.clear();
    m_lstRemoved.clear();
    if (m_bSmsMode)
        return;
    if (m_lstShared.empty()) {
        m_lstAdded = m_lstSelected;
        return;
    }
    // Each person already sharing is matched by at most one line of the same phone.
    std::vector<tagContactSelItem*> left;
    for (const auto& shared : m_lstShared)
        left.push_back(shared.get());
    for (tagContactSelItem* selected : m_lstSelected) {
        const auto it = std::find_if(left.begin(), left.end(), [selected](const tagContactSelItem* shared) {
            return shared->strPhone == selected->strPhone;
        });
        if (it != left.end())
            left.erase(it);
        else
            m_lstAdded.push_back(selected);
    }
    m_lstRemoved = std::move(left);
}

tagInviteShareReq CWndAddrBook::MakeShareRequest() const
{
    tagInviteShareReq request;
    request.sharer = OwnAccount();
    for (const tagContactSelItem* added : m_lstAdded)
        request.shareeInfoList.push_back({added->strPhone, "1", "", "", "1"});
    for (const tagContactSelItem* removed : m_lstRemoved)
        request.shareeInfoList.push_back({removed->strPhone, "1", "", "", "2"});
    request.sharingRscList.push_back(ShareRsc(m_vecItems.front()));
    request.ntfType = m_stcSmsNotify->IsChecked() ? "1" : "0";
    return request;
}

void CWndAddrBook::OnBnClickedOk()
{
    XLOG_FUNC_TRACE("CWndAddrBook::OnBnClickedOk");
    if (m_bSharing || m_bLoadingShared || m_vecItems.empty())
        return;
    if (m_lstSelected.empty() && m_lstShared.empty() && !m_bSmsMode) {
        ShowMessage(QStringLiteral("请输入文件分享人。"));
        return;
    }
    GetContactSelList();
    if (m_bSmsMode) {
        if (OnBnClickedShare()) {
            ShowMessage(QStringLiteral("短信发送成功！"), 0x08);
            reject();
        }
        return;
    }
    if (static_cast<int>(m_lstSelected.size()) > m_nShareMaxNum) {
        ShowMessage(QString::fromUtf8(kLimitMessage).arg(m_nShareMaxNum));
        return;
    }
    if (m_lstAdded.empty() && m_lstRemoved.empty()) {
        if (Ask(QStringLiteral("您没有对当前分享联系人做任何修改，是否要关闭窗口？"), 0x10) == 1)
            reject();
        return;
    }
    tagInviteShareReq request = MakeShareRequest();
    if (m_vecItems.front().ID == kSyncFileId) {
        // The file goes up first; the upload window sends the invitation with the new content ID.
        if (CheckFile(m_strLocalPath)) {
            theApp.m_shareInvite = std::move(request);
            if (theApp.m_pSyncInfoDlg)
                theApp.m_pSyncInfoDlg->ShowTips(9, std::wstring());
            theApp.BeginOneClickUpload(WideToUtf8(m_strLocalPath), 13);
        }
        reject();
        return;
    }

    *m_shareReq = std::move(request);
    m_bSharing = true;
    ShowLoadingGrayDlg(true);
    const auto enableButtons = [this](bool enable) {
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(MinimizeButton()),
                                        static_cast<QAbstractButton*>(CloseButton()), m_pOkBtn, m_pCancelBtn})
            if (button)
                button->setEnabled(enable);
    };
    enableButtons(false);
    const bool answered = ShareToUser();
    ShowLoadingGrayDlg(false);
    enableButtons(true);
    m_bSharing = false;
    if (!answered) {
        TANSY_LOG(LOG_INFO, "CWndAddrBook::OnBnClickedOk: the wait for the invitation ended unanswered");
        return;
    }
    ShareDone();
}

bool CWndAddrBook::ShareToUser()
{
    struct Wait
    {
        std::atomic<bool> done{false};
        int result = -1;
        tagInviteShareRet ret;
    };
    auto wait = std::make_shared<Wait>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    tagInviteShareReq request = *m_shareReq;
    std::thread([wait, waiting, request]() mutable {
        ThirdPartyAasLoginRsp login;
        TANSYI_GetVDAasRsp(login);
        request.deviceID = login.strDeviceId;
        wait->result = InviteShare(request, wait->ret, nullptr, nullptr);
        CGuiCalls::Post([wait, waiting] {
            wait->done = true;
            if (waiting)
                waiting->quit();
        });
    }).detach();
    // The loop ends when the answer is in, or earlier when the application quits (it ends every loop).
    loop.exec();
    if (!wait->done)
        return false;
    m_nShareResult = wait->result;
    *m_shareRet = std::move(wait->ret);
    return true;
}

void CWndAddrBook::ShareDone()
{
    const int result = m_nShareResult;
    const auto& records = m_shareRet->shareRspInfoList;
    if (result == kNetworkUnavailable) {
        ShowMessage(QString::fromUtf8(kNetworkText), 0x40);
        return;
    }
    if (result != 0) {
        ShowMessage(CodeText("分享失败错误码：%d, %s", result), 0x40);
        return;
    }
    if (!records.empty() && records.front().result == std::to_string(kSensitiveResult)) {
        ShowMessage(QStringLiteral("分享给其他用户失败，文件含有敏感词，请修改后重试！"));
        activateWindow();
        return;
    }
    const auto succeeded = std::count_if(records.begin(), records.end(),
                                         [](const tagShareRspInfo& record) { return record.result == "0"; });
    if (static_cast<size_t>(succeeded) != records.size()) {
        ShowMessage(succeeded > 0 ? QStringLiteral("未全部分享成功，请查看分享记录")
                                  : QStringLiteral("分享失败，请稍后重试"),
                    0x40);
        return;
    }
    const std::wstring id = QString::fromStdU16String(m_vecItems.front().ID).toStdWString();
    // Nobody left on the list: the item is no longer shared, and its stored state says so.
    const bool nobodyLeft = m_lstSelected.empty();
    if (IDatabase* db = theApp.UIDatabase()) {
        tagLocalRow row;
        row.FILE_ID = WideToAnsi(id);
        row.SHARE_STATUS = nobodyLeft ? 0 : 1;
        db->SetShareStatus(row);
    }
    if (m_lstAdded.empty() && !m_lstRemoved.empty()) {
        if (m_lstSelected.empty())
            CTansyApp::DrawVirtualDiskOverlayIcon(0, id);
        ShowMessage(QStringLiteral("删除分享联系人成功！"), 0x08);
    } else {
        CTansyApp::DrawVirtualDiskOverlayIcon(1, id);
        ShowMessage(QStringLiteral("分享给其他用户成功！"), 0x08);
    }
    reject();
}

// ---- the SMS notice and the sync-folder file ----

bool CWndAddrBook::OnBnClickedShare()
{
    XLOG_FUNC_TRACE("CWndAddrBook::OnBnClickedShare");
    tagSendNotifySMSReq request;
    request.account = OwnAccount();
    request.type = 1;
    request.linkID = WideToAnsi(m_strLinkID);
    for (const tagContactSelItem* item : m_lstSelected)
        request.recvMSISDN.push_back(item->strPhone);
    if (request.recvMSISDN.empty()) {
        ShowMessage(QStringLiteral("请输入文件地址分享人"));
        return false;
    }
    tagSendNotifySMSRet ret;
    const int result = sendNotifySMS(request, ret, nullptr, nullptr);
    if (result == 0)
        return true;
    if (result == kSmsDailyLimitResult)
        ShowMessage(QStringLiteral("您今天的免费分享短信已经用完，部分短信发送不成功"));
    else if (result == kNetworkUnavailable)
        ShowMessage(QString::fromUtf8(kNetworkText), 0x40);
    else
        ShowMessage(CodeText("短信分享失败错误码：%d, %s", result), 0x40);
    raise();
    return false;
}

bool CWndAddrBook::CheckFile(const std::wstring& path)
{
    // The same checks as the upload it starts: a refusal here is one the upload would make.
    const std::string file = WideToUtf8(path);
    uint64_t size = 0;
    if (!ReadUploadFileSize(file, size)) {
        ShowMessage(QStringLiteral("网络异常，文件上传失败，请稍后重试！"), 0x40);
        return false;
    }
    if (size >= kMaxUploadSize) {
        ShowMessage(QStringLiteral("上传异常，Brindle暂不支持大小超过4G的文件上传"));
        return false;
    }
    if (size == 0) {
        ShowMessage(QStringLiteral("上传异常，Brindle暂不支持大小为0KB的文件上传"));
        return false;
    }
    if (IsFileInUse(file, true)) {
        ShowMessage(QStringLiteral("文件被其它程序占用，关闭任何可能使用这个文件的程序，请稍后重试！"));
        return false;
    }
    return true;
}

void CWndAddrBook::ShowLoadingGrayDlg(bool show)
{
    if (!m_dlgLoading)
        return;
    if (!show) {
        m_dlgLoading->hide();
        return;
    }
    const QRect frame = geometry();
    m_dlgLoading->Cover(frame.adjusted(0, 31, 0, 0));
    m_dlgLoading->show();
    m_dlgLoading->raise();
}
