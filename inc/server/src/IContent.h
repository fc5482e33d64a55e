// CIContent: the file interface "/devapp/IContent" of the cloud disk, a server class of the request
// frame (ServerFrame.h). CAas::InitServer gives it the session after every sign-in and token refresh
// (InitIContent); the SDK facade calls its operations; the completion dispatcher calls its Parse
// functions and its completion routines. Every reply that carries file entries is read through
// ParseContentInfo: the folder listings of CICatalog, the file information and version replies, the
// file lists and the share listings.
//
// Where the operations live:
//   IContent.cpp        init, one file's record, versions (list, restore, delete), how files are reached
//                       from outside, deleting folders, files and addresses
//   IContentLists.cpp   lists by type and by suffix, links, save addresses, the completion routines
//   IContentUpdate.cpp  names, descriptions and tags of one file or of several
//   IContentOpen.cpp    public files and folders, public lists, top lists, thumbnail addresses
//   IContentVote.cpp    votes, statistics, virus check, counts by suffix, saving to the disk, app
//                       binding, the notification members and the header getter
//   ContentInfo.cpp     the file record's reader
// ContentRequest.h holds the steps these files share (document, post, completion routine);
// ContentRecords.h the request and result records.
//
// Requests of this class put the document right behind the prolog (no line break), and some element
// names end in a blank ("ownerMSISDN ", "MSISDN ", "userMSISDN "), which the writer keeps in the tags.
// Requests carrying ignoreEvent add "x-EventID:IGNORE_EVENT" to their header, so the server raises no
// push event for a change the client makes itself.
#pragma once

#include "inc/server/src/ContentRecords.h"
#include "inc/server/src/ServerBlock.h"

#include <string>
#include <vector>

class CMarkup;

class CIContent
{
public:
    using FileVerInfoCallback = void (*)(int result, std::vector<tagGetContentInfoRet>& list, void* user);
    using MgtFileVerCallback = void (*)(int result, const tagMgtFileVersionRet& ret);

    CIContent() = delete;

    // Stores user and address and builds the header block; a non-empty session id adds its line.
    static void InitIContent(const std::string& user, const std::string& oseUrl, const std::string& token,
                             const std::string& deviceId, const std::string& sessionId);

    // Reads the children of the current element (a "contentInfo" the caller has entered) into info.
    // Children may come in any order, except that commentCount is only seen behind a present
    // contentTAGList; the first of equally named children wins; an absent element empties its field;
    // tags are appended. The position stays on the same element. Never fails.
    static void ParseContentInfo(CMarkup& xml, tagContentInfo& info);

    // ---- One file's record and its versions (IContent.cpp)

    // Boolean form: async sends with key = ret.lpFunction (kind 2000). -2 before the first init.
    static int GetContentInfo(const tagGetContentInfoParam& param, tagGetContentInfoRet& ret, bool async);
    // async: key = callback with user (kind 2007; the list is the completion's own); blocking: the
    // versions replace list. -1 before the first init.
    static int getFileVerInfo(const tagGetContentInfoParam& param, std::vector<tagGetContentInfoRet>& list,
                              FileVerInfoCallback callback, bool async, void* user);
    // async: key = callback with user (kind 2008); blocking: the result alone. -1 before the first init.
    static int mgtFileVerInfo(const tagMgtFileVersionParam& param, MgtFileVerCallback callback, bool async,
                              void* user);
    // Always blocking (the flag is not used); the request names the class's user. -2 before init.
    static int GetCtnOutAccessInfo(const tagGetCtnOutAccessInfoParam& param, tagGetCtnOutAccessInfoRet& ret,
                                   bool async);
    // Always blocking (the flag is not used). -2 before the first init.
    static int DelCatalogContent(const tagDelCatalogContentParam& param, tagDelCatalogContentRet& ret,
                                 bool async);
    // The album application keeps nothing of this client's: nothing to remove, nothing is sent.
    static void DeleteContentFromApp();

