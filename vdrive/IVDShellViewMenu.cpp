// The cloud view's menus: the popup of a menu family and selection kind, and the Edit entries merged
// into the host's menu bar, built as data and shown as a QMenu.
#include "IVDShellView.h"

#include "Util.h"
#include "VDListView.h"
#include "VDModule.h"
#include "VDViewMenu.h"

#include "Logger/FuncTrace.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace vdmenu {

// Menu entries are looked up by command id in one text table, collected in a plain list with
// nested submenus, and turned into widgets only at the end. AddMenu picks the list by family and
// kind: family 0 starts from one full menu and disables what the kind rules out, while families 4
// and 5 list just the entries they need. MergeMenu appends to a list that its caller owns. Id 0
// stands for a separator throughout, and the other ids travel into the QMenu as action data.
struct Text
{
    UINT id;
    int string;
};
// Two commands may share a string, as both refresh ids do with 161. IDM_SHARE_DELETE has no row,
// because AddMenu picks its text from the selection.
constexpr Text kTexts[] = {
    {IDM_EDIT_UNDO, 177},        {IDM_EDIT_SELECTALL, 178},  {IDM_VIEW_OPEN, 160},        {IDM_VIEW_REFRESH, 161},
    {IDM_VIEW_NEWFOLDER, 162},   {IDM_VIEW_COPY, 165},       {IDM_VIEW_PASTE, 167},       {IDM_VIEW_DELETE, 168},
    {IDM_VIEW_RENAME, 169},      {IDM_VIEW_PROPERTIES, 170}, {IDM_VIEW_CUT, 166},         {IDM_VIEW_MODE, 155},
    {IDM_VIEW_THUMBNAILS, 156},  {IDM_VIEW_LIST, 157},       {IDM_VIEW_SHARELINK, 163},   {IDM_VIEW_CANCELSYNC, 179},
    {IDM_VIEW_SHARE, 242},       {IDM_VIEW_CANCELSHARE, 243}, {IDM_SHARE_REFRESH, 161},   {IDM_SHARE_SAVETODISK, 245},
    {IDM_SHARE_DOWNLOAD, 181},   {IDM_VIEW_ARRANGE, 271},    {IDM_ARRANGE_NAME, 272},     {IDM_ARRANGE_SIZE, 273},
    {IDM_ARRANGE_TIME, 274},     {IDM_VIEW_DOWNLOAD, 181},   {IDM_VIEW_HISTORY, 276},
};

// An id without a row in kTexts still yields an entry, but with empty text, so a new command needs
// its row there too.
VDMenuEntry Entry(UINT id, bool enabled = true)
{
    VDMenuEntry entry;
    entry.id = id;
    entry.enabled = enabled;
    for (const Text& text : kTexts)
        if (text.id == id)
            entry.text = QString::fromStdU16String(VDModule::LoadString(text.string));
    return entry;
}

// Relies on a default VDMenuEntry having id 0, which VDMakeQMenu draws as a separator.
VDMenuEntry Separator()
{
    return VDMenuEntry{};
}

// The clipboard offers files (a drop list).
bool CanPaste()
{
    // Asked while the menu is being built, so the Paste entry keeps that answer even if the
    // clipboard changes afterwards.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasUrls();
}

// The flag reaches the parent entry only; the two modes inside stay enabled and are out of reach
// when the parent is grey.
VDMenuEntry ViewSubMenu(bool enabled = true)
{
    VDMenuEntry entry = Entry(IDM_VIEW_MODE, enabled);
    entry.sub = {Entry(IDM_VIEW_THUMBNAILS), Entry(IDM_VIEW_LIST)};
    return entry;
}

VDMenuEntry ArrangeSubMenu()
{
    VDMenuEntry entry = Entry(IDM_VIEW_ARRANGE);
    entry.sub = {Entry(IDM_ARRANGE_NAME), Entry(IDM_ARRANGE_SIZE), Entry(IDM_ARRANGE_TIME)};
    return entry;
}

