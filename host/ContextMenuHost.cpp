/*
 * Assembles one context menu in a platform menu and turns it into a QMenu. The host appends its
 * own commands to m_menu, AddRegistered and Add collect COM handlers, Merge lets each handler
 * insert its items and notes the id range it took, and BuildMenu copies the result. Merge has to
 * run before BuildMenu, Invoke and Verb, because Owner finds a handler only by the ranges Merge
 * stored. Handlers and m_menu live as long as this object, so it must still exist when a command
 * is chosen.
 */
#include "ContextMenuHost.h"

#include "ShellExtensions.h"

#include "platform/com/ComApi.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ShellMenu.h"

#include <QAction>
#include <QMenu>

namespace {

// Calls itself for submenus, so nested menus are copied too. A submenu gets no id, since only
// plain commands are looked up later through QAction::data.
void Fill(QMenu* into, const CShellMenu& menu)
{
    for (size_t i = 0; i < menu.Count(); ++i) {
        const CShellMenu::Item* item = menu.At(i);
        if (item->separator) {
            into->addSeparator();
            continue;
        }
        const QString text = QString::fromStdU16String(item->text);
        if (item->submenu) {
            QMenu* sub = into->addMenu(text);
            Fill(sub, *item->submenu);
            sub->setEnabled(!item->grayed);
            continue;
        }
        QAction* action = into->addAction(text);
        action->setData(item->id);
        action->setEnabled(!item->grayed);
        if (item->checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item->isDefault) {
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
        }
    }
}

} // namespace

CContextMenuHost::CContextMenuHost() : m_menu(CreatePopupMenu()) {}

CContextMenuHost::~CContextMenuHost()
{
    // The handlers go before the menu they added items to; left to member destruction they would
    // be released after DestroyMenu.
    m_handlers.clear();
    DestroyMenu(m_menu);
}

void CContextMenuHost::AddRegistered(const std::vector<std::string>& classKeys, PCIDLIST_ABSOLUTE folder, IDataObject* data)
{
    for (const CLSID& clsid : CShellExtensions::Handlers(classKeys, CShellExtensions::kContextMenu)) {
        CComPtr<IContextMenu> menu;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu, menu.PutVoid())) || !menu)
            continue;
        CComPtr<IShellExtInit> init;
        if (SUCCEEDED(menu->QueryInterface(IID_IShellExtInit, init.PutVoid())) && init &&
            FAILED(init->Initialize(folder, data, nullptr)))
            continue;
        Add(menu.Get());
    }
}

void CContextMenuHost::Add(IContextMenu* menu)
{
    if (menu)
        m_handlers.push_back({CComPtr<IContextMenu>(menu), 0, 0});
}

void CContextMenuHost::Merge(UINT flags, size_t tail)
{
    UINT next = kFirstHandlerId;
    for (SHandler& handler : m_handlers) {
        const int count = GetMenuItemCount(m_menu);
        // With 9 items and a tail of 7 the handler inserts at position 2. The count is read anew
        // for each handler, so later ones follow the items of earlier ones; a tail longer than the
        // menu gives 0.
        const UINT position = static_cast<UINT>(count > static_cast<int>(tail) ? count - static_cast<int>(tail) : 0);
        handler.first = next;
        const HRESULT hr = handler.menu->QueryContextMenu(m_menu, position, next, kLastHandlerId, flags);
        // The success code's low word is the number of ids the handler took.
        handler.count = SUCCEEDED(hr) ? static_cast<UINT>(hr & 0xFFFF) : 0;
        next += handler.count;
        if (next > kLastHandlerId)
            break;
    }
    // Separators that meet (the host's around handlers that added nothing) or end the menu go.
    bool previousSeparator = true;
    // Starting with previousSeparator true also drops a separator at the top. The index stays put
    // after a removal because the next item moves into its place.
    for (size_t i = 0; i < m_menu->Count();) {
        const bool separator = m_menu->At(i)->separator;
        if (separator && previousSeparator) {
            m_menu->Remove(i);
            continue;
        }
        previousSeparator = separator;
        ++i;
    }
    if (m_menu->Count() > 0 && m_menu->At(m_menu->Count() - 1)->separator)
        m_menu->Remove(m_menu->Count() - 1);
}

QMenu* CContextMenuHost::BuildMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("contextMenu"));
    Fill(menu, *m_menu);
    return menu;
}

const CContextMenuHost::SHandler* CContextMenuHost::Owner(UINT id) const
{
    for (const SHandler& handler : m_handlers)
        if (handler.count > 0 && id >= handler.first && id < handler.first + handler.count)
            return &handler;
    return nullptr;
}

bool CContextMenuHost::Invoke(UINT id, HWND owner, const std::string& directory)
{
    const SHandler* handler = Owner(id);
    if (!handler)
        return false;
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    // Handlers know their commands by offset: if one was given 0x100 as its first id and took 3
    // ids, id 0x102 is its offset 2.
    info.lpVerb = MakeVerbOffset(id - handler->first);
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = 1;
    handler->menu->InvokeCommand(&info);
    // True says that the id has an owner; the outcome of InvokeCommand is not passed on.
    return true;
}

std::string CContextMenuHost::Verb(UINT id)
{
    const SHandler* handler = Owner(id);
    char verb[64] = {};
    if (!handler || FAILED(handler->menu->GetCommandString(id - handler->first, GCS_VERBA, nullptr, verb, sizeof verb)))
        return {};
    verb[sizeof verb - 1] = 0;
    return verb;
}
