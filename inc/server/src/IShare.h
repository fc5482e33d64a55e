// CIShare: shares between accounts, "/devapp/brume_share.IShare" (and "/devapp/brume_nd.ICatalog" for
// the folders inside a share), a server class of the request frame (ServerFrame.h). CAas::InitServer
// gives it the session after every sign-in and token refresh (InitIShare); the SDK facade calls its
// operations, blocking (null callback) or asynchronously with the callback registered under the
// operation's kind; the completion dispatcher calls its Parse functions with the reply as received.
//
//   IShare.cpp      the session; inviteShare (9201), cancelShare (9202), leaveShare (9205),
//                   replyShare (9206) and their readers
//   IShareList.cpp  getShareList (9203), getShareInfo (9204), getCatalogInfos (9207) and the share
//                   record's reader
//
// Readers convert the reply from UTF-8 themselves and append to the record's lists; a reply without a
// root "result", or whose resultCode is missing or not a number, is -50, never success.
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ShareRecords.h"

#include <string>

class CMarkup;
class CServerOperation;

class CIShare
{
public:
    using InviteShareCallback = void (*)(int result, const tagInviteShareRet& ret);
    using CancelShareCallback = void (*)(int result, const tagCancelShareRet& ret);
    using LeaveShareCallback = void (*)(int result, const tagLeaveShareRsp& ret);
    using ReplyShareCallback = void (*)(int result, const tagReplyShareRsp& ret);
    using GetShareListCallback = void (*)(int result, const tagGetShareListRsp& ret);
    using GetShareInfoCallback = void (*)(int result, const tagGetShareInfoRsp& ret);
    using GetCatalogInfosCallback = void (*)(int result, const tagGetCatalogInfosRes& ret);

    CIShare() = default;
    ~CIShare() = default;

    // Stores user and address and builds the header block (no Accept line); a non-empty session id
    // adds its line. The token stays inside the block and is never logged.
    static void InitIShare(const std::string& user, const std::string& oseUrl, const std::string& token,
                           const std::string& deviceId, const std::string& sessionId);

    // Callback form: a null callback blocks and reads the reply into ret; otherwise the request is
    // started with the callback as key and user for the record's pUser, and ret is left alone.
    // -2 before the first init.
    static int inviteShare(const tagInviteShareReq& req, tagInviteShareRet& ret, InviteShareCallback callback,
                           void* user);
    static int cancelShare(const tagCancelShareReq& req, tagCancelShareRet& ret, CancelShareCallback callback,
                           void* user);
    static int leaveShare(const tagLeaveShareReq& req, tagLeaveShareRsp& ret, LeaveShareCallback callback,
                          void* user);
    static int replyShare(const tagReplyShareReq& req, tagReplyShareRsp& ret, ReplyShareCallback callback,
                          void* user);
    static int getShareList(const tagGetShareListReq& req, tagGetShareListRsp& ret,
                            GetShareListCallback callback, void* user);
    static int getShareInfo(const tagGetShareInfoReq& req, tagGetShareInfoRsp& ret,
                            GetShareInfoCallback callback, void* user);
    static int getCatalogInfos(const tagGetCatalogInfosReq& req, tagGetCatalogInfosRes& ret,
                               GetCatalogInfosCallback callback, void* user);

    // Readers of the replies as received (UTF-8): 0, the server's code, or -50.
    static int ParseInviteShare(const std::string& reply, tagInviteShareRet& ret);
    static int ParseCancelShare(const std::string& reply, tagCancelShareRet& ret);
    static int ParseleaveShare(const std::string& reply, tagLeaveShareRsp& ret);
    static int ParseReplyShare(const std::string& reply, tagReplyShareRsp& ret);
    static int ParseGetShareList(const std::string& reply, tagGetShareListRsp& ret);
    static int ParseGetShareInfo(const std::string& reply, tagGetShareInfoRsp& ret);
    static int ParseGetCatalogInfos(const std::string& reply, tagGetCatalogInfosRes& ret);

    // Read the element the copy's main position stands on. Every field is assigned (absent elements
    // empty), sharee lists are appended to.
    static void ParseSHARERSPINFO(CMarkup xml, tagShareRspInfo& info);
    static void ParseSHAREINFO(CMarkup xml, tagShrInfo& info);

private:
    friend struct CShareProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();
    // Posts the operation's document (prolog without standalone) to path with the operation's session;
    // deviceId goes to the transport. As CServerFrame::Post.
    static int Post(const CServerOperation& op, const char* path, const std::string& deviceId, bool async,
                    void* key, void* user, std::string& reply);
    // Post, then in the blocking form the reader on the reply; the asynchronous form leaves ret alone.
    template <class Ret, class Callback>
    static int Request(const CServerOperation& op, const char* path, const std::string& deviceId, Ret& ret,
                       Callback callback, void* user, int (*parse)(const std::string&, Ret&))
    {
        std::string reply;
        const int posted =
            Post(op, path, deviceId, callback != nullptr, reinterpret_cast<void*>(callback), user, reply);
        if (callback != nullptr || posted != 0)
            return posted;
        return parse(reply, ret);
    }
    // The common head of every reader: converts, logs the reply as received, positions xml on the root
    // "result" and returns its code (-50 without it).
    static int ReadHead(const std::string& reply, CMarkup& xml, const char* function);
    // The text of the main element's child name, searched from its first child ("" without one).
    static std::string ChildText(CMarkup& xml, const char* name);
    // The five fields of the sharee the main position stands on, in any order.
    static void ReadSharee(CMarkup& xml, tagShareeInfo& sharee);

    static tagServerBlock m_block;
};
