// CMenuDlg: the program's skinned popup menu (the tray's right-click menu). A frameless tool window
// drawn from the skin form "MenuDemoDUI" (with the account header) or "MenuDemoNoTopDUI"; its entries
// are the items of the list "lstvMenu", each built from the item form "frmItemModel" (a separator from
// "frmSeperator"). One cascading sub-menu per level opens after the mouse rests 200 ms on an entry
// with sub-items. The menu runs no command itself: a chosen entry is posted as WM_MENU_COMMAND (id,
// index in its level) to the notify window, or to the owner when there is none; a sub-menu's choice
// goes through its parent menu.
//
//   CMenuDlg* menu = MenuCreator::GetMenu(nullptr, 1);   // one menu at a time, kept by MenuCreator
//   menu->SetNotifyWnd(tray);                             // receives WM_MENU_COMMAND
//   menu->Show(QCursor::pos(), items);
//
// GUI thread only.
#pragma once

#include "skin/DUIHelper.h"
#include "skin/SkinObjRes.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// A menu's choice (wParam the entry's id, lParam its index in its level), and the notice a menu sends
// its owner when it hides together with its parents.
enum : unsigned
{
    WM_MENU_COMMAND = 1153,
    WM_MENU_HIDDEN = 1154,
};

enum E_MENU_CHANGETYPE
{
    E_MENU_ADD = 0,
    E_MENU_MODIFY = 1,
    E_MENU_DELETE = 2,
};

enum MenuShowHideState
{
    MENU_STATE_SHOWING = 0,
    MENU_STATE_SHOWN = 1,
    MENU_STATE_HIDDEN = 3,
};

// Stored for the interface; nothing animates the menu.
enum MenuAnimateMoveDirection
{
    MENU_MOVE_NONE = 0,
    MENU_MOVE_LEFT = 1,
    MENU_MOVE_RIGHT = 2,
    MENU_MOVE_UP = 3,
    MENU_MOVE_DOWN = 4,
};
enum EMenuBackImage
{
    MENU_BACK_DEFAULT = 0,
};

// One entry, copied by value into the menu (sub-items deeply).
struct _st_menu_data
{
    // A handler kept with the entry for its owner; the menu never calls it.
    using Handler = std::function<unsigned short(long, unsigned int, long)>;

    int nSeparator = 0; // a separator line: 7 high, disabled
    int nEnable = 1;    // 0: greyed, opens no sub-menu
    int nLine = 0;      // shows the entry's "UIFormLine"
    int nNewFunc = 0;   // shows the "NewFuncLogo" badge beside the name
    long lId = 0;       // the command id: the key of every look-up, the value reported
    int nReserved = 0;
    std::wstring strName;
    Handler pfnHandler;
    QObject* pTarget = nullptr;
    const QPixmap* pIcon = nullptr; // a skin image, shown in "MenuIcon"
    std::vector<_st_menu_data> vecSubMenu;
};

class CMenuIF
{
public:
    virtual ~CMenuIF() = default;

    virtual void InitMenuList(const std::vector<_st_menu_data>& items) = 0;
    virtual void Show(QPoint point, const std::vector<_st_menu_data>& items) = 0;
    virtual void Show(QPoint point) = 0;
    virtual void SetMenuItemHeight(short height) = 0;
    virtual void SetMenuItemWidth(short width) = 0;
    virtual void SetSubMenuItemWidth(short width) = 0;
    virtual int GetMenuListViewHeight() = 0;
    virtual int GetMenuListViewWidth() = 0;
    // 1 when the target was found and changed, else 0 (nothing changed).
    virtual int UpdateMenuList(std::vector<_st_menu_data>& items, const _st_menu_data& item,
                               E_MENU_CHANGETYPE change, long parentId) = 0;
    virtual int UpdateMenuList(const _st_menu_data& item, E_MENU_CHANGETYPE change, long parentId) = 0;
    virtual int GetMenuInfobyId(const std::vector<_st_menu_data>& items, unsigned long id,
                                _st_menu_data& out) = 0;
    virtual int UpdateMenuNameById(std::vector<_st_menu_data>& items, long id, std::wstring name) = 0;
    virtual int UpdateMenuNameById(long id, std::wstring name) = 0;
    virtual int UpdateMenuNewFuncStateById(std::vector<_st_menu_data>& items, long id, int state) = 0;
    virtual int UpdateMenuNewFuncStateById(long id, int state) = 0;
    virtual int UpdateMenuSubMenuById(std::vector<_st_menu_data>& items, long id,
                                      const std::vector<_st_menu_data>& subItems) = 0;
    virtual int UpdateMenuSubMenuById(long id, const std::vector<_st_menu_data>& subItems) = 0;
    virtual int EnableMenuItemById(std::vector<_st_menu_data>& items, long id, int enable) = 0;
    virtual int EnableMenuItemById(long id, int enable) = 0;
    virtual void SetFadeInOut(int fade) = 0;
    virtual int GetFadeInOut() = 0;
    virtual void SetAnimateMove(MenuAnimateMoveDirection direction) = 0;
    virtual MenuAnimateMoveDirection GetAnimateMove() = 0;
    virtual void SetAnimateTimeElapse(unsigned int ms) = 0;
    virtual unsigned int GetAnimateTimeElapse() = 0;
    virtual void SetAnimateSteps(long steps) = 0;
    virtual long GetAnimateSteps() = 0;
    virtual void SetMenuItemIconVisible(int index) = 0;
    virtual int IsVisible() = 0;
    virtual void GetMenuRect(QRect* rect) = 0;
    virtual QWidget* GetMenuHwnd() = 0;
    virtual void UseItemNormalBack(int use) = 0;
};

