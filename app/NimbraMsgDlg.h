// CNimbraMsgDlg: the push-message window, a small tool window drawn from the skin form "NimbraMsgDUI"
// that slides up from the lower right corner with the service's push messages. Each message shows its
// title (8 characters at most, then "...") and content (30 at most), and a link control,
// "CheckInfoStatic", that opens the message's web page (http or https only) and removes it from the
// window; the click is reported to the server. With one message the window is 158 pixels shorter and
// shows no count row. GUI thread only: the messages reach it as a queued call (OnShowPushMsg).
//
//   OnShowPushMsg ─ SetPushMsgList ─ topmost ─ ShowNimbraMsgTipDlg ─ slide in (20 ms steps of 10 px)
//   "CloseBtn"    ─ HideNimbraMsgTipDlg ─ slide out ─ hidden
#pragma once

#include "skin/SkinObjRes.h"

#include "inc/server/src/IMarket.h"

#include <QDialog>
#include <QRect>
#include <QTimer>

#include <string>
#include <vector>

struct tagDUILVNotify;

class CNimbraMsgDlg : public QDialog
{
public:
    // Pixels the window loses with one message.
    static constexpr int kOneMessageShrink = 158;
    // Pixels the list moves up when the count row is hidden.
    static constexpr int kCountRowHeight = 30;
    // Pixels of the title's button that its text does not use (its margins).
    static constexpr int kTitlePadding = 12;
    static constexpr int kContentChars = 30;

    explicit CNimbraMsgDlg(QWidget* parent = nullptr);

    // The messages the user opened (查看详情), by id, in the account's "NimbraSet.ini" (section
    // "PushMsg", key "Opened", comma-separated, the newest kOpenedKept); "" without a signed-in account.
    static std::string OpenedMessagesFile();
    static std::vector<std::string> OpenedMessageIds();
    static void RememberOpened(const std::string& pushMsgId);
    static constexpr char kOpenedSection[] = "PushMsg";
    static constexpr char kOpenedKey[] = "Opened";
    static constexpr size_t kOpenedKept = 200;

    // Builds the form (hidden); false (logged) without a skin.
    bool Create();
    // A new message list arrived: shown, and the window slides in.
    void OnShowPushMsg(const std::vector<tagPushMsgInfo>& messages);
    void SetPushMsgList(const std::vector<tagPushMsgInfo>& messages);
    void ShowNimbraMsgTipDlg();
    void HideNimbraMsgTipDlg();
    // A text cut to at most chars characters, "..." added when it was cut.
    static QString Shorten(const QString& text, int chars);
    // Where the window rests once slid in.
    QRect RestingGeometry() const;
    bool IsSliding() const { return m_slideIn.isActive() || m_slideOut.isActive(); }

protected:
    void customEvent(QEvent* event) override;

private:
    void OnInitDialog();
    void OnDUILVNotify(const tagDUILVNotify& notify);
    // The layout of one message (shorter, no count row) or of several.
    void ApplyLayout(bool oneMessage);
    void ShowLogoOnFirstItemOnly();
    void SlideInStep();
    void SlideOutStep();
    // The click on a message with this address, reported without waiting for the answer.
    void ReportClick(const QString& url);

    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pTipForm = nullptr;
    IDUIStatic* m_pTipNum = nullptr;
    IDUIStatic* m_pListView = nullptr;
    IDUIStatic* m_pListForm = nullptr;
    // The form's and the list area's rectangles as the skin draws them for several messages.
    QRect m_formRect;
    QRect m_listFormRect;
    bool m_bOneMessage = false;
    std::vector<tagPushMsgInfo> m_vecMessages;
    // Slide geometry: the work area's bottom (H) and the window's current top (y).
    int m_nWorkBottom = 0;
    int m_nY = 0;
    QTimer m_slideIn;
    QTimer m_slideOut;
};
