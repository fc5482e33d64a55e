// CIOutLink: share links, "/devapp/IOutLink", a server class of the request frame (ServerFrame.h).
// CAas::InitServer gives it the session after every sign-in and token refresh (InitIOutLink); the SDK
// facade calls its operations, blocking (null callback) or asynchronously with the callback registered
// under the operation's kind; the completion dispatcher calls its Parse functions with the reply as
// received.
//
//   IOutLink.cpp      the session; the owner's side: getOutLink (9101), delOutLink (9102),
//                     getOutLinkLst (9103), modOutLink (9107) and their readers
//   IOutLinkOpen.cpp  the visitor's side: dl2DFromOutLink (9104), getOutLinkInfo (9105),
//                     dlFromOutLink (9106) and their readers
//
// Extraction codes (the passwd of a created link, the String of a changed one, the passwd a visitor
// enters) are secrets: replies are logged at TRACE only, through the log's masking.
#pragma once

#include "inc/server/src/OutLinkRecords.h"
#include "inc/server/src/ServerBlock.h"

#include <string>
#include <utility>

class CMarkup;
class CServerOperation;

class CIOutLink
{
public:
    using GetOutLinkCallback = void (*)(int result, const tagGetOutLinkRet& ret);
    using DelOutLinkCallback = void (*)(int result, const tagDelOutLinkRet& ret);
    using ModOutLinkCallback = void (*)(int result, const tagModOutLinkRes& ret);
    using GetOutLinkLstCallback = void (*)(int result, const tagGetOutLinkLstRes& ret);
    using GetOutLinkInfoCallback = void (*)(int result, const tagGetOutLinkInfoRes& ret);
    using DlFromOutLinkCallback = void (*)(int result, const tagDlFromOutLinkRes& ret);
    using Dl2DFromOutLinkCallback = void (*)(int result, const tagDl2DFromOutLinkRes& ret);

    CIOutLink() = default;
    ~CIOutLink() = default;

    // Stores user and address and builds the header block (no Accept line); a non-empty session id
    // adds its line. The token stays inside the block and is never logged.
    static void InitIOutLink(const std::string& user, const std::string& oseUrl, const std::string& token,
                             const std::string& deviceId, const std::string& sessionId);

    // A null callback blocks and reads the reply into ret; otherwise the request is started with the
    // callback as key and ret is left alone. Only getOutLink hands a user value to the completion.
    // -2 before the first init.
    static int getOutLink(const tagGetOutLinkParam& req, tagGetOutLinkRet& ret, GetOutLinkCallback callback,
                          void* user);
    static int delOutLink(const tagDelOutLinkParam& req, tagDelOutLinkRet& ret, DelOutLinkCallback callback);
    static int modOutLink(const tagModOutLinkReq& req, tagModOutLinkRes& ret, ModOutLinkCallback callback);
    static int getOutLinkLst(const tagGetOutLinkLstReq& req, tagGetOutLinkLstRes& ret,
                             GetOutLinkLstCallback callback);
    static int getOutLinkInfo(const tagGetOutLinkInfoReq& req, tagGetOutLinkInfoRes& ret,
                              GetOutLinkInfoCallback callback);
    static int dlFromOutLink(const tagDlFromOutLinkReq& req, tagDlFromOutLinkRes& ret,
                             DlFromOutLinkCallback callback);
    static int dl2DFromOutLink(const tagDl2DFromOutLinkReq& req, tagDl2DFromOutLinkRes& ret,
                               Dl2DFromOutLinkCallback callback);

    // Readers of the replies as received (UTF-8): 0, the server's code, or -50. They append to the
    // record's lists.
    static int ParseGetOutLink(std::string reply, tagGetOutLinkRet& ret);
    static int ParseDelOutLink(const std::string& reply, tagDelOutLinkRet& ret);
    static int ParseModOutLink(std::string reply, tagModOutLinkRes& ret);
    static int ParseGetOutLinkLst(std::string reply, tagGetOutLinkLstRes& ret);
    static int ParseGetOutLinkInfo(std::string reply, tagGetOutLinkInfoRes& ret);
    static int ParseDlFromOutLink(std::string reply, tagDlFromOutLinkRes& ret);
    static int ParseDl2DFromOutLink(std::string reply, tagDl2DFromOutLinkRes& ret);

private:
    friend struct COutLinkProbe; // tests read the session

    static tagServerBlock Session();
    // Posts the operation's document to "/devapp/IOutLink" with the operation's session; deviceId goes
    // to the transport. As CServerFrame::Post.
    static int Post(const CServerOperation& op, const std::string& deviceId, bool async, void* key,
                    void* user, std::string& reply);
    // Post, then in the blocking form the reader on the reply; the asynchronous form leaves ret alone.
    template <class Ret, class Callback>
    static int Request(const CServerOperation& op, const std::string& deviceId, Ret& ret, Callback callback,
                       void* user, int (*parse)(std::string, Ret&))
    {
        std::string reply;
        const int posted =
            Post(op, deviceId, callback != nullptr, reinterpret_cast<void*>(callback), user, reply);
        if (callback != nullptr || posted != 0)
            return posted;
        return parse(std::move(reply), ret);
    }
    // The common head of the readers: converts the reply, logs it at TRACE when log is set (masked by
    // the log), positions xml on the root "result" and returns its code (-50 without it).
    static int ReadHead(const std::string& reply, CMarkup& xml, const char* function, bool log = true);

    static tagServerBlock m_block;
};