    // Readers. ParseFileVarInfo and ParseMgtFileVarInfo take the reply as received (UTF-8) and convert
    // it; the others take it converted. Both version readers pass a refusal's code through.
    static int ParseGetContentInfoRet(const std::string& reply, tagGetContentInfoRet& ret);
    static int ParseFileVarInfo(std::string reply, std::vector<tagGetContentInfoRet>& list);
    static int ParseMgtFileVarInfo(std::string reply);
    static int ParseGetCtnOutAccessInfoRet(const std::string& reply, tagGetCtnOutAccessInfoRet& ret);
    static int ParseDelCatalogContentRet(const std::string& reply, tagDelCatalogContentRet& ret);

    // ---- Lists, links and save addresses (IContentLists.cpp)

    // Boolean forms: async sends with key = ret.lpFunction (kinds 2002, 2003). -2 before the first init.
    static int GetContentInfosByType(const tagGetContentInfosByTypeParam& param,
                                     tagGetContentInfosByTypeRet& ret, bool async);
    static int GetAllContentInfosBySuffix(const tagGetAllContentInfosBySuffixParam& param,
                                          tagGetAllContentInfosBySuffixRet& ret, bool async);
    // Always blocking (the flag is not used). -2 before the first init.
    static int AddLink(const tagAddLinkParam& param, tagAddLinkRet& ret, bool async);
    static int GetSaveUrl(const tagGetSaveUrlParam& param, tagGetSaveUrlRet& ret, bool async);

    // Readers; the lists take the reply converted, ParseAddLink reads the result code alone.
    static int ParseGetContentInfosByType(const std::string& reply, tagGetContentInfosByTypeRet& ret);
    static int ParseGetAllContentInfosBySuffix(const std::string& reply,
                                               tagGetAllContentInfosBySuffixRet& ret);
    static int ParseAddLink(const std::string& reply, tagAddLinkRet& ret);
    static int ParseGetSaveUrl(const std::string& reply, tagGetSaveUrlRet& ret);

    // Completion routines: the dispatcher hands them the reply as received, the transport status and the
    // request key (the caller's result function). Each reads the reply into a fresh record and calls
    // the function with (result, record) when it is not null.
    static void GetContentInfoCallBack(const std::string& body, int status, void* callback);
    static void UpdateContentInfoCallBack(const std::string& body, int status, void* callback, void* user);
    static void getContentInfosByTypeCallBack(const std::string& body, int status, void* callback);
    static void getAllContentInfosBySuffixCallBack(const std::string& body, int status, void* callback);
    static void UpdateMultiContentInfoCallback(const std::string& body, int status, void* callback);

    // ---- Names, descriptions and tags (IContentUpdate.cpp)

    // async: key = ret.lpFunction with user (kind 2001). -2 before the first init.
    static int UpdateContentInfo(const tagUpdateContentInfoParam& param, tagUpdateContentInfoRet& ret,
                                 bool async, void* user);
    // async: key = ret.lpFunction (kind 2006). -2 before the first init.
    static int UpdateMultiContentInfo(const tagUpdateMultiContentInfoParam& param,
                                      tagUpdateMultiContentInfoRet& ret, bool async);
    // Readers; both take the reply converted. A reply without its root is -50 (single) or -1 (multi).
    static int ParseUpdateContentInfo(const std::string& reply, tagUpdateContentInfoRet& ret);
    static int ParseUpdateMultiContentInfoRet(const std::string& reply, tagUpdateMultiContentInfoRet& ret);

    // ---- Public files, top lists and thumbnails (IContentOpen.cpp)

    // Always blocking (the flag is not used). -2 before the first init.
    static int SetCtnCtlgOpen(const tagSetCtnCtlgOpenParam& param, tagSetCtnCtlgOpenRet& ret, bool async);
    static int CancelCtnCtlgOpen(const tagCancelCtnCtlgOpenParam& param, tagCancelCtnCtlgOpenRet& ret,
                                 bool async);
    static int GetOpenCtnByType(const tagGetOpenCtnByTypeParam& param, tagGetOpenCtnByTypeRet& ret,
                                bool async);
    static int GetTopn(const tagGetTopnParam& param, tagGetTopnRet& ret, bool async);
    static int GetThbnlURL(const tagGetThbnlURLParam& param, tagGetThbnlURLRet& ret, bool async);
    // async: key = ret.lpFunction (kind 2004), ret is not written; blocking: the transport's status when
    // it is not 0, else the reader's result. -2 before the first init.
    static int GetMutiCtnThbnlURLs(const tagGetMutiCtnThbnlURLsParam& param, tagGetMutiCtnThbnlURLsRet& ret,
                                   bool async);

