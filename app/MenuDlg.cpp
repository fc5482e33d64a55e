// The skinned popup menu (MenuDlg.h).
#include "app/MenuDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/UIMsgEvent.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QScreen>

#include <algorithm>

using misc::LOG_INFO;

// Turns a tree of entries into rows of a skinned list, shows them at a screen point and reports
// the chosen one. Create loads the form and measures its margins and must succeed before a menu
// can show; filling copies the tree and builds a row per entry, and Show sizes and places the
// window from them. List notices come back through customEvent: a hover starts a timer that opens
// the level's child menu, a click posts a command and closes the chain. The update calls edit the
// tree and mark it for the next Show to rebuild.
QPointer<CMenuDlg> MenuCreator::s_pMenu;

namespace {

// A sub-menu's names move left (it shows no icons) and it is narrower than its parent.
constexpr int kSubMenuNameShift = 35;
constexpr int kSubMenuWidthAdd = -64;
// Room kept between the account and the right edge of the menu's panel.
constexpr int kAccountRightPad = 6;
// How far a sub-menu that opens to the right lies over its parent's right edge.
constexpr int kSubMenuOverlap = 13;
// The bottom padding below the entries, with and without the header.
constexpr int kBottomPadTop = 13;
constexpr int kBottomPadNoTop = 12;
constexpr QSize kNewFuncLogoSize(24, 13);

// Searches depth first: an entry is tested before its sub-items, and those before the next
// sibling, so the first match in that order wins when an id occurs twice. The pointer leads into
// the vector and is good until that vector changes.
_st_menu_data* FindById(std::vector<_st_menu_data>& items, long id)
{
    for (_st_menu_data& entry : items) {
        if (entry.lId == id)
            return &entry;
        if (_st_menu_data* found = FindById(entry.vecSubMenu, id))
            return found;
    }
    return nullptr;
}

// The cast is sound because the other overload changes nothing; its result becomes const again
// here.
const _st_menu_data* FindById(const std::vector<_st_menu_data>& items, long id)
{
    return FindById(const_cast<std::vector<_st_menu_data>&>(items), id);
}

// Takes out the first match in the order FindById uses, its sub-items with it. It returns right
// after the erase, since the iterator is invalid from then on.
bool EraseById(std::vector<_st_menu_data>& items, long id)
{
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (it->lId == id) {
            items.erase(it);
            return true;
        }
        if (EraseById(it->vecSubMenu, id))
            return true;
    }
    return false;
}

// Null for a null control or one that is no list, so callers test the result before use.
QListWidget* AsList(IDUIStatic* control)
{
    return qobject_cast<QListWidget*>(control);
}

// A missing item counts as disabled.
bool IsEnabled(const IDUITVItem* item)
{
    return item && (item->flags() & Qt::ItemIsEnabled);
}

} // namespace

// The owner is also the Qt parent, so a menu goes with its owner; a QPointer keeps it as well, for
// the tests of whether the owner is a menu.
CMenuDlg::CMenuDlg(QWidget* owner, int showTop)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_pOwner(owner),
      m_nShowTop(showTop)
{
    setObjectName(QStringLiteral("MenuDlg"));
    // Each start begins the delay anew, so the sub-menu opens for the row the mouse rests on, not
    // for the rows it crossed.
    m_subMenuTimer.setSingleShot(true);
    m_subMenuTimer.setInterval(kSubMenuDelayMs);
    connect(&m_subMenuTimer, &QTimer::timeout, this, [this] { DoMouseMoveShowSubMenuTimer(); });
    // The application losing the focus closes the menu, as a click anywhere else does.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A sub-menu leaves this to the top-level menu, whose Hide closes the visible levels below
        // it.
        if (state != Qt::ApplicationActive && isVisible() && !IsMenu(m_pOwner))
            Hide(1, 1, 1);
    });
}

// The sub-menu is a child window: Qt destroys it with this one.
CMenuDlg::~CMenuDlg() = default;

