// The context menu (TansyShellMenu.h).
#include "TansyShellMenu.h"

#include "ShellExConst.h"
#include "ShellStateClient.h"
#include "SyncDirList.h"
#include "TansyShellExApp.h"
#include "VerbDocument.h"

#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/DropFiles.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shell/ShellPath.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Also the mark by which QueryContextMenu finds a submenu left from an earlier call, so it must
// stay short enough for the 16-character buffer there, terminator included.
constexpr char16_t kSubmenuTitle[] = u"Brindle";
constexpr char16_t kUploadText[] = u"上传到Brindle";
constexpr char16_t kSyncSetText[] = u"设为同步文件夹";
constexpr char16_t kSyncAnnulText[] = u"取消同步";
constexpr char16_t kSyncManageText[] = u"管理同步文件夹";
constexpr char16_t kSyncNewText[] = u"新建同步文件夹";
constexpr char16_t kShareLinkText[] = u"链接分享";
constexpr char16_t kShareFriendsText[] = u"文件共享";
constexpr char16_t kHistoryText[] = u"查看历史版本";

// One entry of a shape: an item (offset, text, grayed) or a separator carrying its offset.
struct SEntry
{
    // Added to the host's first id to give the menu id; the same offset comes back in
    // InvokeCommand and selects the verb in DocumentFor.
    UINT offset;
    const char16_t* text; // null for a separator
    bool grayed = false;
};

// BuildSubmenu picks the shape from the selection, and EntriesOf turns it into rows.
enum class Shape
{
    None,
    Root,
    SyncedItem,
    UnsyncedItem,
    Container,
    OutsideFolder,
    OutsideFile,
    Several,
    Background,
};

// Rows appear in list order, whatever their offsets. The separators use 3, 5, 7 and 9, which are
// no command offsets, so DocumentFor would answer them with an empty document.
std::vector<SEntry> EntriesOf(Shape shape, bool historyEnabled)
{
    using M = CTansyShellMenu;
    switch (shape) {
    case Shape::Root:
        return {{M::kMultiUpload, kUploadText}, {3, nullptr}, {M::kSyncSet, kSyncSetText, true}, {5, nullptr},
                {M::kSyncAnnul, kSyncAnnulText}, {7, nullptr}, {M::kSyncManage, kSyncManageText}};
    case Shape::SyncedItem:
    case Shape::UnsyncedItem: {
        // An item not known as synced keeps the same rows, but just the manage command stays
        // active; history is grayed as well, whatever historyEnabled says.
        const bool grayed = shape == Shape::UnsyncedItem;
        return {{M::kShareFriends, kShareFriendsText, grayed}, {5, nullptr}, {M::kShareLink, kShareLinkText, grayed},
                {7, nullptr}, {M::kSyncManage, kSyncManageText}, {9, nullptr},
                {M::kHistory, kHistoryText, grayed || !historyEnabled}};
    }
    case Shape::Container:
    case Shape::OutsideFolder:
        // The two shapes differ in one flag: a folder that already contains a sync folder cannot
        // be set as one itself, so that row is grayed. Cancelling is grayed for both, since
        // neither is bound.
        return {{M::kMultiUpload, kUploadText}, {3, nullptr}, {M::kSyncSet, kSyncSetText, shape == Shape::Container},
                {5, nullptr}, {M::kSyncAnnul, kSyncAnnulText, true}, {7, nullptr}, {M::kSyncManage, kSyncManageText}};
    case Shape::OutsideFile:
        return {{M::kUpload, kUploadText}, {5, nullptr}, {M::kShareOutsideFriends, kShareFriendsText}, {7, nullptr},
                {M::kShareOutsideLink, kShareLinkText}};
    case Shape::Several:
        return {{M::kMultiUpload, kUploadText}};
    case Shape::Background:
        return {{M::kSyncSet, kSyncSetText, true}, {5, nullptr}, {M::kSyncAnnul, kSyncAnnulText, true}, {7, nullptr},
                {M::kSyncManage, kSyncManageText}, {9, nullptr}, {M::kSyncNew, kSyncNewText}};
    case Shape::None:
        break;
    }
    return {};
}

