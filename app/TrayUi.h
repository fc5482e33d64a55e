// ITrayUi: what the application object asks of the notification-area icon, its menu and its tips.
// The tray object implements it; the application object holds it (theApp.SetTrayUi) once the icon
// exists, and tests put a fake in its place. Without one there is no tray: events are dropped and
// states are only remembered.
#pragma once

#include <string>

class ITrayUi
{
public:
    virtual ~ITrayUi() = default;

    // Show a state's tip, icon frames and animation; the application object has already decided
    // that the state applies (SetTrayState). GUI thread.
    virtual void ShowState(int state) = 0;
    // Stops the icon's animation and keeps what it shows (a state that does not apply yet).
    virtual void StopAnimate() {}

    // The tray menu, at the cursor (atCursor 1) or at the remembered position; enableItems 0 disables
    // the commands that need a sign-in. GUI thread.
    virtual void PopupTrayMenu(int atCursor, int enableItems) = 0;

    // Hands a tray event (the event numbers of CTansyApp::TrayCallback) to the GUI thread, where the
    // tray calls TrayCallback with it. Any thread.
    virtual void PostEvent(int event) = 0;

    // The transfer progress tip: shown when the tray callback asks for it; HideTips hides the tip
    // windows the pointer is not over. GUI thread.
    virtual void ShowProgressTip() = 0;
    virtual void HideTips() = 0;

    // The tray tip of that kind (CTrayTipDlg's TRAYTIP_ kinds) above the icon, unless it is showing
    // already. GUI thread.
    virtual void ShowTrayTip(int kind) { (void)kind; }

    // A free-space mission was reported done: the success tip with the space gained, as the server words
    // it. GUI thread.
    virtual void ShowFreeEnlargeSuccess(const std::string& freeSpace) { (void)freeSpace; }

    // The login's upgrade notices: a new version (the tray first runs CTansyApp::OnNewVersionNotice and
    // goes on only when it answers true) and a forced upgrade with its download page (the tray runs
    // CTansyApp::OnForcedUpgradeNotice). GUI thread.
    virtual void NewVersionNotice(const std::wstring& version) { (void)version; }
    virtual void ForcedUpgradeNotice(const std::wstring& url) { (void)url; }
};
