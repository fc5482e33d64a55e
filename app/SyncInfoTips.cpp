// The task-list window's tips (SyncInfoDlg.h): the one tip window it keeps, which tips the bubble-tip
// setting lets through, the all-synced and file-being-synced tips, and the network-lost notice.
//
//   ShowTips(kind, text) ─ TIPS_END "0" drops all but 1,3,4,5,13,14,15 ─ post 1138 ─ OnShowtipInSyncinfo
#include "app/SyncInfoDlg.h"

#include "app/SyncInfoFormat.h"
#include "app/Tansy.h"
#include "app/TrayTipDlg.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

using misc::LOG_INFO;

namespace {

// The tip window's texts per kind of tip; -1 where the kind fills it otherwise.
constexpr int kTrayTipOfKind[] = {TRAYTIP_CLOUD_UPDATED,  TRAYTIP_LINK_COPIED,     TRAYTIP_LOGIN_RETRY,
                                  TRAYTIP_LOGIN_SUCCESS,  TRAYTIP_LOGIN_FAILED,    TRAYTIP_RECONNECTED,
                                  TRAYTIP_SYNC_SET,       TRAYTIP_UPDATING_INFO,   -1,
                                  TRAYTIP_SHARE_PREPARING, TRAYTIP_SHARE_DONE,     TRAYTIP_SHARE_FAILED,
                                  TRAYTIP_UPLOAD_FAILED,  -1,                      -1,
                                  -1,                     TRAYTIP_MAIL_SHARE};

bool TipAlwaysShows(int kind)
{
    return kind == 1 || kind == 3 || kind == 4 || kind == 5 || kind == 13 || kind == 14 || kind == 15;
}

} // namespace

bool CSyncInfoDlg::ShowTips(int kind, const std::wstring& text)
{
    if (!TipAlwaysShows(kind)) {
        // Tips off (TIPS_END 0, or no value) drop the others; without a UI database nothing is dropped.
        std::string tips;
        if (IDatabase* db = theApp.UIDatabase()) {
            db->GetConfigValue("TIPS_END", tips);
            if (std::atoi(tips.c_str()) == 0) {
                TANSY_LOG(LOG_INFO, "【界面】气泡提示已关闭，不显示提示%d", kind);
                return false;
            }
        }
    }
    PostNotify(WM_SHOW_TIPS, static_cast<uintptr_t>(kind), reinterpret_cast<intptr_t>(new std::wstring(text)));
    return true;
}

CTrayTipDlg* CSyncInfoDlg::TipWindow(bool logCreation)
{
    if (!m_pTrayTipDlg) {
        if (logCreation)
            TANSY_LOG(LOG_INFO, "Tips pointer is Null, Creating!");
        m_pTrayTipDlg = std::make_unique<CTrayTipDlg>();
    }
    if (!m_pTrayTipDlg->Create()) {
        if (logCreation)
            TANSY_LOG(LOG_INFO, "Tips Wnd is Null, Creating!");
        return nullptr;
    }
    return m_pTrayTipDlg.get();
}

void CSyncInfoDlg::RefreshTaskTipsInfo()
{
    // The tip of the transfers that run: how many, how fast and how long the rest takes. A hidden tip
    // keeps the texts for its next showing; a notice on show is not overwritten.
    const bool created = m_pTrayTipDlg && m_pTrayTipDlg->Created();
    CTrayTipDlg* tip = TipWindow(false);
    if (!tip)
        return;
    if (!created)
        PlaceTip(false);
    // A notice on show keeps its texts until it hides: the person is reading it.
    if (tip->isVisible() && !tip->ShowsTransferTexts())
        return;
    tip->SetTaskTipsInfo(std::to_string(m_SyncingList.GetCount()), SpeedToStr(m_dTotalSpeed),
                         Utf8ToWide(CSyncInfoFormat::TimeLeftText(m_llSizeAll, m_dTotalSpeed)));
}

void CSyncInfoDlg::PlaceTip(bool show)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect();
    const QPoint at = work.isValid() ? QPoint(work.right() + 1 - 296, work.bottom() + 1 - 87) : QPoint(0, 0);
    TANSY_LOG(LOG_INFO, "Tips Size,left[%d],top[%d], width[%d],height[%d]", at.x(), at.y(), CTrayTipDlg::kWidth,
              CTrayTipDlg::kHeight);
    m_pTrayTipDlg->setGeometry(at.x(), at.y(), CTrayTipDlg::kWidth, CTrayTipDlg::kHeight);
    if (!show)
        return;
    // On top, without taking the focus from the window the user works in.
    m_pTrayTipDlg->show();
    m_pTrayTipDlg->raise();
}

int CSyncInfoDlg::OnShowtipInSyncinfo(int kind, const std::wstring& text)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnShowtipInSyncinfo");
    if (kind < 0 || kind > 16)
        return -1;
    CTrayTipDlg* tip = TipWindow(true);
    if (!tip)
        return -1;
    if (kind == 8) {
        tip->SetUserTipsInfo(L"", L"同步中: " + text);
    } else if (kind == 13) {
        tip->SetFreeEnlargeSuccTip(WideToUtf8(text));
    } else if (kind == 14 || kind == 15) {
        tip->SetScanAndCopmareTipsInfo(kind == 14);
    } else {
        tip->SetTrayTipInfo(kTrayTipOfKind[kind]);
    }
    PlaceTip();
    return 0;
}

void CSyncInfoDlg::ShowCompleteTip(int mode)
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::ShowCompleteTip");
    CSyncTaskData current;
    if (mode == 0) {
        if (m_CurTaskList.GetCount() == 0)
            return;
        current.Copy(*m_CurTaskList.GetAt(0));
        if (current.m_strShowPath.empty())
            return;
    }
    CTrayTipDlg* tip = TipWindow(false);
    if (!tip)
        return;
    // Only "1" shows these tips; no UI database reads as empty.
    std::string tips;
    theApp.GetUserConfig("TIPS_END", tips);
    if (std::atoi(tips.c_str()) != 1)
        return;
    if (mode == 1) {
        tip->SetTrayTipInfo(TRAYTIP_SYNC_ALL_DONE);
        m_CurTaskList.Clear();
        if (!m_bPause)
            PostSideBar(7, 0, {}, {});
    } else if (mode == 0) {
        tip->SetSyncFileName(Utf8ToWide(current.m_strShowPath), current.m_nTaskType == DOWNLOAD_VERSION ? 1 : 0);
        m_CurTaskList.Clear();
    } else {
        return;
    }
    PlaceTip();
}

void CSyncInfoDlg::OnShowDisConnectInfo()
{
    XLOG_FUNC_TRACE("CSyncInfoDlg::OnShowDisConnectInfo");
    ShowTips(4, {});
    m_bNetDisconnected = 1;
    for (int i = 0; i < m_SyncingList.GetCount(); ++i)
        m_SyncingList.GetAt(i)->SetSpeed({});
}