// A folder, or a path whose attributes cannot be read (counted as one).
bool IsFolder(const std::string& path)
{
    struct stat st;
    // When stat fails, the || stops before st is read, so its unset fields are never used.
    return stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

// A field of /proc/self/mountinfo with its octal escapes ("\040" for a blank) undone.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape just when three octal digits follow, so "\04" at the end
        // of a field stays as it is. For "\040" the digits give 32, a blank.
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + static_cast<long>(i) + 1, field.begin() + static_cast<long>(i) + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            // Skips the three digits; the loop's own step then moves past the backslash.
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// The drive roots of this platform: "/" and every mount point.
std::vector<std::string> DriveRoots()
{
    // "/" is put in first, so it is refused even when mountinfo cannot be opened. It may appear
    // twice, which does no harm in a list that is just searched.
    std::vector<std::string> roots{"/"};
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // "<id> <parent> <major:minor> <root> <mount point> ...": the fifth field.
        std::istringstream fields(line);
        std::string field;
        // The extraction is part of the condition, so a line with fewer than five fields adds
        // nothing.
        for (int i = 0; i < 5 && fields >> field; ++i) {
            if (i == 4)
                roots.push_back(Unescape(field));
        }
    }
    return roots;
}

std::string MenuUtf8(const char16_t* text)
{
    return plat::TextCodec::Utf16ToUtf8(text);
}

} // namespace

int CTansyShellMenu::GetSyncDirRelation(const std::string& path)
{
    return shellex::SyncDirRelation(shellex::SplitSyncDirPath(shellex::ReadSyncDirPath(), 1), path);
}

HRESULT CTansyShellMenu::Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY)
{
    // The object may be initialized again, so the folder, items and suppressed flag are all reset.
    // The folder is read before the early return below, because a click on empty space can come
    // without a data object and still needs it.
    m_folder.clear();
    if (folder) {
        std::vector<char16_t> path(kShellPathChars);
        if (SHGetPathFromIDListW(folder, path.data()) && path[0])
            m_folder.push_back(MenuUtf8(path.data()));
    }
    m_items.clear();
    m_suppressed = false;
    // Leaves the item list empty and still succeeds; BuildSubmenu then goes by m_folder, or offers
    // nothing if that is empty too.
    if (!IsExplorerHost() || !data)
        return S_OK;

    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // From a successful GetData on, the medium belongs to this method, so each later return path
    // must release it first.
    const HRESULT hr = data->GetData(&format, &medium);
    if (FAILED(hr))
        return hr;
    if (medium.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&medium);
        return S_OK;
    }
    // Index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a name.
    const UINT count = DragQueryFileW(medium.hGlobal, 0xFFFFFFFF, nullptr, 0);
    if (count == 0) {
        ReleaseStgMedium(&medium);
        return S_FALSE;
    }
    // Read once before the loop, so all selected paths are checked against the same list without
    // parsing mountinfo for each.
    const std::vector<std::string> roots = DriveRoots();
    std::vector<char16_t> buffer(kShellPathChars);
    for (UINT i = 0; i < count; ++i) {
        buffer[0] = 0;
        if (DragQueryFileW(medium.hGlobal, i, buffer.data(), kShellPathChars) == 0)
            continue;
        // The comparison with the roots is on the whole text: with a mount point /mnt/usb, that
        // path is refused but /mnt/usb/a is not. Items collected before a root was met stay in
        // m_items, so the suppressed flag must be tested as well as the list.
        const std::string path = MenuUtf8(buffer.data());
        // A drive root anywhere in the selection refuses the whole menu.
        if (std::find(roots.begin(), roots.end(), path) != roots.end())
            m_suppressed = true;
        else if (!m_suppressed)
            m_items.push_back(path);
    }
    ReleaseStgMedium(&medium);
    return m_items.empty() ? S_FALSE : S_OK;
}

