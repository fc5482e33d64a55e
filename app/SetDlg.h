// CSetDlg: the settings window "设置", drawn from the skin form "SettingsDUI". Made once at start-up and
// kept; WM_UPDATE_SET_WND reloads and shows it, OK, Cancel and close only hide it. Three pages:
//   common   tray tips (TIPS_END of the UI database), start at log-in (the autostart entry,
//            AutoStart.h), the sign-in SMS (the service's loginNotify, read when shown and written by OK
//            when changed), the pass id with its upgrade link, the disk use, the switch of account;
//   proxy    the proxy the program uses, shown only (the proxy dialog applies it);
//   calendar the calendar sync's on/off choice and its past runs; the driver (CalSyncDriver.h) decides
//            when runs start, from the window's 60 s timer and the messages 1312 to 1317.
// It receives the settings slot of the application's notifications (NotifyTarget.h). GUI thread only;
// the SDK's answer to the loginNotify read comes back as a posted WM_UPDATE_SET_WND.
#pragma once

#include "app/CalSyncDriver.h"
#include "app/NotifyTarget.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

using IDUIStatic = QWidget;
class CTrayTipDlg;
class QTimer;
struct tagGetSvcSettingRes;

inline constexpr unsigned WM_UPDATE_SET_WND = 1344;

class CSetDlg : public QDialog, public INotifyTarget, private ICalSyncHost
{
public:
    // task: the calendar sync task (MakeCalendarSyncTask() when null); the window owns it.
    explicit CSetDlg(std::unique_ptr<ICalSyncTask> task = {}, QWidget* parent = nullptr);
    ~CSetDlg() override;

    // Builds the form, sets the page list up and starts the calendar sync; enters the window as the
    // settings receiver. False (logged) without the skin.
    bool Create();

    // Any thread: queued to the window.
    void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) override;

    // What the switch of account runs; CUnbindDlg's DoModal when not set. Its answer is the dialog's.
    void SetLogoutAction(std::function<int()> action) { m_logout = std::move(action); }

    // 0 "MsgTipsRadioBox", 1 "NoMsgTipsRadioBox", -1 neither.
    int NeedMsgTips() const;
    int LoginNotify() const { return m_nLoginNotify; }
    bool SettingsUnchanged() const { return m_bUnchanged; }
    CCalSyncDriver& CalSync() { return m_calSync; }
    // The tip window of the calendar results; null before the first tip.
    CTrayTipDlg* CalTip() const { return m_pTipDlg; }

    static void GetSvcSettingCallback(int result, const tagGetSvcSettingRes& reply);

protected:
    void customEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FindControls(QWidget* form);
    void OnDUILButtonUp(IDUIStatic* control);
    void OnTabSelChanged(int page);
    void ShowPage(int page);
    void OnUpdateWnd(intptr_t wParam, intptr_t lParam);
    void HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

    void GetSvcSetting();
    void SetDiskSize();
    void InitPassIDPos(const std::wstring& passId);
    void InitProxy();
    void SetCheckValue(int bubble, int autoRun);
    void SaveSetValue();
    void OnBtnClickOK();
    void OnBtnClickCancel();
    void OnBtnClickLogout();
    void OnLinkClickUpgradePassID();
    void RecordBehavior(const char* code, const std::wstring& owner);

    // The calendar page (SetDlgCalendar.cpp).
    void InitCalendarList();
    void OnCalChoiceClicked(bool on);
    void OnRunCalByVD(uintptr_t wParam, std::wstring* path);
    void OnBtnClickClear();
    void RefreshCalRec();
    int GetCalSyncRecCount();
    void ShowInitFailure(int code, QWidget* parent);
    bool ExistOtherCalSyncUser();

    // ICalSyncHost
    void SetCalTimer(bool on) override;
    bool GetCalSetValue(const std::string& key, std::string& value) override;
    bool SetCalSetValue(const std::string& key, const std::string& value) override;
    std::string TakeUserDbChoice() override;
    bool TipsOn() override;
    void ShowCalTip(int type) override;
    void UpdateCalSyncUser() override;
    void RecordsChanged() override;
    void ShowChoice(bool on) override;

    std::unique_ptr<ICalSyncTask> m_task;
    CCalSyncDriver m_calSync;
    QTimer* m_pCalTimer = nullptr;
    CTrayTipDlg* m_pTipDlg = nullptr;
    std::function<int()> m_logout;
    bool m_bCreated = false;
    bool m_bUnchanged = true;
    int m_nBubble = 0;
    int m_nAutoRun = 0;
    int m_nLoginNotify = -1;
    int m_nProxyType = 1;
    std::wstring m_strCurUserNum;
    // Set while the question about the calendar is open: one at a time.
    bool m_bCalQuestionOpen = false;

    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pOKBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pLogoutBtn = nullptr;
    IDUIStatic* m_pClearBtn = nullptr;
    IDUIStatic* m_pAccountTypeStatic = nullptr;
    IDUIStatic* m_pUpdateAccountStatic = nullptr;
    IDUIStatic* m_pSpaceUsedStatic = nullptr;
    IDUIStatic* m_pOutlookTipsStatic = nullptr;
    IDUIStatic* m_pBubbleCheckBox = nullptr;
    IDUIStatic* m_pAutoRunCheckBox = nullptr;
    IDUIStatic* m_pMsgTipsRadioBox = nullptr;
    IDUIStatic* m_pNoMsgTipsRadioBox = nullptr;
    IDUIStatic* m_pNoProxyRadioBox = nullptr;
    IDUIStatic* m_pIEproxyRadioBox = nullptr;
    IDUIStatic* m_pCloseSyncRadioBox = nullptr;
    IDUIStatic* m_pOpenSyncRadioBox = nullptr;
    IDUIStatic* m_pTabRadioBox[3] = {};
    IDUIStatic* m_pPageForm[3] = {};
    IDUIStatic* m_pSyncInfoListView = nullptr;
    IDUIStatic* m_pScrollBar64 = nullptr;
};
