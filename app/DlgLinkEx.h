// CDlgLinkEx: the links of the share-link window (form "DlgLinkExDUI"): one panel (DlgLinkChild.h) per
// item, keyed by the item's ID (an ID met twice keeps its first panel), stacked 70 pixels apart and
// scrolled 10 pixels a wheel line; with a single item a row of share icons under its panel (three
// microblog pages, the server's e-mail, SMS). GUI thread only.
#pragma once

#include "app/VDItem.h"
#include "skin/SkinObjRes.h"

#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class CDlgLinkChild;

class CDlgLinkEx : public QWidget
{
public:
    // The scroll codes the window sends (a wheel line up or down) and the others it understands.
    enum EScroll
    {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBTRACK = 5,
    };
    // One created link as the window hands it over.
    struct tagLinkEntry
    {
        QString objectId;
        QString linkId;
        QString code;
    };

    explicit CDlgLinkEx(QWidget* parent = nullptr);
    ~CDlgLinkEx() override;

    // Keeps the items and makes one panel per ID (before Create).
    void SetVDData(const std::vector<tagVDItem>& items);
    // Builds the form and the panels; false (logged) without the skin.
    bool Create();
    // Gives every panel the link of its own item: urls maps object ID to link URL; entries come in
    // result order. A panel under "-200" (the uploaded sync-folder file) takes the first object ID.
    void SetOutLink(const std::map<QString, QString>& urls, const std::vector<tagLinkEntry>& entries);
    void OnVScroll(int code, int thumbPosition = 0);

    int ScrollPos() const { return m_nScrollPos; }
    size_t PanelCount() const { return m_panels.size(); }
    // The panels in their order (by ID).
    std::vector<CDlgLinkChild*> Panels() const;

protected:
    void customEvent(QEvent* event) override;

private:
    void OnShareIcon(int which);
    void OnMail();
    void OnSms();

    std::vector<tagVDItem> m_items;
    std::map<QString, CDlgLinkChild*> m_panels;
    int m_nTotalHeight = 0;
    int m_nScrollPos = 0;
    QWidget* m_pContent = nullptr;
    IDUIStatic* m_pIcons[5] = {};
    IDUIStatic* m_pShareTo = nullptr;
};