// Looks at top-level entries only, so a submenu is greyed through its parent's id. Ids that the
// menu lacks are passed over, and nothing is ever enabled again, so several calls add up.
void Grey(VDMenu& menu, std::initializer_list<UINT> ids)
{
    for (VDMenuEntry& entry : menu)
        if (std::find(ids.begin(), ids.end(), entry.id) != ids.end())
            entry.enabled = false;
}

// A share with contacts, in any sync state, may be cancelled.
bool SharedWithContacts(int flags)
{
    // The whole value is compared, not single bits: 3 matches, but 3 with a further bit set falls
    // to the default. Callers must clear bits that don't matter first.
    switch (flags) {
    case 1: case 3: case 7: case 9: case 10: case 12: return true;
    default: return false;
    }
}

} // namespace vdmenu


// Searches depth first and returns the first match, or null. The pointer leads into the given menu
// and goes stale once that list is changed or destroyed. Id 0 would find a separator.
const VDMenuEntry* VDFindMenuEntry(const VDMenu& menu, UINT id)
{
    for (const VDMenuEntry& entry : menu) {
        if (entry.id == id)
            return &entry;
        if (const VDMenuEntry* inside = VDFindMenuEntry(entry.sub, id))
            return inside;
    }
    return nullptr;
}

// Calls itself for each nested list. A submenu gets the popup as its parent and is deleted with
// it; with a null parent the caller must delete the returned popup.
QMenu* VDMakeQMenu(const VDMenu& menu, QWidget* parent)
{
    auto* popup = new QMenu(parent);
    for (const VDMenuEntry& entry : menu) {
        if (entry.id == 0) {
            popup->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!entry.sub.empty()) {
            QMenu* sub = VDMakeQMenu(entry.sub, popup);
            sub->setTitle(entry.text);
            action = popup->addMenu(sub);
        } else {
            action = popup->addAction(entry.text);
        }
        // The command id is carried here, so whoever runs the popup can read it back from the
        // chosen action.
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
    }
    return popup;
}

