// CIVDPidlEnumEx: the item enumerator of the cloud drive. The cloud-drive folder makes one for every
// listing the host or the view asks for, fills it once (whole with Init, or one page with InitEx) from
// the catalog cache, and hands it out as IEnumIDList:
//
//   folder --Init/InitEx--> catalog cache (GetDisk..., through IVDListingSource)
//          --> symbol links of the folder, its sub folders less the hidden ones, its files
//          --> item-ID lists (VDPidlMgr) in a chain the enumerator owns; Next hands out copies
//
// The enumerator hides the server's own catalogs for phone pictures, videos and documents and the
// received shares, and puts the fixed special items (symbol links) in their place. It also holds the
// class-wide id-to-path operations (CloudPathMap). One thread uses an enumerator at a time.
#pragma once

#include "VDPidlMgr.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellFolder.h"

#include <cstdint>
#include <string>

struct tagGetDiskParam;
struct tagGetDiskRet;
struct tagCatalogInfo;
struct tagContentInfo;
struct tagGetShareListReq;
struct tagGetShareListRsp;

// Where listings come from: the catalog cache (the default), or a stand-in a test sets. Results as
// the cache gives them (0 success).
class IVDListingSource
{
public:
    virtual int GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetDiskEx(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetDiskFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetDiskFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;

protected:
    ~IVDListingSource() = default;
};

// Where the received shares and the folders inside them come from: the received-share cache (the
// default), or a stand-in a test sets. Results as the cache gives them (0 success, -10 no network).
class IVDShareListingSource
{
public:
    virtual int GetDiskEx(const std::string& catalogId, const tagGetShareListReq& req, tagGetShareListRsp& rsp) = 0;
    virtual int GetDiskFromCacheEx(const std::string& catalogId, int64_t start, int64_t end,
                                   tagGetShareListRsp& rsp) = 0;
    virtual int GetSubCatalogList(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetSubCatalogListEx(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetSubCatalogFromCache(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;
    virtual int GetSubCatalogFromCacheEx(const tagGetDiskParam& param, tagGetDiskRet& ret) = 0;

protected:
    ~IVDShareListingSource() = default;
};

// The folder being listed: 0 an ordinary folder, 1 the received-shares folder, 2 a folder inside it.
enum ShareListMode : int
{
    SHARE_LIST_NONE = 0,
    SHARE_LIST_ROOT = 1,
    SHARE_LIST_INSIDE = 2,
};

// One fixed special item shown in place of a system catalog (or serving a name and id to others).
struct SymbolLink
{
    intptr_t specialIndex;
    intptr_t parentIndex; // 0: none
    int nameId;           // the module's string
    const char* catalogId;
    int kind;
    std::u16string DisplayName() const;
};

// True for a catalog a listing must not show (narrow id).
bool IsHideCatalog(const std::string& id);

class CIVDPidlEnumEx : public CComObject<CIVDPidlEnumEx, IEnumIDList>
{
public:
    struct EnumListNode
    {
        EnumListNode* next;
        LPITEMIDLIST pidl;
    };

    CIVDPidlEnumEx() = default;

    // The whole listing of folder (null or empty: the namespace root). Only SHCONTF_FOLDERS (0x20)
    // and SHCONTF_NONFOLDERS (0x40) of grfFlags are read. False when the listing failed.
    bool Init(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, int shareMode);
    // Positions start to end - 1 of the folder's children (sub folders first, then files); the symbol
    // links only with the page at 0. lastPage is set on the last page; noItems is cleared when the
    // page yields items and left as it was otherwise.
    bool InitEx(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, bool& lastPage, bool& noItems, int start,
                int end, int shareMode);

    HRESULT Next(ULONG celt, PITEMID_CHILD* rgelt, ULONG* pceltFetched) override;
    HRESULT Skip(ULONG celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumIDList** out) override;

    bool Destroy();
    // Appends one list (the enumerator owns it then); false when no node could be allocated, and the
    // caller frees the list.
    bool AddToEnumList(LPITEMIDLIST pidl);
    void InitSymbolLinks(intptr_t parentIndex);
    void CreateVDFilePidlItem(LPCITEMIDLIST folder, tagGetDiskRet listing, DWORD grfFlags);

    static const SymbolLink* FindSymbolLink(intptr_t specialIndex);
    static bool IsCatalogEqual(intptr_t a, intptr_t b);

    // The id-to-path map (CloudPathMap.h).
    static bool AddAllPaths(const std::string& id, const std::string& path);
    static std::string GetAllPaths(const std::string& id);
    // The cloud path of the item a list (relative to the namespace root) names: the map's entry of its
    // id, else the path VDPidlMgr::GetCloudPath builds.
    static std::string GetPidlPath(LPCITEMIDLIST list);

    // Where listings come from; null: the catalog cache.
    static void SetListingSource(IVDListingSource* source);
    static void SetShareListingSource(IVDShareListingSource* source);

    // The received shares (shareMode 1) or a folder inside one (shareMode 2): whole, or one page.
    // Items of shares that refuse changes carry the limited flag, and so do their children.
    bool AddShareFilePidls(LPCITEMIDLIST folder, int shareMode, DWORD grfFlags, int fromCache);
    bool AddShareFilePidlsEx(LPCITEMIDLIST folder, int shareMode, DWORD grfFlags, int fromCache, int start, int end,
                             bool& lastPage, bool& noItems);
    bool GetShareFile(DWORD grfFlags, const std::string& catalogId, int fromCache, int start, int end,
                      bool& lastPage, bool& noItems);
    bool CreateVDShareFileRootPidlItem(tagGetShareListRsp response, DWORD grfFlags);
    void CreateVDShareFilePidlItem(LPCITEMIDLIST folder, tagGetDiskRet listing, DWORD grfFlags, bool paged);

    // The conversion of records into items (null when the record makes no item: an id longer than an
    // item holds). Public for the received-share listing, which makes its items the same way.
    static LPITEMIDLIST MakeFolderItem(const tagCatalogInfo& catalog, int flags, const char16_t* column,
                                       uint8_t limited);
    static LPITEMIDLIST MakeFileItem(const tagContentInfo& content, int flags, const char16_t* column,
                                     uint8_t limited);
    static int FolderFlags(const std::string& catalogType, const std::string& shareType);
    static int FileFlags(const std::string& shareType);
    // updateTime ("YYYYMMDDhhmmss", local time) as seconds since 1970; 0 when it is no such time.
    static int64_t ConvertTime(const std::string& updateTime);

    void FinalRelease() { Destroy(); }

private:
    bool ListInsideShare(LPCITEMIDLIST folder, DWORD grfFlags, int fromCache, bool paged, int start, int end,
                         bool& lastPage, bool& noItems);
    // The catalog id and special index of the folder; false for a list that is no cloud-drive list.
    static bool FolderCatalog(LPCITEMIDLIST folder, std::string& catalogId, intptr_t& specialIndex);
    void AppendOrFree(LPITEMIDLIST pidl);

    EnumListNode* m_head = nullptr;
    EnumListNode* m_current = nullptr;
    EnumListNode* m_tail = nullptr;
};
