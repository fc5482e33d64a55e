// CTrayTipDlg: the small skinned notice above the notification area (form "TrayTipDUI"): a title line,
// a text line and a "details" link, laid out by what they show, hidden again 5 seconds after it was
// shown. The close button shows while the mouse is over the tip; closing it with that button keeps the
// transfer progress tip away for a minute (IsForbidTimeout). The callers fill it, place it with
// PlaceAboveTray and show it. GUI thread only.
//
//   CTrayTipDlg tip;
//   if (tip.Create()) { tip.SetTrayTipInfo(TRAYTIP_LOGIN_SUCCESS); tip.PlaceAboveTray(); tip.show(); }
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

enum TrayTipKind
{
    TRAYTIP_SYNC_ALL_DONE = 1,
    TRAYTIP_LINK_COPIED = 2,
    TRAYTIP_LOGIN_RETRY = 3,
    TRAYTIP_LOGIN_SUCCESS = 4,
    TRAYTIP_LOGIN_FAILED = 5,
    TRAYTIP_RECONNECTED = 6,
    TRAYTIP_CLOUD_UPDATED = 7,
    TRAYTIP_SYNC_SET = 8,
    TRAYTIP_UPDATING_INFO = 9,
    TRAYTIP_SHARE_PREPARING = 10,
    TRAYTIP_SHARE_DONE = 11,
    TRAYTIP_SHARE_FAILED = 12,
    TRAYTIP_UPLOAD_FAILED = 13,
    TRAYTIP_CAL_SYNCING = 14,
    TRAYTIP_CAL_SYNC_DONE = 15,
    TRAYTIP_CAL_SYNC_FAILED = 16,
    TRAYTIP_SYNC_SET_SYNCING = 17,
    TRAYTIP_MAIL_SHARE = 18,
};

class CTrayTipDlg : public QDialog
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kWidth = 294;
    static constexpr int kHeight = 86;
    static constexpr int kAutoHideMs = 5000;
    static constexpr int kTitleOnlyTop = 21;
    static constexpr auto kForbidAfterClose = std::chrono::milliseconds(60000);

    explicit CTrayTipDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) without a skin. Once is enough.
    bool Create();
    bool Created() const { return m_bCreated; }

    // The texts of a notice kind; any other kind, or a form without its three text controls, changes
    // nothing. Does not show the tip.
    void SetTrayTipInfo(int kind);
    // A file just synced (direction 0) or downloaded from the cloud (1).
    void SetSyncFileName(const std::wstring& name, int direction);
    void SetTaskTipsInfo(const std::string& count, const std::string& speed, const std::wstring& timeLeft);
    // Whether the texts are the running transfers' (SetTaskTipsInfo was the last to set them).
    bool ShowsTransferTexts() const { return m_bTransferTexts; }
    void SetUserTipsInfo(const std::wstring& title, const std::wstring& text);
    void SetScanAndCopmareTipsInfo(bool begin);
    // The free-space mission's success: the space gained, in megabytes as the service gives them
    // (written as the tray writes sizes), or the service's own words when they are no number.
    void SetFreeEnlargeSuccTip(const std::string& freeSpace);
    // Whether the progress tip may show: the user has not closed the tip yet, or did so more than
    // a minute ago.
    static bool IsForbidTimeout();
    // The clock the close time is read from (tests move it); null puts the steady clock back.
    static void SetClock(Clock clock);

    // Above the notification area: the work area's bottom right corner, 294 x 86, on top, not active.
    void PlaceAboveTray();

    const QTimer& AutoHideTimer() const { return m_autoHide; }

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog();
    void OnDUILButtonUp(QWidget* control);
    void SetBackground(const QPixmap* image);
    void LayOutLines();
    void SetTexts(const QString& title, const QString& text, bool link);

    bool m_bCreated = false;
    bool m_bTransferTexts = false;
    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pBackground = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pTitle = nullptr;
    IDUIStatic* m_pDesc = nullptr;
    IDUIStatic* m_pCheckInfo = nullptr;
    const QPixmap* m_pNormalBack = nullptr;
    const QPixmap* m_pHotBack = nullptr;
    std::wstring m_strFileName;
    QTimer m_autoHide;
};