    // Readers; each takes the reply converted and searches a level's elements in the order given, so an
    // element standing before the one found last is not seen. Without a root: -1 (thumbnails of several
    // files: -50).
    static int ParseSetCtnCtlgOpen(const std::string& reply, tagSetCtnCtlgOpenRet& ret);
    static int ParseCancelCtnCtlgOpen(const std::string& reply, tagCancelCtnCtlgOpenRet& ret);
    static int ParseGetOpenCtnByType(const std::string& reply, tagGetOpenCtnByTypeRet& ret);
    static int ParseGetTopn(const std::string& reply, tagGetTopnRet& ret);
    static int ParseGetThbnlURL(const std::string& reply, tagGetThbnlURLRet& ret);
    static int ParseGetMutiCtnThbnlURLs(const std::string& reply, tagGetMutiCtnThbnlURLsRet& ret);
    // Completion routine of kind 2004 (see the other routines above).
    static void getMutiCtnThbnlURLsCallBack(const std::string& body, int status, void* callback);

    // ---- Votes, statistics, virus check, counts and saving to the disk (IContentVote.cpp)

    // Always blocking (the flag is not used). -2 before the first init (DownloadToDisk: -1).
    static int SubmitCntVote(const tagSubmitCntVoteParam& param, tagSubmitCntVoteRet& ret, bool async);
    static int GetCntVoteInfo(const tagGetCntVoteInfoParam& param, tagGetCntVoteInfoRet& ret, bool async);
    static int GetCntStatistics(const tagGetCntStatisticsParam& param, tagGetCntStatisticsRet& ret,
                                bool async);
    static int ClearVirus(const tagClearVirusParam& param, tagClearVirusRet& ret, bool async);
    static int DownloadToDisk(const tagDownloadToDiskParam& param, tagDownloadToDiskRet& ret, bool async);
    // async: key = ret.lpFunction (kind 2005), ret is not written; blocking: the transport's status when
    // it is not 0, else the reader's result. -2 before the first init.
    static int GetCntNumGroupBySuffix(const tagGetCntNumGroupBySuffixParam& param,
                                      tagGetCntNumGroupBySuffixRet& ret, bool async);

    // Readers; they take the reply converted, except ParseGetCntNumGroupBySuffixRet, which takes it as
    // received (UTF-8) and converts it. The vote readers read the cntVoteInfo inside result (one entry
    // at most). Without a root: -1 (counts by suffix: -50).
    static int ParseSubmitCntVote(const std::string& reply, tagSubmitCntVoteRet& ret);
    static int ParseGetCntVoteInfo(const std::string& reply, tagGetCntVoteInfoRet& ret);
    static int ParseGetCntStatistics(const std::string& reply, tagGetCntStatisticsRet& ret);
    static int ParseClearVirus(const std::string& reply, tagClearVirusRet& ret);
    static int ParseDownloadToDisk(const std::string& reply, tagDownloadToDiskRet& ret);
    static int ParseGetCntNumGroupBySuffixRet(const std::string& reply, tagGetCntNumGroupBySuffixRet& ret);

    // Binding files to the album application: nothing is sent ("Not Init!" before the first init).
    static void BindContentandApp();
    // Notifications the server side never sends this client: they do nothing.
    static void Notify();
    static void NotifyCtnAuditResult();
    static void CntAutoAuditNotify();
    // A copy of the current header block, taken under the session lock (a reference could change
    // under its reader at the next sign-in).
    static std::string GetHttpHeader();

private:
    friend struct CContentProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