bool CMenuDlg::Create()
{
    XLOG_FUNC_TRACE("CMenuDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // The header choice is fixed here: a later SetShowTop changes the flag but not the loaded
    // form.
    m_pForm =
        DUICreateForm(theApp.m_pDUIRes,
                      m_nShowTop ? QStringLiteral("MenuDemoDUI") : QStringLiteral("MenuDemoNoTopDUI"), this);
    if (!m_pForm)
        return false;
    // The margins below are measured on the laid-out form, style sheet borders included, before it
    // ever shows: every layout is applied from the form down.
    m_pForm->ensurePolished();
    for (QWidget* widget : QList<QWidget*>{m_pForm} + m_pForm->findChildren<QWidget*>())
        if (widget->layout())
            widget->layout()->activate();
    m_pListView = DUIFindControl(m_pForm, QStringLiteral("lstvMenu"));
    m_pFormBg = DUIFindControl(m_pForm, QStringLiteral("frmbg"));
    m_pFormInner = DUIFindControl(m_pForm, QStringLiteral("frmfgInner"));
    // Both row forms are kept because BuildList switches the list's itemForm between them.
    if (m_pListView) {
        m_strItemForm = m_pListView->property("itemForm").toString();
        m_strSeparatorForm = m_pListView->property("separatorForm").toString();
        m_nListWidth = m_pListView->width();
    }
    // Each margin is the sum of both sides, so one side is half of it. With a background 220 wide
    // and an inner panel 200 wide, m_nHMargin is 20 and the panel lies 10 inside each edge.
    if (m_pFormBg && m_pFormInner) {
        m_nVMargin = m_pFormBg->height() - m_pFormInner->height();
        m_nHMargin = m_pFormBg->width() - m_pFormInner->width();
    }
    m_nWidth = m_nWidthAdd + m_nHMargin + m_nListWidth;
    m_pSubMenuBack = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayMenu_SubMenuBack"));
    // Without the header these pointers stay null.
    if (m_nShowTop) {
        m_pAccountInfo = DUIFindControl(m_pForm, QStringLiteral("AccountInfoStatic"));
        m_pAccountNum = DUIFindControl(m_pForm, QStringLiteral("AccountNumStatic"));
        m_pSizeUsed = DUIFindControl(m_pForm, QStringLiteral("StaticSizeUsed"));
        m_pFreeEnlarge = DUIFindControl(m_pForm, QStringLiteral("FreeEnlargeStatic"));
        m_pProgress = DUIFindControl(m_pForm, QStringLiteral("ProgressSizeUse"));
    }
    return true;
}

// The name test comes first and the cast confirms the type; callers rely on that for their
// static_cast of the owner. Null gives false.
bool CMenuDlg::IsMenu(const QObject* object) const
{
    return object && object->objectName() == QLatin1String("MenuDlg") &&
           dynamic_cast<const CMenuDlg*>(object);
}

// Takes a deep copy, so later changes to the caller's vector do not reach the menu.
void CMenuDlg::InitMenuList(const std::vector<_st_menu_data>& items)
{
    m_items = items;
    BuildList();
}

void CMenuDlg::BuildList()
{
    QListWidget* list = AsList(m_pListView);
    if (!list)
        return;
    // The rows are about to go, so neither the pending row nor its timer may outlive them.
    m_pPendingItem = nullptr;
    m_subMenuTimer.stop();
    DUIListDeleteAll(list);
    for (const _st_menu_data& entry : m_items) {
        const int count = DUIListGetCount(list);
        const bool separator = entry.nSeparator != 0 && !m_strSeparatorForm.isEmpty();
        // The separator form is set for this one insert and the normal form put back at once, so
        // the next command row gets its own form.
        if (separator)
            list->setProperty("itemForm", m_strSeparatorForm);
        // A separator's row carries its row number as value; a command's row carries its lId, by
        // which hover, click and GetItem find the entry again.
        const int index = DUIListInsertItem(list, count, QString(), entry.nSeparator ? count : entry.lId);
        if (separator)
            list->setProperty("itemForm", m_strItemForm);
        IDUITVItem* item = DUIListGetItem(list, index);
        if (!item)
            return;
        if (entry.nSeparator) {
            item->setSizeHint(QSize(item->sizeHint().width(), kSeparatorHeight));
            // Being disabled, a separator is ignored by both the hover and the click handling.
            DoEnableItem(item, 0);
            continue;
        }
        item->setSizeHint(QSize(item->sizeHint().width(), m_nItemHeight));
        if (!BuildEntry(entry, index))
            return;
    }
    // Computed anew because SetAdjustSize can come after Create, as it does for a sub-menu. A list
    // of 200 with margins of 20 gives 220, and 156 with the sub-menu's -64. This replaces a width
    // given by SetMenuItemWidth.
    m_nWidth = m_nWidthAdd + m_nHMargin + m_nListWidth;
}

// Fills one row's form from its entry. False when the form, the name or the arrow control is
// missing, which ends the build at that row.
bool CMenuDlg::BuildEntry(const _st_menu_data& entry, int index)
{
    IDUITVItem* item = DUIListGetItem(m_pListView, index);
    QWidget* form = DUIItemGetForm(item);
    IDUIStatic* name = DUIFindControl(form, QStringLiteral("stcName"));
    IDUIStatic* arrow = DUIFindControl(form, QStringLiteral("stcSubMenuIcon"));
    if (!form || !name || !arrow)
        return false;
    DUISetText(name, QString::fromStdWString(entry.strName));
    // The name takes the width of its text, so that the badge sits at its end.
    QRect text;
    QRect placed = DUIGetPosition(name);
    // The cap keeps the name inside its row: at left 40 in a form 180 wide, a text of 60 gets a
    // width of 62 and a text of 300 gets 140.
    if (CalcStaticRect(name, &text))
        placed.setWidth(std::min(text.width() + 2, form->width() - placed.left()));
    // Moved after the width is settled, so the shift changes the place and not the cap.
    placed.moveLeft(placed.left() - m_nNameShift);
    DUISetPosition(name, placed);
    if (entry.pIcon)
        DUISetImage(DUIFindControl(form, QStringLiteral("MenuIcon")), entry.pIcon);
    DUISetVisible(DUIFindControl(form, QStringLiteral("UIFormLine")), entry.nLine != 0);
    IDUIStatic* logo = DUIFindControl(form, QStringLiteral("NewFuncLogo"));
    if (entry.nNewFunc) {
        // QRect::right() is one less than the true edge, hence the + 1. The badge starts 8 pixels
        // inside the name's end and 4 above its top: a name at 40 with width 62 has right() 101,
        // which puts the badge at 94.
        DUISetPosition(logo, QRect(QPoint(placed.right() + 1 - 8, placed.top() - 4), kNewFuncLogoSize));
        DUISetVisible(logo, true);
        DUIRedraw(logo);
    } else {
        DUISetVisible(logo, false);
    }
    if (!entry.vecSubMenu.empty()) {
        DUISetVisible(arrow, true);
        // The entries of a level share one child menu, made at the first need and filled with an
        // entry's sub-items just before it shows. If it cannot be made the pointer stays null and
        // hovering opens nothing.
        if (!m_pSubMenu)
            CreateSubMenu();
    } else {
        DUISetVisible(arrow, false);
    }
    if (!entry.nEnable)
        DoEnableItem(item, 0);
    return true;
}

// The child has this menu as owner, which makes IsMenu(m_pOwner) true for it and sends its
// commands here. When its form cannot be built, m_pSubMenu stays null and the next entry with
// sub-items tries again.
void CMenuDlg::CreateSubMenu()
{
    auto* sub = new CMenuDlg(this, 0);
    if (!sub->Create()) {
        delete sub;
        return;
    }
    sub->hide();
    sub->SetState(MENU_STATE_HIDDEN);
    if (m_moveDirection != MENU_MOVE_NONE)
        sub->SetAnimateMove(MENU_MOVE_RIGHT);
    if (auto* background = qobject_cast<QLabel*>(sub->GetFormBg())) {
        // The image is stretched to the label, whose size follows the sub-menu's entries.
        background->setScaledContents(true);
        DUISetImage(background, m_pSubMenuBack);
    }
    // Set before the first fill, since BuildList and BuildEntry read both values.
    sub->SetAdjustSize(kSubMenuNameShift, kSubMenuWidthAdd);
    m_pSubMenu = sub;
}

void CMenuDlg::Show(QPoint point, const std::vector<_st_menu_data>& items)
{
    InitMenuList(items);
    Show(point);
}

// Adds up the rows and the gaps between them, one gap fewer than rows. Three commands and a
// separator with a spacing of 2 give 3 * 28 + 7 + 3 * 2 = 97.
int CMenuDlg::ContentHeight() const
{
    const QListWidget* list = AsList(m_pListView);
    const int spacing = list ? list->spacing() : 0;
    int height = 0;
    for (const _st_menu_data& entry : m_items)
        height += entry.nSeparator ? kSeparatorHeight : m_nItemHeight;
    if (!m_items.empty())
        height += spacing * static_cast<int>(m_items.size() - 1);
    return height;
}

// Places the menu at a global point. Without a list, as after a failed Create, it does nothing.
void CMenuDlg::Show(QPoint point)
{
    QListWidget* list = AsList(m_pListView);
    if (!list)
        return;
    list->clearSelection();
    // Changes made through the update calls reach the rows here, not at the time of the call.
    if (m_bRebuild) {
        BuildList();
        m_bRebuild = false;
    }
    m_state = MENU_STATE_SHOWING;
    // A child left open from the last showing belongs to a row of that showing; its own child is
    // closed before it.
    if (m_pSubMenu && m_pSubMenu->isVisible()) {
        m_pSubMenu->HideSubMenu();
        m_pSubMenu->hide();
        m_pSubMenu->SetState(MENU_STATE_HIDDEN);
    }
    m_nHeight = ContentHeight() + m_nVMargin + (m_nShowTop ? kBottomPadTop : kBottomPadNoTop);
    // The size has to be set before the position is worked out, because CalMenuShowPoint reads
    // size().
    setFixedSize(m_nWidth, m_nHeight);
    m_pForm->resize(m_nWidth, m_nHeight);
    move(point);
    m_lastPoint = CalMenuShowPoint(point);
    move(m_lastPoint);
    show();
    raise();
    // The top-level menu takes the activation; a sub-menu is just raised above its parent.
    if (!IsMenu(m_pOwner))
        activateWindow();
    m_pForm->show();
    m_state = MENU_STATE_SHOWN;
}

// A sub-menu keeps its point, as its parent places it with CalSubMenuShowPoint. A point on no
// screen is judged by the primary screen.
QPoint CMenuDlg::CalMenuShowPoint(QPoint point)
{
    if (IsMenu(m_pOwner))
        return point;
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return point;
    return CalMenuShowPoint(point, size(), screen->availableGeometry());
}

// For a parent at x 1700, 200 wide, right() is 1899; with margin 10 and overlap 13 the sub-menu
// would start at 1876. If it is 136 wide it would end at 2012, past a work area of 1920, so it
// goes to 1700 + 10 - 136 = 1574 and ends at 1710, on the parent's left margin.
QPoint CMenuDlg::CalSubMenuShowPoint(const QRect& parent, int margin, int overlap, int rowTop, QSize size,
                                     const QRect& workArea)
{
    QPoint at(parent.right() - margin - overlap, rowTop);
    if (at.x() + size.width() > workArea.x() + workArea.width())
        at.setX(parent.left() + margin - size.width());
    // Comes after the change of side, so a sub-menu with too little room on the left starts at the
    // work area's edge.
    at.setX(std::max(at.x(), workArea.x()));
    if (at.y() + size.height() > workArea.y() + workArea.height())
        at.setY(workArea.y() + workArea.height() - size.height());
    // Applied last, so when the sub-menu is taller than the work area its top stays in view.
    at.setY(std::max(at.y(), workArea.y()));
    return at;
}

// Flips about the point: a menu 150 wide at x 1800 on a work area of 1920 would end at 1950, so it
// starts at 1650 and ends at the point. The edges are x + width and y + height, as QRect::right()
// and bottom() are one less.
QPoint CMenuDlg::CalMenuShowPoint(QPoint point, QSize size, const QRect& workArea)
{
    QPoint at = point;
    if (at.x() + size.width() > workArea.x() + workArea.width())
        at.rx() -= size.width();
    if (at.y() + size.height() > workArea.y() + workArea.height())
        at.ry() -= size.height();
    return at;
}

// Uses the label's own font. A control without a "text" property gives false and leaves the
// rectangle as it was, so callers keep the placed width.
bool CMenuDlg::CalcStaticRect(IDUIStatic* label, QRect* rect)
{
    if (!label || !rect || !label->property("text").isValid())
        return false;
    const QFontMetrics metrics(label->font());
    *rect = metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                 label->property("text").toString());
    return true;
}