bool CTansyShellMenu::BuildSubmenu(HMENU submenu, UINT first) const
{
    Shape shape = Shape::None;
    bool historyEnabled = false;
    if (m_items.empty()) {
        if (m_folder.empty())
            return false;
        // Inside or on a sync folder, the empty space gets the grayed item rows, leaving just the
        // manage command active. Relations 0 and -2 get the background rows, which include
        // creating a new sync folder.
        const int relation = GetSyncDirRelation(m_folder.front());
        shape = relation == 1 || relation == -1 ? Shape::UnsyncedItem : Shape::Background;
    } else if (m_items.size() == 1) {
        const std::string& item = m_items.front();
        switch (GetSyncDirRelation(item)) {
        case 1: shape = Shape::Root; break;
        case -2: shape = Shape::Container; break;
        case 0: shape = IsFolder(item) ? Shape::OutsideFolder : Shape::OutsideFile; break;
        default: {
            // This default case is relation -1, an item inside a sync folder. Without a client the
            // state is unknown and the item counts as unsynced.
            const CShellStateClient* client = CTansyShellExApp::Client();
            const bool synced = client && client->IsSynced(item);
            shape = synced ? Shape::SyncedItem : Shape::UnsyncedItem;
            // History is for synced files. IsFolder also answers true for a path it cannot read,
            // so such an item has history grayed.
            historyEnabled = synced && !IsFolder(item);
            break;
        }
        }
    } else {
        // The first item alone decides here. A mixed selection can therefore show the upload row,
        // and DocumentFor looks at the items again when the command is chosen.
        shape = GetSyncDirRelation(m_items.front()) == -1 ? Shape::UnsyncedItem : Shape::Several;
    }
    // Counts rows, separators included, while ids come from the offsets. For OutsideFile, rows 0
    // to 4 get first+1, first+5, first+15, first+7 and first+14.
    UINT position = 0;
    for (const SEntry& entry : EntriesOf(shape, historyEnabled)) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        // A separator leaves out the string and state bits, so its null text and its state are not
        // used.
        info.fMask = MIIM_FTYPE | MIIM_ID | (entry.text ? MIIM_STRING | MIIM_STATE : 0);
        info.fType = entry.text ? MFT_STRING : MFT_SEPARATOR;
        info.fState = entry.grayed ? MFS_GRAYED : MFS_ENABLED;
        info.wID = first + entry.offset;
        info.dwTypeData = const_cast<LPWSTR>(entry.text);
        // A failure may leave some rows in place; the caller then destroys the whole submenu.
        if (!InsertMenuItemW(submenu, position++, 1, &info))
            return false;
    }
    return position > 0;
}

