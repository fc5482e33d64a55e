// CIMsg: the message interface, the user's backed-up SMS and MMS on the server ("/devapp/IMessage",
// "/extIntf/IMessage", "/bellwortApp/devapp/IMessage", and deleting by folder on "/devapp/ICatalog").
// CAas::InitServer gives it the session after every sign-in and token refresh (InitIMsg); the SDK
// facade calls its operations, asynchronously under the kinds 1001..1012 with a result function
// registered beforehand; the completion dispatcher calls its Parse functions on a transport thread.
//
//   backup and reading (IMsgBackup.cpp): AddMsg, GetUniMsgByID (also saves the MMS parts), GetUniMsg
//   changes (IMsgManage.cpp):            SetMsgStatus, SetMsgCmt, MvMsg, SetRpt, DelMsg, DelCatalogMsg,
//                                        MgtMessageInfo
//   queries (IMsgQuery.cpp):             GetMessageInfoEx, GetUnreadMsgSum, GetOnlineMsgFlg,
//                                        GetMsgContacts
//   MMS parts (IMsgAttachment.cpp):      saved under Documents/Nimbra/<account>/MMS/<msgID>/<name>
//
// Results: 0, the server's resultCode, -50 for a reply without a readable head, -1 before the first
// init (nothing sent) or the transport's code. A reply's resultCode that is missing or not a number is
// -50, never success. Readers append to the lists of the record they are given.
#pragma once

#include "inc/server/src/IMsgRecords.h"
#include "inc/server/src/ServerBlock.h"

#include <string>
#include <vector>

class CIMsg
{
public:
    using MgtMessageInfoCallback = void (*)(int result, const tagMgtMessageInfoRet& ret);

    CIMsg() = default;
    virtual ~CIMsg() = default;

    // Stores the address and builds the header block (no session-id line, no Accept line).
    static void InitIMsg(const std::string& user, const std::string& url, const std::string& token,
                         const std::string& deviceId);

    // Boolean form: async sends under ret.lpFunction and returns the start result; otherwise blocks and
    // parses. Before the first init every operation answers -1 and sends nothing.
    static int SetMsgStatus(const tagSetMsgStatusParam& param, tagSetMsgStatusRet& ret, bool async);
    static int DelCatalogMsg(const tagDelCatalogMsgParam& param, tagDelCatalogMsgRet& ret, bool async);
    static int AddMsg(const tagAddMsgParam& param, tagAddMsgRet& ret, bool async);
    // user comes back in the record's pUser of the asynchronous result.
    static int GetUniMsgByID(const tagGetUniMsgByIDParam& param, tagGetUniMsgByIDRet& ret, bool async,
                             void* user);
    static int GetUniMsg(const tagGetUniMsgParam& param, tagGetUniMsgRet& ret, bool async);
    static int GetUnreadMsgSum(const tagGetUnreadMsgSumParam& param, tagGetUnreadMsgSumRet& ret, bool async);
    static int SetMsgCmt(const tagSetMsgCmtParam& param, tagSetMsgCmtRet& ret, bool async);
    static int GetOnlineMsgFlg(const tagGetOnlineMsgFlgParam& param, tagGetOnlineMsgFlgRet& ret, bool async);
    static int MvMsg(const tagMvMsgParam& param, tagMvMsgRet& ret, bool async);
    static int GetMsgContacts(const tagGetMsgContactsParam& param, tagGetMsgContactsRet& ret, bool async);
    static int SetRpt(const tagSetRptParam& param, tagSetRptRet& ret, bool async);
    // Always blocking: the flag is not used.
    static int DelMsg(const tagDelMsgParam& param, tagDelMsgRet& ret, bool async);
    // Blocking only.
    static int GetMessageInfoEx(const tagGetMessageInfoExParam& param, tagGetMessageInfoExRet& ret);
    // Callback form: a null callback blocks; otherwise the callback is the key, user goes with it.
    static int MgtMessageInfo(const tagMgtMessageInfoParam& param, tagMgtMessageInfoRet& ret,
                              MgtMessageInfoCallback callback, void* user);

    // Readers of the replies, each on the reply as received (UTF-8); those whose replies carry message
    // texts convert it to the system code page themselves.
    static int ParseSetMsgStatusRet(const std::string& reply, tagSetMsgStatusRet& ret);
    static int ParseGetMessageInfoExRet(const std::string& reply, tagGetMessageInfoExRet& ret);
    static int ParseDelMsgRet(const std::string& reply, tagDelMsgRet& ret);
    static int ParseDelCatalogMsgRet(const std::string& reply, tagDelCatalogMsgRet& ret);
    static int ParseAddMsgRet(const std::string& reply, tagAddMsgRet& ret);
    // Reads the message and its receipts, then saves its parts (BeginParseAttachment), whose result
    // is the parser's.
    static int ParseGetUniMsgByIDRet(const std::string& reply, tagGetUniMsgByIDRet& ret);
    static int ParseGetUniMsgRet(const std::string& reply, tagGetUniMsgRet& ret);
    static int ParseGetUnreadMsgSumRet(const std::string& reply, tagGetUnreadMsgSumRet& ret);
    static int ParseSetMsgCmtRet(const std::string& reply, tagSetMsgCmtRet& ret);
    static int ParseGetOnlinMsgFlgRet(const std::string& reply, tagGetOnlineMsgFlgRet& ret);
    static int ParseMvMsgRet(const std::string& reply, tagMvMsgRet& ret);
    static int ParseGetMsgContactsRet(std::string reply, tagGetMsgContactsRet& ret);
    static int ParseSetRptRet(std::string reply, tagSetRptRet& ret);
    static int ParseMgtMessageInfo(std::string reply, tagMgtMessageInfoRet& ret);

    // MMS parts of a fetched message (IMsgAttachment.cpp). Each part is saved in turn, from the next
    // Base64 block behind the reply's XML or, when it has a url, from that address; the first failure
    // ends the saving and is the result (parts saved before it keep their localPath). 0 also when the
    // message has no parts (no folder is made then).
    static int BeginParseAttachment(const std::string& reply, tagGetUniMsgByIDRet& ret);
    // Makes each missing level of the message's folder; 1 with folder set, 0 when a level cannot be made.
    static int CreateMsgAttachmentPath(std::string& folder, const std::string& msgID);
    // Writes the next Base64 block behind "</result>" (from position on) to path and moves position
    // behind it; 0, or -1 when there is no block, it is no Base64 or the file cannot be written.
    static int parseMsgAttachMent(const std::string& reply, const std::string& path, int& position);
    // Fetches the part's url (Base64 text) with the session's header block and writes the decoded bytes
    // to path; 0, or -50.
    static int DownLoadMsgAttachmentByURL(std::vector<tagMsgCtn>::iterator part, std::string& path);

private:
    friend struct CMsgProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
