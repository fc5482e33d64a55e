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
//
// Changes (ICatalogOps.cpp): create one folder (CreateCatalog, 5002) or folder trees (creatMultiCatalog,
// 5008), copy and move files and folders (5004, 5005), rename a folder (UpdateCatalogInfo, 5006), count
// files and folders (QryCtnCtlgCount, 5007), delete (delCatalogContent, 5003, posted to
// "/devapp/IContent") and the entries of a virtual folder (mgtVirDirInfo, 5010; SyncMgtVirDirInfo).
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

// Folder changes. Requests carrying ignoreEvent add "x-EventID:IGNORE_EVENT" to their header, so the
// server raises no push event for a change the client makes itself.
struct tagCreateCatalogParam
{
    std::string parentcatalogID;
    std::string newcatalogName;
    std::string ownerMSISDN;
    std::string catalogType;
    std::string path; // sent only when not empty
    bool ignoreEvent = false;
};

struct tagCreateCatalogRet
{
    tagCatalogInfo catalogInfo; // the folder made
    void (*lpFunction)(int result, const tagCreateCatalogRet& ret) = nullptr;
};

// Folders to make below one parent; a name may hold '/' to make a tree of folders at once.
struct tagNewCtlg
{
    std::string prtCtlgID;
    std::vector<std::string> childCtlgNmLst;
    std::string path; // sent only when not empty
};

struct tagCreatMultiCatalogParam
{
    std::string account;
    std::vector<tagNewCtlg> newCtlgLst;
};

struct tagCreatMultiCatalogRet
{
    std::vector<tagCatalogNode> ctlgNodeList; // the trees made, in reply order
    void (*lpFunction)(int result, const tagCreatMultiCatalogRet& ret) = nullptr;
};

struct tagCopyContentCatalogParam
{
    std::string msisdn;
    std::vector<std::string> contentInfoList; // file ids
    std::vector<std::string> catalogInfoList; // folder ids
    std::string newCatalogID;                 // the target folder
    bool ignoreEvent = false;
};

struct tagMoveContentCatalogParam : tagCopyContentCatalogParam
{
};

struct tagCopyContentCatalogRet
{
    std::vector<std::string> array; // the reply's items, in reply order
    void (*lpFunction)(int result, const tagCopyContentCatalogRet& ret) = nullptr;
};

struct tagLiteCatalogInfo
{
    std::string catalogID;
    std::string dirEtag; // the moved folder's new entity tag
};

struct tagLiteContentInfo
{
    std::string contentID;
    std::string fileEtag; // the moved file's new entity tag
    std::string path;     // its new path
};

struct tagMoveContentCatalogRet
{
    void (*lpFunction)(int result, const tagMoveContentCatalogRet& ret) = nullptr;
    std::vector<tagLiteCatalogInfo> liteCatalogInfoList;
    std::vector<tagLiteContentInfo> liteContentInfoList;
};

struct tagUpdateCatalogInfoParam
{
    std::string MSISDN;
    std::string catalogID;
    std::string catalogName; // the new name
    std::string catalogType; // sent only when not empty
    std::string path;        // sent only when not empty
    bool ignoreEvent = false;
};

struct tagUpdateCatalogInfoRet
{
    void (*lpFunction)(int result, const tagUpdateCatalogInfoRet& ret) = nullptr;
    std::string dirEtag; // the folder's new entity tag
};

struct tagQryCtnCtlgCountParam
{
    std::string msisdn;
};

struct tagQryCtnCtlgCountRet
{
    int ctnCount = 0;  // files
    int ctlgCount = 0; // folders
    void (*lpFunction)(int result, const tagQryCtnCtlgCountRet& ret) = nullptr;
};

struct DELCATALOGPARA
{
    std::string ownerMSISDN;
    std::vector<std::string> catalogIDs;
    std::vector<std::string> contentIDs;
};

// The delete's result function receives the result alone.
struct DELCATALOGRET
{
    void (*lpFunction)(int result) = nullptr;
};

struct MgtVirDirInfoReq
{
    std::string account;
    std::string virCatalogID;
    std::vector<std::string> catalogIDList;
    std::vector<std::string> contentIDList;
    int opr = 0; // sent as decimal text
    bool ignoreEvent = false;
};

struct MgtVirDirInfoRsp : tagRetHead
{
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

    using MgtVirDirInfoCallback = void (*)(int result, const MgtVirDirInfoRsp& rsp);

    // Boolean forms: async sends with key = ret.lpFunction and no user pointer; blocking reads the
    // reply into ret. -2 before the first init (creatMultiCatalog: -1).
    static int CreateCatalog(const tagCreateCatalogParam& param, tagCreateCatalogRet& ret, bool async);
    static int creatMultiCatalog(const tagCreatMultiCatalogParam& param, tagCreatMultiCatalogRet& ret,
                                 bool async);
    static int CopyContentCatalog(const tagCopyContentCatalogParam& param, tagCopyContentCatalogRet& ret,
                                  bool async);
    static int MoveContentCatalog(const tagMoveContentCatalogParam& param, tagMoveContentCatalogRet& ret,
                                  bool async);
    static int UpdateCatalogInfo(const tagUpdateCatalogInfoParam& param, tagUpdateCatalogInfoRet& ret,
                                 bool async);
    static int QryCtnCtlgCount(const tagQryCtnCtlgCountParam& param, tagQryCtnCtlgCountRet& ret, bool async);
    // Posted to "/devapp/IContent"; ret only gives the key. -2 before the first init.
    static int delCatalogContent(const DELCATALOGPARA& param, DELCATALOGRET& ret, bool async);
    // async: key = callback, user comes back in the record (kind 5010); blocking: the result code only.
    // -2 before the first init.
    static int mgtVirDirInfo(MgtVirDirInfoReq req, MgtVirDirInfoCallback callback, bool async, void* user);
    // Blocking; never sends the ignore-event line, whatever req says. -2 before the first init.
    static int SyncMgtVirDirInfo(const MgtVirDirInfoReq& req, MgtVirDirInfoRsp& rsp);

    // Readers of the change replies. ParseCreatMultiCatalog and ParseMgtVirDirInfo take the reply as
    // received (UTF-8) and convert it; the others take it converted. ParseDelCatalog and
    // ParseMgtVirDirInfo read the result code alone.
    static int ParseCreateCatalogRet(const std::string& reply, tagCreateCatalogRet& ret);
    static int ParseCreatMultiCatalog(const std::string& reply, tagCreatMultiCatalogRet& ret);
    static int ParseCopyContentCatalogRet(const std::string& reply, tagCopyContentCatalogRet& ret);
    static int ParseMoveContentCatalogRet(const std::string& reply, tagMoveContentCatalogRet& ret);
    static int ParseUpdateCatalogInfoRet(const std::string& reply, tagUpdateCatalogInfoRet& ret);
    static int ParseQryCtnCtlgCountRet(const std::string& reply, tagQryCtnCtlgCountRet& ret);
    static int ParseDelCatalog(const std::string& reply);
    static int ParseMgtVirDirInfo(const std::string& reply, MgtVirDirInfoRsp& rsp);

    // Reads the children of the current element (a "catalogInfo" the caller has entered) into info;
    // any order, absent elements empty their fields. The position stays on the same element.
    static void ParseCatalogInfo(CMarkup& xml, tagCatalogInfo& info);

private:
    friend struct CCatalogProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