// Rows take the height when they are built, while Show uses it for the window at once, so set it
// before filling the menu. It is handed down to the sub-menus that exist by then.
void CMenuDlg::SetMenuItemHeight(short height)
{
    m_nItemHeight = height;
    if (m_pSubMenu)
        m_pSubMenu->SetMenuItemHeight(height);
}

// The width of the whole window, margins included, used by the next Show unless a BuildList comes
// between and computes it again.
void CMenuDlg::SetMenuItemWidth(short width)
{
    m_nWidth = width;
}

void CMenuDlg::SetSubMenuItemWidth(short width)
{
    if (m_pSubMenu)
        m_pSubMenu->SetMenuItemWidth(width);
}

// Counts a separator like any other row; Show sizes the window by ContentHeight instead.
int CMenuDlg::GetMenuListViewHeight()
{
    if (!m_pListView)
        return 0;
    return DUIListGetCount(m_pListView) * m_nItemHeight + m_nVMargin;
}

int CMenuDlg::GetMenuListViewWidth()
{
    return m_nWidth;
}

// A parentId of 0 means the top level, so an entry whose id is 0 cannot be named as parent. New
// entries go to the end of their level.
int CMenuDlg::AddMenuItem(std::vector<_st_menu_data>& items, const _st_menu_data& item, long parentId)
{
    if (parentId == 0) {
        items.push_back(item);
        return 1;
    }
    _st_menu_data* parent = FindById(items, parentId);
    if (!parent)
        return 0;
    parent->vecSubMenu.push_back(item);
    return 1;
}

