// The links of the share-link window (DlgLinkEx.h).
#include "app/DlgLinkEx.h"

#include "app/DlgLinkChild.h"
#include "app/FreeEnlargelogic.h"
#include "app/LoginUserInfo.h"
#include "app/ShareLinkBuilders.h"
#include "app/Tansy.h"
#include "app/WndLinkShareByEmail.h"

#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Keeps one panel for each item ID, stacks the panels in a content widget and scrolls by moving
// that widget inside its area. The order is SetVDData, which makes the panels, then Create, which
// places and builds them, then SetOutLink, which hands each its link. The map from ID to panel is
// the shared state: its sort order fixes the stacking, and its size decides whether the window's
// own share icons appear. Those icons act on the first panel and do nothing until it has a link.
constexpr char kLinksIconBehaviour[] = "30300600";
constexpr char kLinksShareMission[] = "20006";
constexpr int kLinksLine = 10;
constexpr int kLinksPage = 70;

// Parallel to kLinksIconImages; the index is also the position in m_pIcons, which customEvent
// relies on: 0 to 2 are microblogs, 3 is mail and 4 is SMS.
const char* const kLinksIconNames[5] = {"OrvikBtn", "SinaBtn", "TencentBtn", "MailBtn", "SmsBtn"};
const char* const kLinksIconImages[5] = {"Orvikpellow.png", "sina.png", "QQ.png", "email.png", "mobile.png"};

} // namespace

CDlgLinkEx::CDlgLinkEx(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CDlgLinkEx"));
}

CDlgLinkEx::~CDlgLinkEx()
{
    // Panels placed in the content go with it; those never placed are deleted here.
    for (auto& [id, panel] : m_panels)
        if (!panel->parentWidget())
            delete panel;
}

// Replaces any earlier panels and returns to the top. The new panels have no parent until Create
// places them, so until then this object must delete them itself.
void CDlgLinkEx::SetVDData(const std::vector<tagVDItem>& items)
{
    m_items = items;
    for (auto& [id, panel] : m_panels)
        delete panel;
    m_panels.clear();
    m_nScrollPos = 0;
    // Counts the items as given, repeated IDs included; each panel uses it to decide on its own
    // share row.
    const int count = static_cast<int>(items.size());
    for (const tagVDItem& item : items) {
        const QString id = QString::fromStdU16String(item.ID);
        if (m_panels.count(id))
            continue;
        auto* panel = new CDlgLinkChild(count);
        panel->SetItem(id, QString::fromStdU16String(item.Name), item.Type);
        m_panels.emplace(id, panel);
    }
}

std::vector<CDlgLinkChild*> CDlgLinkEx::Panels() const
{
    std::vector<CDlgLinkChild*> panels;
    for (const auto& [id, panel] : m_panels)
        panels.push_back(panel);
    return panels;
}

bool CDlgLinkEx::Create()
{
    IUIFormObj* form = theApp.m_pDUIRes ? DUICreateForm(theApp.m_pDUIRes, QStringLiteral("DlgLinkExDUI"), this)
                                        : nullptr;
    if (!form) {
        TANSY_LOG(LOG_ERROR, "CDlgLinkEx: the form DlgLinkExDUI is missing");
        return false;
    }
    // PanelArea is the window onto the content: a child widget is clipped to its parent, so moving
    // the content scrolls it.
    QWidget* area = DUIFindControl(form, QStringLiteral("PanelArea"));
    if (!area)
        return false;
    m_pContent = new QWidget(area);
    m_pShareTo = DUIFindControl(form, QStringLiteral("LinkShareToStatic"));
    const QString imageDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("images/common"));
    // Also true with no panel at all.
    const bool oneItem = m_panels.size() <= 1;
    for (int i = 0; i < 5; ++i) {
        m_pIcons[i] = DUIFindControl(form, QString::fromLatin1(kLinksIconNames[i]));
        if (auto* button = qobject_cast<QAbstractButton*>(m_pIcons[i])) {
            button->setIcon(QIcon(QDir(imageDir).filePath(QString::fromLatin1(kLinksIconImages[i]))));
            button->setIconSize(QSize(24, 24));
            button->setCursor(Qt::PointingHandCursor);
            button->setVisible(oneItem);
        }
    }
    DUISetVisible(m_pShareTo, oneItem);

    int y = 0;
    for (auto& [id, panel] : m_panels) {
        // From here the content widget owns the panel. If a later Create fails, the panels not yet
        // reached still have no parent and are deleted by the destructor.
        panel->setParent(m_pContent);
        if (!panel->Create())
            return false;
        panel->move(0, y);
        // setParent hides a widget, so it has to be shown again.
        panel->show();
        // Uses the height each panel really has; three panels of 70 land at 0, 70 and 140.
        y += panel->height();
    }
    m_nTotalHeight = y;
    // The content is at least as tall as the area, so a short list still fills it.
    m_pContent->setGeometry(0, 0, area->width(), std::max(y, area->height()));
    return true;
}