class CMenuDlg : public QWidget, public CMenuIF
{
public:
    static constexpr int kItemHeight = 28;
    static constexpr int kSeparatorHeight = 7;
    static constexpr int kSubMenuDelayMs = 200;

    // A hidden menu; Create builds its window. owner: the window that gets the commands when no notify
    // window is set (a parent menu for a sub-menu).
    CMenuDlg(QWidget* owner, int showTop);
    ~CMenuDlg() override;

    // Builds the form; false (logged) without a skin or a form.
    bool Create();

    void InitMenuList(const std::vector<_st_menu_data>& items) override;
    void Show(QPoint point, const std::vector<_st_menu_data>& items) override;
    void Show(QPoint point) override;
    void SetMenuItemHeight(short height) override;
    void SetMenuItemWidth(short width) override;
    void SetSubMenuItemWidth(short width) override;
    int GetMenuListViewHeight() override;
    int GetMenuListViewWidth() override;
    int UpdateMenuList(std::vector<_st_menu_data>& items, const _st_menu_data& item, E_MENU_CHANGETYPE change,
                       long parentId) override;
    int UpdateMenuList(const _st_menu_data& item, E_MENU_CHANGETYPE change, long parentId) override;
    int GetMenuInfobyId(const std::vector<_st_menu_data>& items, unsigned long id,
                        _st_menu_data& out) override;
    int UpdateMenuNameById(std::vector<_st_menu_data>& items, long id, std::wstring name) override;
    int UpdateMenuNameById(long id, std::wstring name) override;
    int UpdateMenuNewFuncStateById(std::vector<_st_menu_data>& items, long id, int state) override;
    int UpdateMenuNewFuncStateById(long id, int state) override;
    int UpdateMenuSubMenuById(std::vector<_st_menu_data>& items, long id,
                              const std::vector<_st_menu_data>& subItems) override;
    int UpdateMenuSubMenuById(long id, const std::vector<_st_menu_data>& subItems) override;
    int EnableMenuItemById(std::vector<_st_menu_data>& items, long id, int enable) override;
    int EnableMenuItemById(long id, int enable) override;
    void SetFadeInOut(int fade) override;
    int GetFadeInOut() override { return m_nFade; }
    void SetAnimateMove(MenuAnimateMoveDirection direction) override { m_moveDirection = direction; }
    MenuAnimateMoveDirection GetAnimateMove() override { return m_moveDirection; }
    void SetAnimateTimeElapse(unsigned int ms) override { m_nAnimateElapse = ms; }
    unsigned int GetAnimateTimeElapse() override { return m_nAnimateElapse; }
    void SetAnimateSteps(long steps) override { m_nAnimateSteps = steps; }
    long GetAnimateSteps() override { return m_nAnimateSteps; }
    void SetMenuItemIconVisible(int index) override;
    int IsVisible() override { return isVisible() ? 1 : 0; }
    void GetMenuRect(QRect* rect) override;
    QWidget* GetMenuHwnd() override { return this; }
    void UseItemNormalBack(int use) override;

    void DestroyMenu();
    void SetMenuBackImage(EMenuBackImage) {}
    int UpdateMenuFuncById(std::vector<_st_menu_data>& items, long id, _st_menu_data::Handler handler,
                           QObject* target);
    int UpdateMenuFuncById(long id, _st_menu_data::Handler handler, QObject* target);