// Replaces the whole entry, sub-items included. The entry is found by the new one's lId, so an id
// cannot be changed this way.
int CMenuDlg::ModifyMenuItem(std::vector<_st_menu_data>& items, const _st_menu_data& item)
{
    _st_menu_data* found = FindById(items, item.lId);
    if (!found)
        return 0;
    _st_menu_data copy = item; // the given entry may lie inside the one it replaces
    *found = std::move(copy);
    return 1;
}

int CMenuDlg::DeleteMenuItem(std::vector<_st_menu_data>& items, long id)
{
    return EraseById(items, id) ? 1 : 0;
}

// The rebuild is marked whether or not the change succeeds and whichever vector is given; at worst
// the next Show builds the same rows again. A delete uses just the item's lId.
int CMenuDlg::UpdateMenuList(std::vector<_st_menu_data>& items, const _st_menu_data& item,
                             E_MENU_CHANGETYPE change, long parentId)
{
    m_bRebuild = true;
    switch (change) {
    case E_MENU_ADD:
        return AddMenuItem(items, item, parentId);
    case E_MENU_MODIFY:
        return ModifyMenuItem(items, item);
    case E_MENU_DELETE:
        return DeleteMenuItem(items, item.lId);
    }
    return 0;
}

int CMenuDlg::UpdateMenuList(const _st_menu_data& item, E_MENU_CHANGETYPE change, long parentId)
{
    return UpdateMenuList(m_items, item, change, parentId);
}

