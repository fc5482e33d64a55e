// CUIMsgEvent: a window message inside the program, a Qt event carrying a message number, wParam and
// lParam, posted to the window object that handles it in customEvent(). The skin layer posts its
// notifications (the WM_DUI_ numbers below: a click, a list notice, an edit change, the mouse) to
// the window that owns a form this way; the program's own numbers travel the same road.
//
// Posting is for the GUI thread: other threads reach a window through CGuiCalls::Post, never by
// posting to it themselves, so no window is touched from another thread.
#pragma once

#include <QEvent>

#include <cstdint>

class QObject;
class QWidget;

// The skin's messages to the window that owns a form (wParam, lParam as listed).
enum : unsigned
{
    WM_DUI_LBUTTONUP = 1028,     // a button was clicked: the control
    WM_DUI_LVNOTIFY = 3200,      // a list notice: the tagDUILVNotify record
    WM_DUI_TABSELCHANGED = 3074, // a tab bar changed its selection: the new index
    WM_DUI_VSCROLL = 2945,       // a list was scrolled: nothing (ask the list)
    WM_DUI_EDITCHANGE = 9507,    // an edit's text changed: the edit
    WM_DUI_MOUSEENTER = 1891,    // the mouse entered the window
    WM_DUI_MOUSELEAVE = 1863,    // the mouse left the window
};

// The codes of WM_DUI_LVNOTIFY.
enum : unsigned
{
    DUI_LVN_ITEMHOVER = 1,     // the mouse moved onto an item
    DUI_LVN_ITEMCLICK = 2,     // an item was clicked (lists without columns: menus, push messages)
    DUI_LVN_ROWCLICK = 3,      // a row of a list with columns was clicked
    DUI_LVN_ITEMCTRLCLICK = 11 // a button inside an item's form was clicked, or another of its named
                               // controls double-clicked (value: that control)
};

// What a list view reports with WM_DUI_LVNOTIFY: the notice code, the list, the item, a value of the
// notice's own and the item's index.
struct tagDUILVNotify
{
    unsigned code = 0;
    QWidget* list = nullptr;
    void* item = nullptr;
    intptr_t value = 0;
    int index = -1;
};

class CUIMsgEvent : public QEvent
{
public:
    CUIMsgEvent(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // A list notice: wParam points to the event's own copy of the record, valid while it is handled.
    explicit CUIMsgEvent(const tagDUILVNotify& notify);

    // The one event type of these messages; the message number tells them apart.
    static QEvent::Type EventType();
    // The message when the event is one, else null.
    static const CUIMsgEvent* From(const QEvent* event);

    unsigned Msg() const { return m_msg; }
    uintptr_t WParam() const { return m_wParam; }
    intptr_t LParam() const { return m_lParam; }
    // The control a skin message names in wParam (null for none).
    QWidget* Control() const { return reinterpret_cast<QWidget*>(m_wParam); }

private:
    unsigned m_msg;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    tagDUILVNotify m_notify;
};

// Queues the message for the receiver; it is dropped with the receiver when that goes first.
void PostUIMsg(QObject* receiver, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);
