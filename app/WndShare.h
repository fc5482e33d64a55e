// CWndShare: the share-link window (form "WndShareDUI"). For the items selected in the virtual drive, or
// one sync-folder file, it asks the cloud for a public link with an extraction code per item
// (GetOutLink), shows one panel per link (DlgLinkEx.h) and lets the user copy, open, re-code, pass on or
// cancel the links (DelOutLink, ten at a time). A sync-folder file the cloud does not know yet ("-200")
// is first uploaded by the hidden one-file upload window, which reports back with message 1280 (the new
// content ID) or one of 1297-1302.
//
// Threads: the window lives on the GUI thread. The SDK's completions only post a copy of their result
// there (CGuiCalls), where it is dropped when the window has gone or the result belongs to an older
// request (the request stamp). Message boxes are shown on the GUI thread (message 1395, MessageboxData).
// One share window per process (g_pWndShare); the application shell owns it.
#pragma once

#include "app/DlgLinkEx.h"
#include "app/VDItem.h"
#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct tagGetOutLinkRet;

// A message box wanted by a share window's result, shown on the GUI thread (message 1395).
struct MessageboxData
{
    QString caption;
    QString text;
    unsigned buttons = 0;
    unsigned icon = 0;
};

class CWndShare : public QDialog
{
public:
    enum : unsigned
    {
        WM_SHARE_GETOUTLINK = 1280,
        WM_SHARE_DELOUTLINK_RET = 1281,
        WM_SHARE_UPLOAD_OVERSIZE = 1297,
        WM_SHARE_UPLOAD_EMPTYFILE = 1298,
        WM_SHARE_UPLOAD_NETERROR = 1299,
        WM_SHARE_UPLOAD_FILEINUSE = 1300,
        WM_SHARE_UPLOAD_NUMBERSTOPPED = 1301,
        WM_SHARE_UPLOAD_NOSPACE = 1302,
        WM_SHOW_MESSAGEBOX = 1395,
    };
    static constexpr int kDeleteBatch = 10;

    explicit CWndShare(QWidget* parent = nullptr);
    ~CWndShare() override;

    // The sync-folder file's path (empty for virtual-drive items); before Create.
    void SetLocalPath(const std::string& path) { m_strLocalPath = path; }
    // Keeps the items that are folders or files, in order; before Create.
    void SetVDData(const std::vector<tagVDItem>& items);
    // Builds the window (title, notice, links) and asks for the links; false (logged) without the skin.
    bool Create();
    // Shows the window in front of the others.
    void BringToFront();

    // Close (button "关闭"): asks first while a sync-folder file is still uploading.
    void OnBnClickedCancel();
    // Cancel the share (button "取消分享").
    void OnBnClickedShareCancel();
    // Ends the window as its own cancel does: it is no longer the process's share window.
    void OnCancel();

    // What the window holds (for the shell and tests).
    const std::vector<tagVDItem>& Items() const { return m_items; }
    const std::vector<std::string>& LinkIds() const { return m_linkIds; }
    const std::vector<QString>& Codes() const { return m_codes; }
    uint32_t RequestStamp() const { return m_nStamp; }
    CDlgLinkEx* LinkContainer() const { return m_pLinkEx; }
    bool IsUploading() const { return m_pUploadDlg != nullptr; }
    QString Title() const;

    // The SDK's completions (SDK threads): they post to the GUI thread.
    static void GetOutLinkCallBack(int result, const tagGetOutLinkRet& ret);
    static void DelOutLinkCallBack(int result, const struct tagDelOutLinkRet& ret);
    // A link result on the GUI thread; stamp is the request's.
    void OnGetOutLinkResult(int result, uint32_t stamp, const tagGetOutLinkRet& ret);

protected:
    void customEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void reject() override;

private:
    void GetOutLink();
    void DelOutLink();
    void OnDelOutLinkResult(int result);
    void OnUploadFailed(unsigned message);
    // Shows the box on the GUI thread (message 1395 to the window).
    int ShowMessagebox(const MessageboxData& data);
    int OnShowMessagebox(const MessageboxData* data);
    // Deletes links made for a request that cannot be completed (blocking, ten at a time).
    void DeleteLinksNow(const std::vector<std::string>& linkIds);
    void EndBase();

    std::string m_strLocalPath;
    QPointer<QDialog> m_pUploadDlg; // the hidden one-file upload window while it uploads
    bool m_bFinished = false;
    CDlgLinkEx* m_pLinkEx = nullptr;
    std::vector<tagVDItem> m_items;
    std::vector<std::string> m_linkIds;
    std::vector<QString> m_codes;
    uint32_t m_nStamp = 0;
    size_t m_nDelBatch = 0;
    size_t m_nDelBatches = 0;
    size_t m_nDelSent = 0; // the links of the batch on its way

    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pCaption = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pShareCancelBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pNotice = nullptr;
};

// The process's share window while it has not cancelled itself.
extern QPointer<CWndShare> g_pWndShare;