void CDlgLinkEx::SetOutLink(const std::map<QString, QString>& urls, const std::vector<tagLinkEntry>& entries)
{
    // The uploaded sync-folder file: its panel was made under "-200" and now takes the file's ID.
    if (auto pending = m_panels.find(QStringLiteral("-200")); pending != m_panels.end() && !urls.empty()) {
        CDlgLinkChild* panel = pending->second;
        // The pointer was taken out beforehand, because erase invalidates the iterator. With the
        // entry gone, the loop below deletes only the other panels.
        m_panels.erase(pending);
        for (auto& [id, other] : m_panels)
            delete other;
        m_panels.clear();
        // The first key is the smallest ID in map order. The panel's own ID and its map key must
        // change together, so that the loop below finds its link.
        panel->SetItemId(urls.begin()->first);
        m_panels.emplace(urls.begin()->first, panel);
    }
    for (auto& [id, panel] : m_panels) {
        const auto url = urls.find(id);
        // A panel without a URL, or without a matching entry, stays in its waiting state.
        if (url == urls.end())
            continue;
        // The first entry with the ID wins; later ones for the same object are ignored.
        for (const tagLinkEntry& entry : entries)
            if (entry.objectId == id) {
                panel->SetOutLink(url->second, entry.code, entry.linkId);
                break;
            }
    }
}

// The position is the number of pixels scrolled off the top. An unknown code returns before
// anything is changed.
void CDlgLinkEx::OnVScroll(int code, int thumbPosition)
{
    const int n = static_cast<int>(m_items.size());
    int position = m_nScrollPos;
    switch (code) {
    case SB_LINEUP:
        position = position >= kLinksLine ? position - kLinksLine : 0;
        break;
    case SB_LINEDOWN:
        // The last position leaves four panels of 70 below the top, and 290 is those 280 plus one
        // step of 10. With 6 items a step from 130 (420 - 290) reaches 140, and a further one
        // stays at 70 * 2 = 140.
        position = position <= kLinksPage * n - 290 ? position + kLinksLine : kLinksPage * (n - 4);
        break;
    case SB_PAGEUP:
        position -= kLinksPage;
        break;
    case SB_PAGEDOWN:
        position += kLinksPage;
        break;
    case SB_THUMBTRACK:
        position = thumbPosition;
        break;
    default:
        return;
    }
    m_nScrollPos = position;
    // Scrolling down means moving the content up, hence the minus sign. Before Create there is no
    // content and only the position is kept.
    if (m_pContent)
        m_pContent->move(0, -m_nScrollPos);
}

// The click is recorded even when nothing opens. With several panels it would be unclear which
// link is meant, so exactly one is required.
void CDlgLinkEx::OnShareIcon(int which)
{
    CTansyApp::RecordUserBehavior(kLinksIconBehaviour, WideToUtf8(g_CurUser.strLoginName));
    if (m_panels.size() > 1 || m_panels.empty())
        return;
    CDlgLinkChild* panel = m_panels.begin()->second;
    if (panel->GetLinkURL().isEmpty())
        return;
    const tagShareSettings settings = tagShareSettings::Read(CTansyApp::ConfigIniPath());
    const std::string code = panel->Code().toStdString();
    const std::string name = panel->GetFileName().toStdString();
    const std::string link = panel->GetLinkURL().toStdString();
    const std::string address = which == 0   ? ShareLink::OperatorMicroblog(settings, code, name, link)
                                : which == 1 ? ShareLink::SinaMicroblog(settings, code, name, link)
                                             : ShareLink::TencentMicroblog(settings, code, name, link);
    if (!address.empty())
        CTansyApp::OpenWebLink(address);
    CFreeEnlargelogic::ReportMissionInfoComplete(kLinksShareMission);
}

// Takes the first panel by ID. The dialog lives on the stack, and DoModal has to finish before it
// is destroyed.
void CDlgLinkEx::OnMail()
{
    if (m_panels.empty())
        return;
    CDlgLinkChild* panel = m_panels.begin()->second;
    if (panel->GetLinkURL().isEmpty())
        return;
    CWndLinkShareByEmail dlg(window());
    dlg.SetOutLink(QString::fromStdWString(g_CurUser.strLoginName), panel->LinkId(), panel->GetLinkURL(),
                   panel->Code());
    dlg.DoModal();
}

void CDlgLinkEx::OnSms()
{
    if (m_panels.empty() || m_panels.begin()->second->GetLinkURL().isEmpty())
        return;
    // The link ID comes from the first panel, but the whole item list goes along.
    theApp.ShowSmsAddrBook(m_panels.begin()->second->LinkId().toStdWString(), m_items);
}

// The null check on the control comes first because icons absent from the form are null in
// m_pIcons and would otherwise match.
void CDlgLinkEx::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pIcons[0] || control == m_pIcons[1] || control == m_pIcons[2])
        OnShareIcon(control == m_pIcons[0] ? 0 : control == m_pIcons[1] ? 1 : 2);
    else if (control == m_pIcons[3])
        OnMail();
    else if (control == m_pIcons[4])
        OnSms();
}
