// The tray events: what the tray window hands to CTansyApp::TrayCallback, the mouse's and the ones other
// threads post (ITrayUi::PostEvent) to ask the GUI thread for something.
#pragma once

enum : int
{
    TRAY_EVENT_MOUSEMOVE = 0x200,
    TRAY_EVENT_LBUTTONDBLCLK = 0x203,
    TRAY_EVENT_RBUTTONDOWN = 0x204,
    TRAY_EVENT_MOUSELEAVE = 0x2A3,
    TRAY_EVENT_SHOW_MENU = 1126,
    TRAY_EVENT_EXIT_AFTER_TASKS = 1127,
    TRAY_EVENT_RELOGIN = 1128,
    TRAY_EVENT_RELOGIN_AUTO = 1129,
    TRAY_EVENT_LOGIN_EXPIRED = 1136,
    TRAY_EVENT_SERVICE_CLOSED = 1137,
    TRAY_EVENT_LBUTTONCLICK = 0x500,
};