// Copies the entry with its sub-items; out keeps its content when the id is not found.
int CMenuDlg::GetMenuInfobyId(const std::vector<_st_menu_data>& items, unsigned long id, _st_menu_data& out)
{
    const _st_menu_data* found = FindById(items, static_cast<long>(id));
    if (!found)
        return 0;
    out = *found;
    return 1;
}

int CMenuDlg::UpdateMenuNameById(std::vector<_st_menu_data>& items, long id, std::wstring name)
{
    _st_menu_data* found = FindById(items, id);
    if (!found)
        return 0;
    found->strName = std::move(name);
    return 1;
}

// A menu on screen keeps the old name until it is shown again.
int CMenuDlg::UpdateMenuNameById(long id, std::wstring name)
{
    m_bRebuild = true;
    return UpdateMenuNameById(m_items, id, std::move(name));
}

int CMenuDlg::UpdateMenuNewFuncStateById(std::vector<_st_menu_data>& items, long id, int state)
{
    _st_menu_data* found = FindById(items, id);
    if (!found)
        return 0;
    found->nNewFunc = state;
    return 1;
}

int CMenuDlg::UpdateMenuNewFuncStateById(long id, int state)
{
    m_bRebuild = true;
    return UpdateMenuNewFuncStateById(m_items, id, state);
}

int CMenuDlg::UpdateMenuSubMenuById(std::vector<_st_menu_data>& items, long id,
                                    const std::vector<_st_menu_data>& subItems)
{
    _st_menu_data* found = FindById(items, id);
    if (!found)
        return 0;
    // Copied before the assignment, since the given list may be part of the sub-items being
    // replaced.
    std::vector<_st_menu_data> copy = subItems;
    found->vecSubMenu = std::move(copy);
    return 1;
}

int CMenuDlg::UpdateMenuSubMenuById(long id, const std::vector<_st_menu_data>& subItems)
{
    m_bRebuild = true;
    return UpdateMenuSubMenuById(m_items, id, subItems);
}

// Besides the tree, this changes the row on screen at once. GetItem searches this level's rows, so
// an entry deeper down shows its new state when its sub-menu is next filled.
int CMenuDlg::EnableMenuItemById(std::vector<_st_menu_data>& items, long id, int enable)
{
    _st_menu_data* found = FindById(items, id);
    if (!found)
        return 0;
    found->nEnable = enable;
    if (IDUITVItem* shown = GetItem(id))
        DoEnableItem(shown, enable);
    return 1;
}

int CMenuDlg::EnableMenuItemById(long id, int enable)
{
    m_bRebuild = true;
    return EnableMenuItemById(m_items, id, enable);
}

// Handler and target are just stored with the entry; a click is still reported by message.
int CMenuDlg::UpdateMenuFuncById(std::vector<_st_menu_data>& items, long id, _st_menu_data::Handler handler,
                                 QObject* target)
{
    _st_menu_data* found = FindById(items, id);
    if (!found)
        return 0;
    found->pfnHandler = std::move(handler);
    found->pTarget = target;
    return 1;
}