// Returns no value only when family 5 needs a selected item and there is none. An unknown family
// or an unlisted kind of families 4 and 5 gives an empty menu instead, so callers must tell the
// two apart.
std::optional<VDMenu> CIVDShellView::AddMenu(int family, int kind)
{
    XLOG_FUNC_TRACE("CIVDShellView::AddMenu");
    PidlListNode* selection = _GetSelectItem(true);
    // Borrowed from the selection list and null when nothing is selected; it must not be used
    // after DeleteList below.
    LPCITEMIDLIST first = selection->pidl;
    VDMenu menu;
    std::optional<VDMenu> result;
    if (family == 0) {
        menu = {vdmenu::ViewSubMenu(), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_OPEN), vdmenu::ArrangeSubMenu(), vdmenu::Entry(IDM_VIEW_REFRESH)};
        // Without a folder these two entries are left out altogether, and the Grey calls that name
        // them then have no effect.
        if (m_pidlFolder) {
            menu.push_back(vdmenu::Entry(IDM_VIEW_DOWNLOAD));
            menu.push_back(vdmenu::Entry(IDM_VIEW_NEWFOLDER));
        }
        menu.insert(menu.end(), {vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_SHARE), vdmenu::Entry(IDM_VIEW_SHARELINK),
                                 vdmenu::Entry(IDM_VIEW_CANCELSHARE), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_COPY), vdmenu::Entry(IDM_VIEW_CUT),
                                 vdmenu::Entry(IDM_VIEW_PASTE, vdmenu::CanPaste()), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_DELETE),
                                 vdmenu::Entry(IDM_VIEW_RENAME), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_PROPERTIES),
                                 vdmenu::Entry(IDM_VIEW_HISTORY)});
        const int flags = first ? VDPidlMgr::GetFlag(VDPidlMgr::GetLastItem(first)) : 0;
        // Each kind names what it disables, and a kind without a case keeps everything. Kind 3,
        // for example, leaves only Open and Paste, and kind 8 leaves Download, Copy, Cut and
        // Delete. A new entry in the full menu is therefore enabled for every kind until it is
        // added to these lists.
        switch (kind) {
        case 1:
            vdmenu::Grey(menu, {IDM_VIEW_DOWNLOAD, IDM_VIEW_SHARE, IDM_VIEW_SHARELINK, IDM_VIEW_CANCELSHARE, IDM_VIEW_OPEN,
                        IDM_VIEW_COPY, IDM_VIEW_CUT, IDM_VIEW_DELETE, IDM_VIEW_RENAME, IDM_VIEW_PROPERTIES,
                        IDM_VIEW_HISTORY});
            break;
        case 2:
            vdmenu::Grey(menu, {IDM_VIEW_MODE, IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER, IDM_VIEW_PROPERTIES,
                        IDM_VIEW_HISTORY});
            // The sync-folder bit is cleared first because SharedWithContacts compares whole
            // values, and a shared folder carrying that bit could otherwise miss its case.
            if (first && !vdmenu::SharedWithContacts(flags & ~VDFLAG_SYNC_FOLDER))
                vdmenu::Grey(menu, {IDM_VIEW_CANCELSHARE});
            break;
        case 3:
            vdmenu::Grey(menu, {IDM_VIEW_DOWNLOAD, IDM_VIEW_SHARE, IDM_VIEW_SHARELINK, IDM_VIEW_CANCELSHARE, IDM_VIEW_MODE,
                        IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER, IDM_VIEW_COPY, IDM_VIEW_CUT,
                        IDM_VIEW_DELETE, IDM_VIEW_RENAME, IDM_VIEW_PROPERTIES, IDM_VIEW_HISTORY});
            break;
        case 4:
            vdmenu::Grey(menu, {IDM_VIEW_MODE, IDM_VIEW_OPEN, IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER,
                        IDM_VIEW_PASTE});
            if (first && !vdmenu::SharedWithContacts(flags))
                vdmenu::Grey(menu, {IDM_VIEW_CANCELSHARE});
            break;
        case 5:
        case 6:
            // Everything but Paste is greyed, and Paste keeps the state that CanPaste gave it.
            vdmenu::Grey(menu, {IDM_VIEW_DOWNLOAD, IDM_VIEW_SHARE, IDM_VIEW_SHARELINK, IDM_VIEW_CANCELSHARE, IDM_VIEW_MODE,
                        IDM_VIEW_OPEN, IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER, IDM_VIEW_COPY,
                        IDM_VIEW_CUT, IDM_VIEW_DELETE, IDM_VIEW_RENAME, IDM_VIEW_PROPERTIES, IDM_VIEW_HISTORY});
            break;
        case 8:
            vdmenu::Grey(menu, {IDM_VIEW_SHARE, IDM_VIEW_SHARELINK, IDM_VIEW_CANCELSHARE, IDM_VIEW_MODE, IDM_VIEW_OPEN,
                        IDM_VIEW_ARRANGE, IDM_VIEW_REFRESH, IDM_VIEW_NEWFOLDER, IDM_VIEW_PASTE, IDM_VIEW_RENAME,
                        IDM_VIEW_PROPERTIES, IDM_VIEW_HISTORY});
            break;
        default:
            break;
        }
        // Comes after the switch so that it holds for every kind: inside a received share, Copy
        // and Cut are grey even where the kind allowed them.
        if (Util::IsInRevShareDir(m_pidlFolder))
            vdmenu::Grey(menu, {IDM_VIEW_COPY, IDM_VIEW_CUT});
        result = menu;
    } else if (family == 4) {
        if (kind == 3)
            menu = {vdmenu::ViewSubMenu()};
        else if (kind == 2)
            menu = {vdmenu::Entry(IDM_VIEW_OPEN)};
        else if (kind == 4)
            menu = {vdmenu::Entry(IDM_VIEW_OPEN), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_CANCELSYNC)};
        result = menu;
    } else if (family == 5) {
        // The delete entry reads "delete share" on a share itself, "delete" deeper inside one.
        VDMenuEntry remove;
        // Built by hand rather than through Entry, since its text depends on the item. Without a
        // selection the text stays empty, but the kinds that use this entry are turned away below
        // in that case.
        remove.id = IDM_SHARE_DELETE;
        if (first)
            remove.text = QString::fromStdU16String(VDModule::LoadString(Util::ParIsRevShareDir(first) ? 255 : 244));
        // These are the kinds whose menus act on a selected item, the delete entry among them. A
        // kind added with that entry belongs here as well.
        const bool needsItem = kind == 2 || kind == 4 || kind == 7;
        if (needsItem && !first) {
            result.reset();
        } else {
            switch (kind) {
            case 2:
                menu = {vdmenu::Entry(IDM_VIEW_OPEN), vdmenu::Entry(IDM_SHARE_DOWNLOAD), vdmenu::Entry(IDM_SHARE_SAVETODISK),
                        vdmenu::Entry(IDM_VIEW_PASTE, vdmenu::CanPaste()), remove};
                break;
            case 3:
                // With nothing selected, the view modes and Paste are shown but greyed; with a
                // selection, Download takes their place. Refresh follows in both cases.
                if (!first)
                    menu = {vdmenu::ViewSubMenu(false), vdmenu::Entry(IDM_VIEW_PASTE, false)};
                else
                    menu = {vdmenu::Entry(IDM_SHARE_DOWNLOAD)};
                menu.push_back(vdmenu::Entry(IDM_SHARE_REFRESH));
                break;
            case 4:
                menu = {vdmenu::Entry(IDM_SHARE_DOWNLOAD), vdmenu::Entry(IDM_SHARE_SAVETODISK), remove, vdmenu::Entry(IDM_SHARE_REFRESH),
                        vdmenu::Entry(IDM_VIEW_PROPERTIES), vdmenu::Entry(IDM_VIEW_HISTORY, false)};
                break;
            case 7:
                menu = {vdmenu::Entry(IDM_VIEW_OPEN), vdmenu::Entry(IDM_SHARE_DOWNLOAD), vdmenu::Entry(IDM_SHARE_SAVETODISK),
                        vdmenu::Entry(IDM_VIEW_PASTE, vdmenu::CanPaste()), remove, vdmenu::Entry(IDM_SHARE_REFRESH)};
                break;
            case 9:
                menu = {vdmenu::ViewSubMenu(), vdmenu::Entry(IDM_VIEW_PASTE, vdmenu::CanPaste()), vdmenu::Entry(IDM_SHARE_REFRESH),
                        vdmenu::Entry(IDM_VIEW_NEWFOLDER)};
                break;
            default:
                break;
            }
            result = menu;
        }
    } else {
        result = menu;
    }
    // Every branch ends up here instead of returning early, because the selection list is owned by
    // this method and would leak otherwise.
    VDPidlMgr::DeleteList(selection);
    return result;
}

// Appends to what the caller already has in the menu, and leaves it untouched for any mode but 3.
void CIVDShellView::MergeMenu(VDMenu& menu, int mode, int kind)
{
    if (mode != 3)
        return;
    menu.insert(menu.end(), {vdmenu::Entry(IDM_EDIT_UNDO), vdmenu::Separator(), vdmenu::Entry(IDM_VIEW_COPY), vdmenu::Entry(IDM_VIEW_PASTE, vdmenu::CanPaste()),
                             vdmenu::Separator(), vdmenu::Entry(IDM_EDIT_SELECTALL)});
    // Odd kinds grey Copy: kind 1 or 3 does, kind 2 or 4 does not. The loop runs over the whole
    // menu, so a Copy entry that was there before is greyed too.
    if (kind % 2 != 0)
        for (VDMenuEntry& entry : menu)
            if (entry.id == IDM_VIEW_COPY)
                entry.enabled = false;
}
