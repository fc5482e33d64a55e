// The handles, structs and flag values the shell interfaces pass, with the numbers the system's callers
// compare with. Windows are the host's: HWND is an opaque handle the host maps to its widgets; menus
// are CShellMenu (ShellMenu.h), built by the handlers and shown by the host.
#pragma once

#include "platform/com/ComTypes.h"

#include <cstdint>

struct tagWnd;
using HWND = tagWnd*;
struct tagIcon;
using HICON = tagIcon*;
struct tagBitmap;
using HBITMAP = tagBitmap*;
class CShellMenu;
using HMENU = CShellMenu*;

using LONG = int32_t;
using USHORT = uint16_t;
using LPARAM = intptr_t;
using WPARAM = uintptr_t;
using LRESULT = intptr_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;

struct POINT
{
    LONG x;
    LONG y;
};

struct POINTL
{
    LONG x;
    LONG y;
};

struct SIZE
{
    LONG cx;
    LONG cy;
};

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

constexpr int MAX_PATH = 260;

// Item attributes (IShellFolder::GetAttributesOf).
using SFGAOF = ULONG;
constexpr SFGAOF SFGAO_CANCOPY = 0x1;
constexpr SFGAOF SFGAO_CANMOVE = 0x2;
constexpr SFGAOF SFGAO_CANLINK = 0x4;
constexpr SFGAOF SFGAO_STORAGE = 0x8;
constexpr SFGAOF SFGAO_CANRENAME = 0x10;
constexpr SFGAOF SFGAO_CANDELETE = 0x20;
constexpr SFGAOF SFGAO_HASPROPSHEET = 0x40;
constexpr SFGAOF SFGAO_DROPTARGET = 0x100;
constexpr SFGAOF SFGAO_LINK = 0x10000;
constexpr SFGAOF SFGAO_SHARE = 0x20000;
constexpr SFGAOF SFGAO_READONLY = 0x40000;
constexpr SFGAOF SFGAO_HIDDEN = 0x80000;
constexpr SFGAOF SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr SFGAOF SFGAO_FOLDER = 0x20000000;
constexpr SFGAOF SFGAO_FILESYSTEM = 0x40000000;
constexpr SFGAOF SFGAO_HASSUBFOLDER = 0x80000000;
constexpr SFGAOF SFGAO_CONTENTSMASK = 0x80000000;
constexpr SFGAOF SFGAO_VALIDATE = 0x1000000;
constexpr SFGAOF SFGAO_REMOVABLE = 0x2000000;
constexpr SFGAOF SFGAO_COMPRESSED = 0x4000000;
constexpr SFGAOF SFGAO_BROWSABLE = 0x8000000;
constexpr SFGAOF SFGAO_NONENUMERATED = 0x100000;
constexpr SFGAOF SFGAO_NEWCONTENT = 0x200000;
constexpr SFGAOF SFGAO_STREAM = 0x400000;
constexpr SFGAOF SFGAO_STORAGEANCESTOR = 0x800000;

// Display-name kinds (IShellFolder::GetDisplayNameOf).
using SHGDNF = DWORD;
constexpr SHGDNF SHGDN_NORMAL = 0x0;
constexpr SHGDNF SHGDN_INFOLDER = 0x1;
constexpr SHGDNF SHGDN_FOREDITING = 0x1000;
constexpr SHGDNF SHGDN_FORADDRESSBAR = 0x4000;
constexpr SHGDNF SHGDN_FORPARSING = 0x8000;

// Enumeration flags (IShellFolder::EnumObjects).
using SHCONTF = DWORD;
constexpr SHCONTF SHCONTF_FOLDERS = 0x20;
constexpr SHCONTF SHCONTF_NONFOLDERS = 0x40;
constexpr SHCONTF SHCONTF_INCLUDEHIDDEN = 0x80;
constexpr SHCONTF SHCONTF_SHAREABLE = 0x400;
constexpr SHCONTF SHCONTF_STORAGE = 0x800;

// CompareIDs: the column in the low 16 bits of lParam, the result in the low 16 bits of the HRESULT.
constexpr LPARAM SHCIDS_ALLFIELDS = 0x80000000;
constexpr LPARAM SHCIDS_CANONICALONLY = 0x10000000;
constexpr LPARAM SHCIDS_COLUMNMASK = 0x0000FFFF;
// A comparison result (-1, 0, 1) as CompareIDs returns it: success with the short in the low 16 bits.
constexpr HRESULT ResultFromShort(int16_t value)
{
    return static_cast<HRESULT>(static_cast<uint16_t>(value));
}
constexpr int16_t ShortFromResult(HRESULT hr)
{
    return static_cast<int16_t>(static_cast<uint16_t>(hr & 0xFFFF));
}

// A display name handed back by a folder. STRRET_WSTR texts come from the task allocator; the caller
// frees them (StrRetToBuf and StrRetToStr do).
constexpr UINT STRRET_WSTR = 0x0;
constexpr UINT STRRET_OFFSET = 0x1;
constexpr UINT STRRET_CSTR = 0x2;
struct STRRET
{
    UINT uType;
    union {
        LPWSTR pOleStr;
        UINT uOffset; // into the item the name was asked for
        char cStr[MAX_PATH]; // UTF-8 here
    };
};