int CMenuDlg::UpdateMenuFuncById(long id, _st_menu_data::Handler handler, QObject* target)
{
    m_bRebuild = true;
    return UpdateMenuFuncById(m_items, id, std::move(handler), target);
}

// A nonzero fade makes the window fully transparent at once, zero makes it opaque.
void CMenuDlg::SetFadeInOut(int fade)
{
    m_nFade = fade;
    SetOpacity(fade ? 0 : 255);
}

// Takes 0 to 255 and pulls other values into that range before scaling to Qt's 0.0 to 1.0.
void CMenuDlg::SetOpacity(long opacity)
{
    setWindowOpacity(static_cast<double>(std::clamp(opacity, 0L, 255L)) / 255.0);
}

long CMenuDlg::GetOpacity() const
{
    // Rounds rather than cuts off, so that a small error in the stored fraction does not turn 128
    // into 127.
    return m_pForm ? std::lround(windowOpacity() * 255.0) : 255;
}

// Marks one row and clears the mark on the others; an index outside the list, such as -1, clears
// without marking. The pass ends at the first row whose form has no "stcOK".
void CMenuDlg::SetMenuItemIconVisible(int index)
{
    QListWidget* list = AsList(m_pListView);
    for (int i = 0; list && i < list->count(); ++i) {
        IDUIStatic* mark = DUIFindControl(DUIItemGetForm(list->item(i)), QStringLiteral("stcOK"));
        if (!mark)
            return;
        DUISetVisible(mark, i == index);
        if (i == index)
            list->setCurrentRow(i);
    }
}

void CMenuDlg::GetMenuRect(QRect* rect)
{
    if (rect)
        *rect = frameGeometry();
}

void CMenuDlg::UseItemNormalBack(int use)
{
    if (!m_pListView)
        return;
    // The style is saved once, before the first change. Saving it on each call would record the
    // transparent style as the normal one.
    if (!m_bItemStyleSaved) {
        m_strSavedItemStyle = m_pListView->styleSheet();
        m_bItemStyleSaved = true;
    }
    m_pListView->setStyleSheet(
        use ? m_strSavedItemStyle
            : QStringLiteral("QListWidget::item, QListWidget::item:hover, "
                             "QListWidget::item:selected { background: transparent; }"));
}

// Hides the window but keeps the object for another Show; MenuCreator::DestroyMenu is what deletes
// it.
void CMenuDlg::DestroyMenu()
{
    hide();
    m_state = MENU_STATE_HIDDEN;
}

// The label is placed first because the account is placed from its right edge.
void CMenuDlg::SetTopInfo(const std::wstring& label, const std::wstring& account, std::wstring usedSpace,
                          int progress)
{
    if (m_pAccountInfo) {
        DUISetText(m_pAccountInfo, QString::fromStdWString(label));
        QRect text;
        QRect placed = DUIGetPosition(m_pAccountInfo);
        if (CalcStaticRect(m_pAccountInfo, &text))
            placed.setWidth(text.width() + 10);
        DUISetPosition(m_pAccountInfo, placed);
    }
    if (m_pAccountNum) {
        const QString full = QString::fromStdWString(account);
        QRect placed = DUIGetPosition(m_pAccountNum);
        // Takes back the 10 added to the label's width, so the account starts where the label's
        // text ends: a label at 20 with a text of 50 gets width 60 and right() 79, and the account
        // starts at 70.
        if (m_pAccountInfo)
            placed.moveLeft(DUIGetPosition(m_pAccountInfo).right() + 1 - 10);
        // Kept inside the menu's panel: a long account (a pass id has 32 characters) shows its start
        // and end around "…", the whole of it as the tip.
        const int panelRight = m_nWidth - m_nHMargin / 2 - kAccountRightPad;
        if (placed.right() > panelRight)
            placed.setRight(std::max(placed.left(), panelRight));
        DUISetPosition(m_pAccountNum, placed);
        // Shortened to the final width, so this has to follow the clamping above.
        const QString shown = m_pAccountNum->fontMetrics().elidedText(full, Qt::ElideMiddle, placed.width());
        DUISetText(m_pAccountNum, shown);
        m_pAccountNum->setToolTip(shown == full ? QString() : full);
    }
    DUISetText(m_pSizeUsed, QString::fromStdWString(usedSpace));
    if (m_pProgress)
        m_pProgress->setProperty("value", progress);
}

