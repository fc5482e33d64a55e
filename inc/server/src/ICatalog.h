// CICatalog: the folder interface "/devapp/ICatalog" of the cloud disk, the reference class of the
// request frame (ServerFrame.h). CAas::InitServer gives it the session after every sign-in and token
// refresh (init); the SDK facade calls its operations, blocking or asynchronously with a result function
// registered under the operation's kind beforehand; the completion dispatcher calls its Parse functions.
//
// Listings (ICatalog.cpp): one page of a folder (GetDisk, kind 5001), several levels at once
// (GetRecursiveDisk, 5011), the whole folder tree without the system folders (GetWholeCatalog, 5000)
// and the changes since a sync token (syncDirFileInfo, 5009). The folder record's reader
// ParseCatalogInfo lives with the record (CatalogInfo.cpp).
//
// Readers append to the lists of the record they are given and never empty them, so a caller can
// collect the pages of one folder into one record (one request at a time per record).
#pragma once

#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ContentInfo.h"
#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

class CMarkup;

// One page of a folder. Numbers are decimal texts as the caller gives them; nothing is checked or
// filled in. spare and spareFlag are never sent; path only when not empty.
struct tagGetDiskParam
{
    std::string MSISDN;
    std::string catalogID;
    std::string entryShareCatalogID;
    std::string filterType;
    std::string catalogSortType;
    std::string contentType;
    std::string contentSortType;
    std::string sortDirection;
    std::string startNumber; // the page's first entry, counted from 1
    std::string endNumber;   // the page's last entry
    std::string channelList;
    std::string spare;
    std::string catalogType;
    std::string path;
    bool spareFlag = false;
};

struct tagGetDiskRet : tagRetHead
{
    std::string parentCatalogID;
    std::string nodeCount; // entries of the whole folder, folders and files, whatever the page
    std::vector<tagCatalogInfo> catalogList;
    std::vector<tagContentInfo> contentList;
    void (*lpFunction)(int result, const tagGetDiskRet& ret) = nullptr; // not read by GetDisk
};

struct tagGetRecursiveDiskParam
{
    std::string account;
    std::string catalogID;
    std::string catalogSortType;
    std::string contentSortType;
    std::string sortDirection;
    std::string depth; // levels, as text
};

struct tagGetRecursiveDiskRet : tagRetHead
{
    std::string completion;
    std::vector<tagGetDiskRet> getDiskResults;                                   // one per folder listed
    void (*lpFunction)(int result, const tagGetRecursiveDiskRet& ret) = nullptr; // not read
};

struct tagGetWholeCatalogParam
{
    std::string ownerMSISDN;
};

struct tagSyncDirFileInfoParam
{
    std::string account;
    std::vector<std::string> catalogIDList;
    std::string syncToken; // empty: from the start
};

struct tagSyncDirFileInfoRet : tagRetHead
{
    std::vector<tagCatalogInfo> catalogInfoList;
    std::vector<tagContentInfo> contentInfoList;
    std::string syncToken;
    int completed = 0;
    void (*lpFunction)(int result, const tagSyncDirFileInfoRet& ret) = nullptr;
};

class CICatalog
{
public:
    using GetDiskCallback = void (*)(int result, const tagGetDiskRet& ret);
    using GetRecursiveDiskCallback = void (*)(int result, const tagGetRecursiveDiskRet& ret);

    CICatalog() = delete;

    // Stores user and address and builds the header block; a non-empty session id adds its line.
    static void init(const std::string& user, const std::string& oseUrl, const std::string& token,
                     const std::string& deviceId, const std::string& sessionId);

    // Callback form: a null callback blocks; otherwise the callback is the key (kind EN_CATALOG_LS),
    // user comes back in the record's pUser. -2 before the first init.
    static int GetDisk(const tagGetDiskParam& param, tagGetDiskRet& ret, GetDiskCallback callback,
                       void* user);
    // Callback form, kind EN_CATALOG_GETRECURSIVEDISK; -2 before the first init.
    static int GetRecursiveDisk(const tagGetRecursiveDiskParam& param, tagGetRecursiveDiskRet& ret,
                                GetRecursiveDiskCallback callback, void* user);
    // Boolean form: async sends with key = ret.lpFunction (kind EN_CATALOG_GETWHOLE). -1 before init.
    static int GetWholeCatalog(const tagGetWholeCatalogParam& param, tagGetWholeCatalogRet& ret, bool async,
                               void* user);
    // Boolean form: async sends with key = ret.lpFunction (kind EN_CATALOG_SYNC_INFO). -1 before init.
    static int syncDirFileInfo(const tagSyncDirFileInfoParam& param, tagSyncDirFileInfoRet& ret, bool async,
                               void* user);

    // Readers of the replies. ParseGetDiskRet, ParseGetRecursiveDiskRet and ParseSyncDirInfo take the
    // reply as received (UTF-8) and convert it; ParseGetWholeCatalogRet takes it converted.
    static int ParseGetDiskRet(const std::string& reply, tagGetDiskRet& ret);
    static int ParseGetRecursiveDiskRet(const std::string& reply, tagGetRecursiveDiskRet& ret);
    static int ParseGetWholeCatalogRet(const std::string& reply, tagGetWholeCatalogRet& ret);
    static int ParseSyncDirInfo(std::string reply, tagSyncDirFileInfoRet& ret);

    // Reads the children of the current element (a "catalogInfo" the caller has entered) into info;
    // any order, absent elements empty their fields. The position stays on the same element.
    static void ParseCatalogInfo(CMarkup& xml, tagCatalogInfo& info);

private:
    friend struct CCatalogProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
