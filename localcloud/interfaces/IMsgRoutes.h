// The routes of the message interfaces, split by what they do, over one message store (CMessages)
// that RegisterIMsg (IMsg.cpp) opens; and the small request helpers they share.
//
//   IMsgBackup.cpp   /extIntf/IMessage addMsg, getUniMsgByID; /devapp/IMessage getUniMsg;
//                    GET /mms/part/<phyFileID>
//   IMsgManage.cpp   setMsgStatus, delMsg, mgtMessageInfo (/devapp/IMessage); setMsgCmt, mvMsg,
//                    setRpt (/bellwortApp/devapp/IMessage); delCatalogMsg (/devapp/ICatalog)
//   IMsgQuery.cpp    getMessageInfoEx, getMsgContacts (/devapp/IMessage); getUnreadMsgSum,
//                    getOnlineMsgFlg (/bellwortApp/devapp/IMessage)
//   IMsgControl.cpp  POST /localcloud/control/messages: a message exactly as a test gives it
//
// Every route is signed in; an account named in a request must be the caller's own or empty.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace localcloud {

class CCloud;
class CMessages;
class CReply;
class CRequest;
class CRouter;

using MessageStore = std::shared_ptr<CMessages>;

void AddIMsgBackupRoutes(CRouter& router, CCloud& cloud, const MessageStore& store);
void AddIMsgManageRoutes(CRouter& router, CCloud& cloud, const MessageStore& store);
void AddIMsgQueryRoutes(CRouter& router, CCloud& cloud, const MessageStore& store);
void AddIMsgControlRoutes(CRouter& router, CCloud& cloud, const MessageStore& store);

// True when given is empty or the caller's account; otherwise the refusal is answered.
bool OwnMessageAccount(const CRequest& request, const std::string& given, CReply& reply);
// The texts of a list element's children (a "length" attribute is not trusted).
std::vector<std::string> ListItems(const pugi::xml_node& list);
// Answers the store's code: 0 as success, kResultMessageMissing with its text, anything else as a
// failure of the store.
void StoreResult(CReply& reply, int rc);

} // namespace localcloud
