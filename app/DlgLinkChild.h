// CDlgLinkChild: one link panel of the share-link window (form "LinkChildDUI"), one per shared item.
// While the link is made it shows a waiting text and an animation; then the link with "复制链接及密码"
// (the link and its extraction code to the clipboard), "查看" (the link page, from Config.ini's "OutLink"
// template), and the code button that removes the extraction code or makes a new one (ModOutLink,
// blocking). With two or more items the panel has its own row of share icons (ShareLinkBuilders.h).
// GUI thread only; the container (DlgLinkEx.h) owns the panels.
#pragma once

#include "skin/SkinObjRes.h"

#include <QString>
#include <QWidget>

class QLineEdit;

class CDlgLinkChild : public QWidget
{
public:
    static constexpr int kPanelHeight = 70;
    static constexpr int kShownNameChars = 21;

    explicit CDlgLinkChild(int itemCount, QWidget* parent = nullptr);

    void SetItem(const QString& id, const QString& name, int type);
    // Builds the form in its waiting state; false (logged) without the skin.
    bool Create();
    // The link is there: shows it and its code (empty: none).
    void SetOutLink(const QString& url, const QString& code, const QString& linkId);

    const QString& ItemId() const { return m_strItemId; }
    void SetItemId(const QString& id) { m_strItemId = id; }
    QString GetLinkURL() const { return m_strLinkUrl; }
    const QString& LinkId() const { return m_strLinkId; }
    const QString& Code() const { return m_strCode; }
    bool HasCode() const { return m_bHasCode; }
    // The name as the panel shows it (cut to 21 characters and "……"), with "&" as "%26" and "%" as
    // "%25": what the share pages and the mail take as the name.
    QString GetFileName() const;
    static QString DecodeString(const QString& text);
    // The name as the panel shows it.
    static QString DisplayName(const QString& name);

    void OnBnClickedButtonCopyurl();
    void OnStnClickedStaticChecklink();
    void OnBnClickedButtonCancelpsw();

protected:
    void customEvent(QEvent* event) override;

private:
    // The panel's own share icons (two or more items): 0 operator, 1 Sina, 2 Tencent, 3 mail.
    void OnShareIcon(int which);

    int m_nItemCount;
    QString m_strItemId;
    QString m_strItemName; // as the server knows it: the link's name
    int m_nItemType = 2;
    QString m_strLinkUrl;
    QString m_strLinkId;
    QString m_strCode;
    bool m_bHasCode = false;

    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pName = nullptr;
    IDUIStatic* m_pCopyBtn = nullptr;
    IDUIStatic* m_pCheckBtn = nullptr;
    IDUIStatic* m_pCodeBtn = nullptr;
    IDUIStatic* m_pIcons[4] = {};
    QLineEdit* m_pUrlEdit = nullptr;
    QLineEdit* m_pCodeEdit = nullptr;
};
