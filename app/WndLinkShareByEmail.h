// CWndLinkShareByEmail: "邮件分享", the server-sent e-mail of a created share link (form
// "LinkShareByEmailDUI"). The user types up to 50 addresses separated by ";" (or the full-width "；"),
// the window checks each one and the cloud mails the notice (sendNotifyEmail, blocking). Address and
// server errors keep the window open with the typed text. Modal, GUI thread only.
//
//   CWndLinkShareByEmail dlg(parent);
//   dlg.SetOutLink(account, linkId, linkUrl, code);
//   dlg.DoModal();
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

class CWndLinkShareByEmail : public QDialog
{
public:
    static constexpr int kMaxAddresses = 50;
    static constexpr int kTextLimit = 2000;

    explicit CWndLinkShareByEmail(QWidget* parent = nullptr);
    ~CWndLinkShareByEmail() override;

    // The sender's account, the link and its extraction code (empty: none); before Create.
    void SetOutLink(const QString& account, const QString& linkId, const QString& linkUrl, const QString& code);
    // Builds the form; false (logged) without the skin.
    bool Create();
    // Create, centred in the work area, run modally.
    int DoModal();

    // The addresses of the box's text: split at the first ";" and, where there is none, at the first
    // "；", each part trimmed; empty parts skipped, repeats kept.
    static QStringList SplitAddresses(const QString& text);
    // The address rule: a word, "@", a word, "." and a word (further dot-separated words allowed), ASCII
    // letters, digits, "_" and "-" only, at most 250 bytes, the last part two letters at least.
    static bool EmailAddrCheck(const char* address);

    // What the window shows (for its owner's tests).
    const QStringList& Addresses() const { return m_addresses; }
    int TextLimit() const { return m_nTextLimit; }

    // Sends the addresses (button "确定").
    void OnBnClickedOk();

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnEnChangeEditEmailaddrs();
    // The success notice: a box when tips are off, else the task list's tray tip.
    void ShowTips();

    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pCancelBtn = nullptr;
    IDUIStatic* m_pCount = nullptr;
    IDUIStatic* m_pLimit = nullptr;
    IDUIStatic* m_pHint = nullptr;
    IDUIStatic* m_pPreview = nullptr;
    QPlainTextEdit* m_pAddrEdit = nullptr;
    QStringList m_addresses;
    int m_nTextLimit = kTextLimit;
    QString m_strAccepted; // the box's last text within the limit
    QString m_strAccount;
    QString m_strLinkId;
    QString m_strLinkUrl;
    QString m_strCode;
    bool m_bTraceStarted = false;
};