// View modes and settings (IShellView).
constexpr UINT FVM_ICON = 1;
constexpr UINT FVM_SMALLICON = 2;
constexpr UINT FVM_LIST = 3;
constexpr UINT FVM_DETAILS = 4;
constexpr UINT FVM_THUMBNAIL = 5;
constexpr UINT FVM_TILE = 6;
struct FOLDERSETTINGS
{
    UINT ViewMode;
    UINT fFlags;
};

constexpr UINT SVUIA_DEACTIVATE = 0;
constexpr UINT SVUIA_ACTIVATE_NOFOCUS = 1;
constexpr UINT SVUIA_ACTIVATE_FOCUS = 2;
constexpr UINT SVUIA_INPLACEACTIVATE = 3;

constexpr UINT SVGIO_BACKGROUND = 0x0;
constexpr UINT SVGIO_SELECTION = 0x1;
constexpr UINT SVGIO_ALLVIEW = 0x2;

constexpr UINT SVSI_DESELECT = 0x0;
constexpr UINT SVSI_SELECT = 0x1;
constexpr UINT SVSI_EDIT = 0x3;
constexpr UINT SVSI_DESELECTOTHERS = 0x4;
constexpr UINT SVSI_ENSUREVISIBLE = 0x8;
constexpr UINT SVSI_FOCUSED = 0x10;

// IShellBrowser::BrowseObject.
constexpr UINT SBSP_DEFBROWSER = 0x0;
constexpr UINT SBSP_SAMEBROWSER = 0x1;
constexpr UINT SBSP_NEWBROWSER = 0x2;
constexpr UINT SBSP_OPENMODE = 0x10;
constexpr UINT SBSP_EXPLOREMODE = 0x20;
constexpr UINT SBSP_ABSOLUTE = 0x0;
constexpr UINT SBSP_RELATIVE = 0x1000;
constexpr UINT SBSP_PARENT = 0x2000;
constexpr UINT SBSP_NAVIGATEBACK = 0x4000;
constexpr UINT SBSP_NAVIGATEFORWARD = 0x8000;

// IShellBrowser::GetControlWindow and SendControlMsg.
constexpr UINT FCW_STATUS = 0x1;
constexpr UINT FCW_TOOLBAR = 0x2;
constexpr UINT FCW_TREE = 0x3;
constexpr UINT FCW_PROGRESS = 0x8;

// The browser's view-state stream (GetViewStateStream).
constexpr DWORD STGM_READ = 0x0;
constexpr DWORD STGM_WRITE = 0x1;
constexpr DWORD STGM_READWRITE = 0x2;

// Copy-hook operations and answers (ICopyHookW::CopyCallback).
constexpr UINT FO_MOVE = 0x1;
constexpr UINT FO_COPY = 0x2;
constexpr UINT FO_DELETE = 0x3;
constexpr UINT FO_RENAME = 0x4;
constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;
constexpr UINT IDYES = 6;
constexpr UINT IDNO = 7;
// File attributes a copy hook or an overlay identifier is given.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// A top-level window's message that a system setting changed (sent to a module's view widget).
constexpr UINT WM_SETTINGCHANGE = 0x001A;

// IExtractIconW flags.
constexpr UINT GIL_OPENICON = 0x1;
constexpr UINT GIL_FORSHELL = 0x2;
constexpr UINT GIL_SIMULATEDOC = 0x1;
constexpr UINT GIL_PERINSTANCE = 0x2;
constexpr UINT GIL_PERCLASS = 0x4;
constexpr UINT GIL_NOTFILENAME = 0x8;
constexpr UINT GIL_DONTCACHE = 0x10;

// IShellIconOverlayIdentifier::GetOverlayInfo flags.
constexpr DWORD ISIOI_ICONFILE = 0x1;
constexpr DWORD ISIOI_ICONINDEX = 0x2;

// IQueryInfo::GetInfoTip flags.
constexpr DWORD QITIPF_DEFAULT = 0x0;

// Messages the views send to the browser's controls (IShellBrowser::SendControlMsg).
constexpr UINT WM_USER = 0x0400;
constexpr UINT SB_SETTEXTW = WM_USER + 11;
constexpr UINT SB_SETPARTS = WM_USER + 4;
constexpr UINT SB_SIMPLE = WM_USER + 9;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;

// The menu-group widths of IShellBrowser::InsertMenusSB: file, edit, container, object, window, help.
struct OLEMENUGROUPWIDTHS
{
    LONG width[6];
};
struct tagOleMenu;
using HOLEMENU = tagOleMenu*;

// ICommDlgBrowser::OnStateChange.
constexpr ULONG CDBOSC_SETFOCUS = 0x0;
constexpr ULONG CDBOSC_KILLFOCUS = 0x1;
constexpr ULONG CDBOSC_SELCHANGE = 0x2;
constexpr ULONG CDBOSC_RENAME = 0x3;
