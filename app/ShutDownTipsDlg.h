// CShutDownTipsDlg: the countdown "自动关机" that the task-list window opens when the user asked to
// switch the computer off after the sync and the sync has finished (form "ShutDownTipsDUI"). It counts
// down from 30 seconds in "TimerStatic" and then asks the login manager to power the computer off;
// "OKBtn" asks at once, "CancelBtn" and "CloseBtn" end it. A power-off the system refuses ends the
// dialog and tells the user. GUI thread only.
//
//   CShutDownTipsDlg dlg(parent);
//   dlg.m_nCountdown = 30;
//   if (dlg.Create()) dlg.DoModal();
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class CShutDownTipsDlg : public QDialog
{
public:
    static constexpr int kCountdownSeconds = 30;
    // The power-off request: true when the system took it, else false with the reason.
    using PowerOffAction = std::function<bool(std::string& error)>;

    explicit CShutDownTipsDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) without the skin.
    bool Create();
    // Shows the dialog and counts down until it ends: Accepted after a power-off request, Rejected
    // after a cancel or a refused request.
    int DoModal();

    // The logind request (org.freedesktop.login1 Manager.PowerOff, not interactive) unless set; null
    // puts it back. Tests record instead.
    static void SetPowerOffAction(PowerOffAction action);
    // The default action: asks the login manager over the system bus.
    static bool RequestPowerOff(std::string& error);

    // One second of the countdown (the timer's step; tests step it themselves).
    void OnTimer();
    QTimer& CountdownTimer() { return m_timer; }

    int m_nCountdown = kCountdownSeconds;

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnDUILButtonUp(QWidget* control);
    // Hides the dialog and asks for the power-off; a refusal ends the dialog with a box that says so.
    bool PowerOff();

    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pTimerStatic = nullptr;
    QTimer m_timer;
};