HRESULT CTansyShellMenu::QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT flags)
{
    // The result is used after the loop below, not before it, so an old submenu is taken out even
    // when the window has gone and no new one is offered.
    const bool window = plat::EndpointClient::Exists(shellex::kCommandWindowClass);

    // A submenu left by an earlier call goes: the item that moves into a freed place is not looked at.
    const int count = GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        // A longer title is cut to 15 characters, which cannot equal the shorter kSubmenuTitle, so
        // other programs' items are left alone.
        char16_t text[16] = {};
        if (GetMenuStringW(menu, static_cast<UINT>(position), text, 16, MF_BYPOSITION) > 0 &&
            std::u16string_view(text) == kSubmenuTitle)
            DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
    }
    // The flags are bits: a default-only or invoke-only request gets nothing, whatever else it asks.
    if (!window || (flags & (CMF_DEFAULTONLY | CMF_OPTIMIZEFORINVOKE)) || m_suppressed)
        return MakeHResult(0);

    HMENU submenu = CreatePopupMenu();
    if (!submenu)
        return MakeHResult(0);
    // Until InsertMenuW attaches it, the submenu belongs to this method and must be destroyed on
    // failure.
    if (!BuildSubmenu(submenu, first)) {
        DestroyMenu(submenu);
        return MakeHResult(0);
    }
    if (!InsertMenuW(menu, index, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) {
        DestroyMenu(submenu);
        return MakeHResult(0);
    }
    if (!InsertMenuW(menu, index + 1, MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<uintptr_t>(submenu),
                     kSubmenuTitle)) {
        DestroyMenu(submenu);
        DeleteMenu(menu, index, MF_BYPOSITION);
        return MakeHResult(0);
    }
    // The submenu now belongs to the menu, so DeleteMenu destroys it along with its row. The
    // higher position goes first; deleting index first would move the submenu down and make index
    // + 1 the wrong row.
    if (!InsertMenuW(menu, index + 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr)) {
        DeleteMenu(menu, index + 1, MF_BYPOSITION);
        DeleteMenu(menu, index, MF_BYPOSITION);
        return MakeHResult(0);
    }
    // A count of 19 covers offsets 0 to 18, which includes the highest one in use, kHistory at 17.
    // An added command with a higher offset needs a larger count.
    return MakeHResult(kIdCount);
}

std::string CTansyShellMenu::DocumentFor(UINT offset) const
{
    const char* verb = nullptr;
    // Most commands send the selection; the cases below point this elsewhere when they need no
    // paths or the clicked folder. The empty list must live until VerbDocument has read it.
    const std::vector<std::string>* paths = &m_items;
    const std::vector<std::string> none;
    switch (offset) {
    case kUpload: verb = "OneClickUpload"; break;
    case kMultiUpload: {
        // One item on, inside or around a sync folder turns the whole upload into the
        // CantUploadSync verb with no paths; the other items are not sent separately.
        const bool touchesSync = std::any_of(m_items.begin(), m_items.end(),
                                             [](const std::string& item) { return GetSyncDirRelation(item) != 0; });
        verb = touchesSync ? "CantUploadSync" : "OneClickMultiUpload";
        if (touchesSync)
            paths = &none;
        break;
    }
    case kSyncSet: verb = "SyncSet"; break;
    case kSyncAnnul: verb = "SyncAnnul"; break;
    case kSyncManage:
        verb = "SyncManage";
        paths = &none;
        break;
    case kSyncNew:
        verb = "SyncNew";
        paths = &m_folder;
        break;
    case kShareLink: verb = "SyncShareLink"; break;
    case kShareFriends: verb = "SyncShareFriends"; break;
    case kShareOutsideLink: verb = "SyncShareOutsideLink"; break;
    case kShareOutsideFriends: verb = "SyncShareOutsideFriends"; break;
    case kHistory: verb = "SyncHistory"; break;
    default: return {};
    }
    return shellex::VerbDocument(verb, *paths);
}

HRESULT CTansyShellMenu::InvokeCommand(CMINVOKECOMMANDINFO* info)
{
    // A verb given as a text names no command of this menu.
    const std::string document = info && IsVerbOffset(info->lpVerb) ? DocumentFor(VerbOffset(info->lpVerb)) : std::string();
    // One test covers a null info, a text verb and an offset that names no command, since all
    // three give an empty document.
    if (document.empty())
        return S_FALSE;
    plat::CopyData msg;
    msg.dwData = shellex::kCopyDataCommand;
    msg.bytes = shellex::Utf16LeBytes(document);
    // Delivered only when the GUI program's window took it; nothing is started in its place.
    int reply = 0;
    // A result of 0 means delivered; the value put in reply does not affect the answer.
    return plat::EndpointClient::SendToFirst(shellex::kCommandWindowClass, msg, &reply, shellex::kCommandTimeoutMs) == 0
               ? S_OK
               : S_FALSE;
}

HRESULT CTansyShellMenu::GetCommandString(uintptr_t, UINT, UINT*, char*, UINT)
{
    return S_OK;
}