void CMenuDlg::SetNotifyWnd(QObject* window)
{
    if (window)
        m_pNotifyWnd = window;
}

// Both values take effect when the rows are next built. A negative widthAdd makes the menu
// narrower.
void CMenuDlg::SetAdjustSize(int nameShift, int widthAdd)
{
    m_nNameShift = nameShift;
    m_nWidthAdd = widthAdd;
}

// Climbs from owner to owner while the owner is itself a menu.
CMenuDlg* CMenuDlg::GetFirstMenu(CMenuDlg* menu)
{
    while (menu && menu->IsMenu(menu->m_pOwner))
        menu = static_cast<CMenuDlg*>(menu->m_pOwner.data());
    return menu;
}

IDUITVItem* CMenuDlg::GetItem(long id)
{
    QListWidget* list = AsList(m_pListView);
    for (int i = 0; list && i < list->count(); ++i)
        if (DUIItemGetValue(list->item(i)) == id)
            return list->item(i);
    return nullptr;
}

void CMenuDlg::DoEnableItem(IDUITVItem* item, int enable)
{
    // Nothing to do when the row is already in the wanted state.
    if (!item || IsEnabled(item) == (enable != 0))
        return;
    item->setFlags(enable ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    QWidget* form = DUIItemGetForm(item);
    // The row's form is a widget of its own and does not follow the item's flag, so its controls
    // are greyed separately. Those a form lacks are passed over.
    for (const char* name : {"stcName", "stcSubMenuIcon"})
        if (IDUIStatic* control = DUIFindControl(form, QLatin1String(name)))
            control->setEnabled(enable != 0);
}

// Closes the child and the levels below it without telling any owner.
void CMenuDlg::HideSubMenu()
{
    if (m_pSubMenu && m_pSubMenu->isVisible())
        m_pSubMenu->Hide(0, 1, 1);
}

// Closes the chosen directions of the chain: visible children first, then this menu, then the
// parents. With parents and children both set, self must be set too: a child calls back up to its
// parent, and the recursion ends because the child is already hidden by then.
void CMenuDlg::Hide(int parents, int self, int children)
{
    m_pPendingItem = nullptr;
    m_subMenuTimer.stop();
    if (children && m_pSubMenu && m_pSubMenu->isVisible())
        m_pSubMenu->Hide(parents, self, children);
    if (self) {
        hide();
        m_state = MENU_STATE_HIDDEN;
    }
    if (parents && m_pOwner) {
        if (IsMenu(m_pOwner))
            static_cast<CMenuDlg*>(m_pOwner.data())->Hide(parents, self, children);
        // Sent, not posted: the owner handles the notice before Hide returns. A parent menu gets
        // it too and ignores it.
        CUIMsgEvent hidden(WM_MENU_HIDDEN, 0, 0);
        QCoreApplication::sendEvent(m_pOwner, &hidden);
    }
}

void CMenuDlg::PostCommand(unsigned long id, long index)
{
    // A notify window that has been destroyed reads as null here, so the command falls back to the
    // owner; with neither it is dropped.
    QObject* target = m_pNotifyWnd ? m_pNotifyWnd.data() : m_pOwner.data();
    if (target)
        PostUIMsg(target, WM_MENU_COMMAND, id, index);
}

void CMenuDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_DUI_LVNOTIFY: {
        const auto* notify = reinterpret_cast<const tagDUILVNotify*>(msg->WParam());
        QListWidget* list = AsList(m_pListView);
        if (!notify || !list || notify->list != list)
            return;
        // The notice was posted: the item may have gone with a rebuild since.
        IDUITVItem* item = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i) == notify->item)
                item = list->item(i);
        OnListViewNotify(notify->code, item);
        break;
    }
    case WM_MENU_COMMAND: {
        // This is a sub-menu's choice arriving at its parent. The whole tree is searched; an entry
        // that has sub-items leaves the menu open, any other id closes the chain. The command is
        // then passed on with its id and index unchanged.
        const _st_menu_data* found = FindById(m_items, static_cast<long>(msg->WParam()));
        if (!found || found->vecSubMenu.empty())
            Hide(1, 1, 1);
        if (m_pNotifyWnd)
            PostUIMsg(m_pNotifyWnd, WM_MENU_COMMAND, msg->WParam(), msg->LParam());
        break;
    }
    case WM_DUI_LBUTTONUP:
        OnDUILButtonUp(msg->Control());
        break;
    default:
        break;
    }
}

