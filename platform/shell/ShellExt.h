// The handlers the shell asks about items: context menus, copy hooks, overlay identifiers, icon
// extractors and property-sheet extensions, and how a handler learns its selection (IShellExtInit).
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellView.h"

struct IDataObject;
namespace plat {
class RegKey;
}
// The class key of the clicked item, open for reading.
using HKEY = const plat::RegKey*;

struct IShellExtInit : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214E8-0000-0000-C000-000000000046");
    virtual HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY progId) = 0;

protected:
    ~IShellExtInit() = default;
};
inline constexpr const IID& IID_IShellExtInit = IShellExtInit::kIid;

// QueryContextMenu flags.
constexpr UINT CMF_NORMAL = 0x0;
constexpr UINT CMF_DEFAULTONLY = 0x1;
constexpr UINT CMF_VERBSONLY = 0x2;
constexpr UINT CMF_EXPLORE = 0x4;
constexpr UINT CMF_NOVERBS = 0x8;
constexpr UINT CMF_CANRENAME = 0x10;
constexpr UINT CMF_OPTIMIZEFORINVOKE = 0x800;
// GetCommandString kinds.
constexpr UINT GCS_VERBA = 0x0;
constexpr UINT GCS_HELPTEXTA = 0x1;
constexpr UINT GCS_VALIDATEA = 0x2;
constexpr UINT GCS_VERBW = 0x4;
constexpr UINT GCS_HELPTEXTW = 0x5;

struct CMINVOKECOMMANDINFO
{
    DWORD cbSize;
    DWORD fMask;
    HWND hwnd;
    // A verb text, or a command's offset from the first id the handler was given (IsVerbOffset).
    const char* lpVerb;
    const char* lpParameters;
    const char* lpDirectory;
    int nShow;
    DWORD dwHotKey;
    HICON hIcon;
};

// A command offset passed in lpVerb, as the system's MAKEINTRESOURCE does: values below 0x10000.
inline const char* MakeVerbOffset(UINT offset)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(offset & 0xFFFF));
}
inline bool IsVerbOffset(const char* verb)
{
    return (reinterpret_cast<uintptr_t>(verb) >> 16) == 0;
}
inline UINT VerbOffset(const char* verb)
{
    return static_cast<UINT>(reinterpret_cast<uintptr_t>(verb) & 0xFFFFFFFFu);
}

struct IContextMenu : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214E4-0000-0000-C000-000000000046");
    // Adds items with ids from first to last into menu at index; the number of ids used as a success
    // code (the count in the low 16 bits).
    virtual HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) = 0;
    virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) = 0;
    virtual HRESULT GetCommandString(uintptr_t command, UINT kind, UINT* reserved, char* name, UINT size) = 0;

protected:
    ~IContextMenu() = default;
};
inline constexpr const IID& IID_IContextMenu = IContextMenu::kIid;

// Asked before the file manager copies, moves, renames or deletes a folder: IDYES goes on, IDNO skips
// this folder, IDCANCEL stops the whole operation.
struct ICopyHookW : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214FC-0000-0000-C000-000000000046");
    virtual UINT CopyCallback(HWND owner, UINT operation, UINT flags, LPCWSTR source, DWORD sourceAttributes,
                              LPCWSTR destination, DWORD destinationAttributes) = 0;

protected:
    ~ICopyHookW() = default;
};
inline constexpr const IID& IID_ICopyHookW = ICopyHookW::kIid;

struct IShellIconOverlayIdentifier : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("0C6C4200-C589-11D0-999A-00C04FD655E1");
    // S_OK when the overlay applies to the item, S_FALSE otherwise.
    virtual HRESULT IsMemberOf(LPCWSTR path, DWORD attributes) = 0;
    virtual HRESULT GetOverlayInfo(LPWSTR iconFile, int size, int* index, DWORD* flags) = 0;
    virtual HRESULT GetPriority(int* priority) = 0;

protected:
    ~IShellIconOverlayIdentifier() = default;
};
inline constexpr const IID& IID_IShellIconOverlayIdentifier = IShellIconOverlayIdentifier::kIid;

struct IExtractIconW : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214FA-0000-0000-C000-000000000046");
    virtual HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT size, int* index, UINT* outFlags) = 0;
    // The caller owns the icons.
    virtual HRESULT Extract(LPCWSTR iconFile, UINT index, HICON* large, HICON* small, UINT iconSize) = 0;

protected:
    ~IExtractIconW() = default;
};
inline constexpr const IID& IID_IExtractIconW = IExtractIconW::kIid;

struct IShellPropSheetExt : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214E9-0000-0000-C000-000000000046");
    virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) = 0;
    virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith, LPARAM lParam) = 0;

protected:
    ~IShellPropSheetExt() = default;
};
inline constexpr const IID& IID_IShellPropSheetExt = IShellPropSheetExt::kIid;
