// CTray: the program's icon in the notification area (QSystemTrayIcon) with its states, the tray menu
// and the tray tip. The application object holds it as its ITrayUi (theApp.SetTrayUi).
//
//   icon events ─► registered callback (event, x, y)   (0x200 move, 0x201/0x202 left down/up, 0x500 a
//                                                       click, 0x203 double click, 0x204 right button)
//   PostEvent(n) from any thread ─► GUI thread ─► the same callback with event n
//   ShowState ─► tip, frames, animation timer    PopupTrayMenu ─► CMenuDlg ─► WM_MENU_COMMAND ─► OnMenuNotify
//
// The desktop reports no hover over or leave of the icon: a click delivers a mouse move first, so the
// progress tip opens on a click, and the tip hides by its own timer.
//
// GUI thread only, except PostEvent.
#pragma once

#include "app/MenuDlg.h"
#include "app/TrayUi.h"

#include "Public/inc/Database/SyncDirRow.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CHelpDlg;
class CTrayTipDlg;

class CTray : public QObject, public ITrayUi
{
public:
    // The icon's id, the key of its callback registration.
    static constexpr int kTrayId = 1025;
    // The mouse events the callback receives, and the click made of a left button down and up.
    enum : int
    {
        kMouseMove = 0x200,
        kLButtonDown = 0x201,
        kLButtonUp = 0x202,
        kLButtonDblClk = 0x203,
        kRButtonDown = 0x204,
        kClick = 0x500,
    };
    static constexpr int kSigningInterval = 800;
    static constexpr int kSyncingInterval = 500;
    // The first sync folder entry of the menu; the folder of index i is kSyncFolderBase + i.
    static constexpr long kSyncFolderBase = 501;

    using Callback = std::function<void(int event, int x, int y)>;

    CTray();
    ~CTray() override;

    // Loads the state icons and the menu images; 1.
    int Create();
    // The tray's callback, under kTrayId.
    void RegisterCallback(Callback callback);
    // Shows the icon with the latest tip and frame; false when the desktop has no notification area
    // (the program then runs without an icon).
    bool Add();
    // Cut to 127 characters.
    void SetTip(const std::wstring& tip);
    void SetIcons(std::vector<QIcon> frames);
    void StartAnimate(int ms);
    void StopAnimate() override;
    // Stops the animation, removes the icon and the registration, closes the tray's windows.
    void Destroy();

    void ShowState(int state) override;
    void PopupTrayMenu(int atCursor, int enableItems) override;
    void PostEvent(int event) override;
    void ShowProgressTip() override;
    void HideTips() override;
    void ShowTrayTip(int kind) override;
    void ShowFreeEnlargeSuccess(const std::string& freeSpace) override;
    void NewVersionNotice(const std::wstring& version) override;
    void ForcedUpgradeNotice(const std::wstring& url) override;

    // A menu command (the menu's WM_MENU_COMMAND).
    void OnMenuNotify(long id);
    void OnMenuSync();
    void OnMenuReLogin();

    // The application's tray tip, made on first use; null without a skin.
    CTrayTipDlg* TrayTip();

    // The menus' entries. Signed in: the sync folders by the last component of their paths under
    // entry 102; syncText names entry 106; enable 0 disables the commands that need the service.
    static std::vector<_st_menu_data> LoggedInItems(const std::vector<tagSyncDirRow>& bindings,
                                                    const std::wstring& syncText, int enable,
                                                    bool checkUpgradeMark);
    static std::vector<_st_menu_data> LoggedOutItems(int trayState);

    // What the icon shows (tests look).
    bool IsAdded() const { return m_bAdded; }
    bool IsAnimating() const { return m_bAnimating; }
    int AnimateInterval() const { return m_animTimer.interval(); }
    size_t FrameCount() const { return m_frames.size(); }
    int FrameIndex() const { return m_nFrame; }
    const QIcon& CurrentIcon() const { return m_currentIcon; }
    const std::wstring& Tip() const { return m_strTip; }
    // The icon itself, whose activations (clicks) reach the tray callback.
    QSystemTrayIcon* Icon() const { return m_pIcon.get(); }
    // The sync folders of the last signed-in menu, by index.
    const std::vector<std::string>& MenuSyncPaths() const { return m_menuSyncPaths; }

protected:
    void customEvent(QEvent* event) override;

private:
    struct Icons
    {
        QIcon normal, offline, paused, signing;
        std::vector<QIcon> syncing;
    };

    static void Deliver(int id, int event);
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void OnAnimateTick();
    void ShowMenu(const std::vector<_st_menu_data>& items, bool loggedIn, int atCursor);
    void OpenWebPage(const char* key, bool format);
    void OpenWebPageWhenOnline(const char* key);
    void ShowAbout();

    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    Icons m_icons;
    std::vector<QIcon> m_frames;
    int m_nFrame = 0;
    QIcon m_currentIcon;
    std::wstring m_strTip;
    QTimer m_animTimer;
    bool m_bAnimating = false;
    bool m_bAdded = false;
    bool m_bRegistered = false;
    std::vector<std::string> m_menuSyncPaths;
    std::unique_ptr<CTrayTipDlg> m_pTrayTip;
    std::unique_ptr<CHelpDlg> m_pAboutDlg;
};