    // The header: the label, the account placed 10 pixels left of the label's right edge, the used
    // space and the progress; each only when its control exists.
    void SetTopInfo(const std::wstring& label, const std::wstring& account, std::wstring usedSpace,
                    int progress);
    // A null window keeps the previous one.
    void SetNotifyWnd(QObject* window);
    // Shifts the entry names left and widens the menu.
    void SetAdjustSize(int nameShift, int widthAdd);
    void SetShowTop(int showTop) { m_nShowTop = showTop; }
    int GetShowTop() const { return m_nShowTop; }
    void SetState(MenuShowHideState state) { m_state = state; }
    MenuShowHideState GetState() const { return m_state; }
    void SetOpacity(long opacity);
    long GetOpacity() const;
    IDUIStatic* GetFormBg() const { return m_pFormBg; }
    CMenuDlg* GetSubMenu() const { return m_pSubMenu; }
    // The top-most menu above this one (itself when its owner is no menu); null for null.
    static CMenuDlg* GetFirstMenu(CMenuDlg* menu);
    // The list entry of this level whose value is the id.
    IDUITVItem* GetItem(long id);
    void DoEnableItem(IDUITVItem* item, int enable);
    void Hide(int parents, int self, int children);
    // Where a menu shown at the point lies: a top-level menu that would pass the work area's right or
    // bottom edge opens to the left or upwards of the point; a sub-menu keeps the point.
    QPoint CalMenuShowPoint(QPoint point);
    static QPoint CalMenuShowPoint(QPoint point, QSize size, const QRect& workArea);
    // Where a sub-menu of the given size opens beside its parent menu (global frame `parent`, whose
    // panel lies `margin` pixels inside each side edge) at the row starting at `rowTop`: on the right,
    // overlapping the parent's edge by `overlap`, or on the left, ending on the parent's left margin,
    // when the right has no room; its top at the row, moved up to stay on the work area. Never
    // outside the work area when it fits in it.
    static QPoint CalSubMenuShowPoint(const QRect& parent, int margin, int overlap, int rowTop, QSize size,
                                      const QRect& workArea);
    // A label's text measured within a width of 1000; false for null arguments.
    static bool CalcStaticRect(IDUIStatic* label, QRect* rect);

    int AddMenuItem(std::vector<_st_menu_data>& items, const _st_menu_data& item, long parentId);
    int ModifyMenuItem(std::vector<_st_menu_data>& items, const _st_menu_data& item);
    int DeleteMenuItem(std::vector<_st_menu_data>& items, long id);

protected:
    void customEvent(QEvent* event) override;

private:
    bool IsMenu(const QObject* object) const;
    void BuildList();
    bool BuildEntry(const _st_menu_data& entry, int index);
    void CreateSubMenu();
    void OnListViewNotify(unsigned code, IDUITVItem* item);
    void OnMouseOverItem(IDUITVItem* item);
    void OnItemClicked(IDUITVItem* item);
    void DoMouseMoveShowSubMenuTimer();
    void OnDUILButtonUp(QWidget* control);
    void PostCommand(unsigned long id, long index);
    void HideSubMenu();
    int ContentHeight() const;

    QPointer<QWidget> m_pOwner;
    CMenuDlg* m_pSubMenu = nullptr;
    QPointer<QObject> m_pNotifyWnd;
    int m_nShowTop;
    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pListView = nullptr;
    IDUIStatic* m_pFormBg = nullptr;
    IDUIStatic* m_pFormInner = nullptr;
    IDUIStatic* m_pAccountInfo = nullptr;
    IDUIStatic* m_pAccountNum = nullptr;
    IDUIStatic* m_pSizeUsed = nullptr;
    IDUIStatic* m_pProgress = nullptr;
    IDUIStatic* m_pFreeEnlarge = nullptr;
    const QPixmap* m_pSubMenuBack = nullptr;
    QString m_strItemForm;
    QString m_strSeparatorForm;
    int m_nVMargin = 0;
    int m_nHMargin = 0;
    int m_nListWidth = 0;
    int m_nHeight = 0;
    int m_nWidth = 0;
    QPoint m_lastPoint;
    int m_nNameShift = 0;
    int m_nWidthAdd = 0;
    std::vector<_st_menu_data> m_items;
    bool m_bRebuild = false;
    int m_nFade = 0;
    MenuAnimateMoveDirection m_moveDirection = MENU_MOVE_NONE;
    unsigned int m_nAnimateElapse = 20;
    long m_nAnimateSteps = 10;
    MenuShowHideState m_state = MENU_STATE_HIDDEN;
    IDUITVItem* m_pPendingItem = nullptr;
    QTimer m_subMenuTimer;
    int m_nItemHeight = kItemHeight;
    QString m_strSavedItemStyle;
    bool m_bItemStyleSaved = false;
};

// The one menu of the process.
class MenuCreator
{
public:
    // The existing menu when its show-top flag equals showTop; otherwise a new one (the old one is
    // destroyed), hidden; null when its window cannot be built.
    static CMenuDlg* GetMenu(QWidget* owner, int showTop);
    static void DestroyMenu();
    static CMenuDlg* GetMenuHwnd();

private:
    static QPointer<CMenuDlg> s_pMenu;
};
