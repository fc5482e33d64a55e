// The namespace interfaces: folders, their enumerators and how they persist. A folder's items are
// item-ID lists relative to it (ItemIdList.h); the host hands each folder its absolute list through
// IPersistFolder::Initialize.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/ItemIdList.h"

struct IBindCtx; // bind contexts are not used here; folders receive null
struct IShellView;

struct IPersist : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("0000010C-0000-0000-C000-000000000046");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};
inline constexpr const IID& IID_IPersist = IPersist::kIid;

struct IPersistFolder : IPersist
{
    using Base = IPersist;
    static constexpr IID kIid = MakeGuid("000214EA-0000-0000-C000-000000000046");
    // The folder's absolute list; the folder keeps its own copy.
    virtual HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) = 0;

protected:
    ~IPersistFolder() = default;
};
inline constexpr const IID& IID_IPersistFolder = IPersistFolder::kIid;

struct IPersistFolder2 : IPersistFolder
{
    using Base = IPersistFolder;
    static constexpr IID kIid = MakeGuid("1AC3D9F0-175C-11D1-95BE-00609797EA4F");
    // A new copy of the list given to Initialize; the caller frees it.
    virtual HRESULT GetCurFolder(PIDLIST_ABSOLUTE* pidl) = 0;

protected:
    ~IPersistFolder2() = default;
};
inline constexpr const IID& IID_IPersistFolder2 = IPersistFolder2::kIid;

struct IPersistIDList : IPersist
{
    using Base = IPersist;
    static constexpr IID kIid = MakeGuid("1079ACFC-29BD-11D3-8E0D-00C04F6837D5");
    virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) = 0;
    virtual HRESULT GetIDList(PIDLIST_ABSOLUTE* pidl) = 0;

protected:
    ~IPersistIDList() = default;
};
inline constexpr const IID& IID_IPersistIDList = IPersistIDList::kIid;

struct IPersistFile : IPersist
{
    using Base = IPersist;
    static constexpr IID kIid = MakeGuid("0000010B-0000-0000-C000-000000000046");
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(LPCWSTR fileName, DWORD mode) = 0;
    virtual HRESULT Save(LPCWSTR fileName, BOOL remember) = 0;
    virtual HRESULT SaveCompleted(LPCWSTR fileName) = 0;
    virtual HRESULT GetCurFile(LPWSTR* fileName) = 0;

protected:
    ~IPersistFile() = default;
};
inline constexpr const IID& IID_IPersistFile = IPersistFile::kIid;

struct IEnumIDList : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214F2-0000-0000-C000-000000000046");
    // Up to count new lists (the caller frees them); fetched may be null only when count is 1. S_OK
    // when count lists came, S_FALSE when the enumeration ended first.
    virtual HRESULT Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumIDList** out) = 0;

protected:
    ~IEnumIDList() = default;
};
inline constexpr const IID& IID_IEnumIDList = IEnumIDList::kIid;

struct IShellFolder : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214E6-0000-0000-C000-000000000046");
    virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* bc, LPWSTR displayName, ULONG* eaten,
                                     PIDLIST_RELATIVE* pidl, ULONG* attributes) = 0;
    virtual HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out) = 0;
    virtual HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) = 0;
    virtual HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) = 0;
    // ResultFromShort(-1, 0 or 1); the column in the low 16 bits of lParam.
    virtual HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) = 0;
    virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) = 0;
    // ANDs the items' attributes into *inOut.
    virtual HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut) = 0;
    virtual HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                                  UINT* reserved, void** out) = 0;
    virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET* name) = 0;
    virtual HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD pidl, LPCWSTR name, SHGDNF flags,
                              PITEMID_CHILD* newPidl) = 0;

protected:
    ~IShellFolder() = default;
};
inline constexpr const IID& IID_IShellFolder = IShellFolder::kIid;

struct IQueryInfo : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00021500-0000-0000-C000-000000000046");
    // A text from the task allocator; the caller frees it.
    virtual HRESULT GetInfoTip(DWORD flags, LPWSTR* tip) = 0;
    virtual HRESULT GetInfoFlags(DWORD* flags) = 0;

protected:
    ~IQueryInfo() = default;
};
inline constexpr const IID& IID_IQueryInfo = IQueryInfo::kIid;

// Asked of folders and answered E_NOINTERFACE by the drive's: only the id is needed.
inline constexpr IID IID_IExtractImage = MakeGuid("BB2E617C-0920-11D1-9A0B-00C04FC2D6C1");