// A hover may come without an item, a click needs one.
void CMenuDlg::OnListViewNotify(unsigned code, IDUITVItem* item)
{
    if (code == DUI_LVN_ITEMHOVER)
        OnMouseOverItem(item);
    else if (code == DUI_LVN_ITEMCLICK && item)
        OnItemClicked(item);
}

void CMenuDlg::OnMouseOverItem(IDUITVItem* item)
{
    // Once the timer has run, m_pPendingItem is null, so a hover without an item leaves the open
    // sub-menu alone, while a hover over a row closes it.
    if (item != m_pPendingItem && m_pSubMenu && m_pSubMenu->isVisible())
        m_pSubMenu->Hide(0, 1, 1);
    // The timer starts for rows without sub-items as well; its handler sorts them out.
    if (item && m_pSubMenu && IsEnabled(item)) {
        m_pPendingItem = item;
        m_subMenuTimer.start();
    }
}

// Fills the child menu from the pending row's entry and puts it beside that row, or closes it when
// the entry has no sub-items.
void CMenuDlg::DoMouseMoveShowSubMenuTimer()
{
    QListWidget* list = AsList(m_pListView);
    if (!m_pPendingItem || !m_pSubMenu || !list)
        return;
    const _st_menu_data* entry = FindById(m_items, DUIItemGetValue(m_pPendingItem));
    if (entry && !entry->vecSubMenu.empty()) {
        const int index = DUIItemGetIndex(m_pPendingItem);
        const int g = list->spacing();
        const QRect client(mapToGlobal(QPoint(0, 0)), size());
        // The row's top is the list's top plus the heights and gaps of the rows above it: after a
        // command and a separator with a spacing of 2 it lies 28 + 2 + 7 + 2 = 39 below.
        int y = client.top() + list->mapTo(this, QPoint(0, 0)).y();
        for (int i = 0; i < index && i < static_cast<int>(m_items.size()); ++i)
            y += (m_items[i].nSeparator ? kSeparatorHeight : m_nItemHeight) + g;
        const QScreen* screen = QGuiApplication::screenAt(client.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect work = screen ? screen->availableGeometry() : QRect();
        // This point is provisional, and it stays when no screen is known.
        m_pSubMenu->Show(QPoint(client.right() - m_nHMargin / 2 - kSubMenuOverlap, y), entry->vecSubMenu);
        // The sub-menu's size is known once it holds its entries.
        if (work.isValid())
            m_pSubMenu->move(CalSubMenuShowPoint(client, m_nHMargin / 2, kSubMenuOverlap, y,
                                                 m_pSubMenu->size(), work));
    } else {
        m_pSubMenu->Hide(0, 1, 1);
    }
    m_pPendingItem = nullptr;
    m_subMenuTimer.stop();
}

void CMenuDlg::OnItemClicked(IDUITVItem* item)
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    if (!IsEnabled(item))
        return;
    const long id = DUIItemGetValue(item);
    // An entry that opens a sub-menu is no choice, so a click on it leaves the menu as it is.
    for (const _st_menu_data& entry : m_items)
        if (entry.lId == id && !entry.vecSubMenu.empty())
            return;
    // Id and index are read before Hide, which runs the owner's code through WM_MENU_HIDDEN. As
    // the command is posted and that notice sent, a top-level menu's owner learns of the hiding
    // before it gets the command.
    PostCommand(static_cast<unsigned long>(id), DUIItemGetIndex(item));
    Hide(1, 1, 1);
}

void CMenuDlg::OnDUILButtonUp(QWidget* control)
{
    if (control && control == m_pFreeEnlarge)
        TANSY_LOG(LOG_INFO, "CMenuDlg: the free-space offer is not built yet");
}

// When the existing menu is reused, the owner argument has no effect. Otherwise the old menu is
// gone before the new one is built, so a failure leaves no menu at all.
CMenuDlg* MenuCreator::GetMenu(QWidget* owner, int showTop)
{
    if (s_pMenu && s_pMenu->GetShowTop() == showTop)
        return s_pMenu;
    DestroyMenu();
    auto* menu = new CMenuDlg(owner, showTop);
    if (!menu->Create()) {
        delete menu;
        return nullptr;
    }
    menu->move(0, 0);
    menu->hide();
    s_pMenu = menu;
    return menu;
}

// Deletes at once, sub-menus included, so pointers from GetMenu are invalid afterwards and it must
// not run inside the menu's own event handling. Without a menu it does nothing.
void MenuCreator::DestroyMenu()
{
    delete s_pMenu.data();
    s_pMenu = nullptr;
}

// Null when no menu was made or when it went with its owner.
CMenuDlg* MenuCreator::GetMenuHwnd()
{
    return s_pMenu;
}
