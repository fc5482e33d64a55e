// The cloud view's activation: the shared menu with the view's Edit entries and the status text while
// it is active, the focus changes of its windows, and the toolbar button it hides meanwhile.
#include "IVDShellView.h"

#include "VDListView.h"
#include "VDModule.h"
#include "VDViewMenu.h"
#include "VDViewMessages.h"

#include "Logger/FuncTrace.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shellqt/WidgetHandle.h"

#include <QAbstractItemView>

namespace vdactivate {

// The host's Edit popup in the shared menu, and the toolbar button the view hides while active.
constexpr UINT kEditMenuId = FCIDM_MENU_EDIT;
constexpr WPARAM kHiddenToolbarButton = 1019;
constexpr int kStatusTextId = 103;

// An entry with id 0 becomes a separator, which takes neither text nor state. For the others the
// UTF-16 copy of the text is a named local, so the pointer handed to AppendMenuW stays valid
// through the call.
void AppendEntries(HMENU menu, const VDMenu& entries)
{
    for (const VDMenuEntry& entry : entries) {
        if (entry.id == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::u16string text = entry.text.toStdU16String();
        AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED), entry.id, text.c_str());
    }
}

// A popup of the menu bar by its command id.
CShellMenu::Item* FindPopup(HMENU menu, UINT id)
{
    for (size_t i = 0; menu && i < menu->Count(); ++i) {
        CShellMenu::Item* item = menu->At(i);
        if (item->submenu && item->id == id)
            return item;
    }
    return nullptr;
}

} // namespace vdactivate


// Answers the kind that _ViewActivate hands to MergeMenu: 1 for no list or no selection, 2 for one
// catalog, 4 for one content item, 8 for several rows, and 0 for one row of another type.
int CIVDShellView::SelectionKind() const
{
    if (!m_hwndList)
        return 1;
    const int selected = m_hwndList->SelectedCount();
    if (selected == 0)
        return 1;
    if (selected > 1)
        return 8;
    // One row: the one at the selection mark.
    QAbstractItemView* shown = m_hwndList->ActiveView();
    // The current index can stand on a row that is not selected, or be invalid. The row is kept if
    // it is also the first selected one; otherwise the first selected row is taken, so ItemData is
    // asked about a selected row.
    int row = shown && shown->currentIndex().isValid() ? shown->currentIndex().row() : -1;
    if (row < 0 || m_hwndList->GetNextSelected(-1) != row)
        row = m_hwndList->GetNextSelected(-1);
    switch (VDPidlMgr::GetItemType(m_hwndList->ItemData(row))) {
    case VDPIDL_CATALOG: return 2;
    case VDPIDL_CONTENT: return 4;
    default: return 0;
    }
}

void CIVDShellView::ShowToolbarButton(bool show)
{
    if (!m_pShellBrowser)
        return;
    LRESULT result = 0;
    // TB_HIDEBUTTON takes 1 to hide and 0 to show, hence the reversed sense of show.
    m_pShellBrowser->SendControlMsg(FCW_TOOLBAR, TB_HIDEBUTTON, vdactivate::kHiddenToolbarButton, show ? 0 : 1, &result);
}

HRESULT CIVDShellView::_ViewDeactivate()
{
    // The order matters: the host first drops the menu from its frame, then takes its own popups
    // out of it, and after that the menu is destroyed. Destroying it earlier would leave the host
    // with a dead handle.
    if (m_uState != SVUIA_DEACTIVATE && m_hMenu) {
        if (m_pShellBrowser) {
            m_pShellBrowser->SetMenuSB(nullptr, nullptr, nullptr);
            m_pShellBrowser->RemoveMenusSB(m_hMenu);
        }
        DestroyMenu(m_hMenu);
        m_hMenu = nullptr;
    }
    m_uState = SVUIA_DEACTIVATE;
    return S_OK;
}

int CIVDShellView::_ViewActivate(UINT state)
{
    // A change between focus and no focus rebuilds the whole menu: _ViewDeactivate drops the old
    // one, and the Edit entries are added for SVUIA_ACTIVATE_FOCUS alone.
    if (state == m_uState)
        return 0;
    ShowToolbarButton(false);
    _ViewDeactivate();
    if (state != SVUIA_DEACTIVATE && m_pShellBrowser) {
        m_hMenu = CreateMenu();
        if (m_hMenu) {
            const int kind = SelectionKind();
            OLEMENUGROUPWIDTHS widths{};
            m_pShellBrowser->InsertMenusSB(m_hMenu, &widths);
            if (state == SVUIA_ACTIVATE_FOCUS) {
                // The host's Edit popup takes the view's entries; a host that brings none gets one.
                CShellMenu::Item* edit = m_hMenu->FindById(vdactivate::kEditMenuId);
                if (!edit || !edit->submenu) {
                    CShellMenu::Item item;
                    item.id = vdactivate::kEditMenuId;
                    item.text = u"编辑(&E)";
                    item.submenu = std::make_unique<CShellMenu>();
                    // Insert answers the item now held by the menu. The local one has been moved
                    // from, so edit must point at the stored item for the entries below to reach
                    // the menu.
                    edit = &m_hMenu->Insert(m_hMenu->Count(), std::move(item));
                }
                VDMenu entries;
                MergeMenu(entries, 3, kind);
                vdactivate::AppendEntries(edit->submenu.get(), entries);
            }
            m_pShellBrowser->SetMenuSB(m_hMenu, nullptr, HwndOf(m_hWnd.data()));
        }
    }
    m_uState = state;
    return 0;
}

HRESULT CIVDShellView::UIActivate(UINT state)
{
    if (state == m_uState)
        return S_OK;
    _ViewActivate(state);
    if (state != SVUIA_DEACTIVATE && m_pShellBrowser) {
        LRESULT result = 0;
        // A right edge of -1 stretches the single part to the end of the status bar.
        int edge = -1;
        m_pShellBrowser->SendControlMsg(FCW_STATUS, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(&edge), &result);
        const std::u16string text = VDModule::LoadString(vdactivate::kStatusTextId).substr(0, 127);
        m_pShellBrowser->SendControlMsg(FCW_STATUS, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()), &result);
    }
    return S_OK;
}

int CIVDShellView::OnSetFocus()
{
    // The host learns which view is active before that view installs its menu through the same
    // browser.
    if (m_pShellBrowser)
        m_pShellBrowser->OnViewWindowActive(this);
    _ViewActivate(SVUIA_ACTIVATE_FOCUS);
    return 0;
}

int CIVDShellView::OnKillFocus()
{
    _ViewActivate(SVUIA_ACTIVATE_NOFOCUS);
    return 0;
}
