// Share notices "/devapp/brume_message.IMessage" (signed in). Nothing is sent from here: a notice
// that is well formed is accepted and kept in the outbox (CNoticeOutbox), which the control route
// GET /localcloud/control/notices shows.
//   sendNotifySMS   <sendNotifySMSReq><account/><type/><linkID/><recvMSISDN length="n"><item/>...
//   sendNotifyEmail <sendNotifyEmailReq><account/><type/><linkID/><recvEmail length="n"><item/>...
// -> <result resultCode="0" desc="..."/>. Refused: another account (200000403), no link id, a type
// that is no number, a length that differs from the items or no receiver at all (200000400).
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

#include <cstdlib>
#include <string>

namespace localcloud {

namespace {

bool IsNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void SendNotice(CCloud& cloud, CRequest& request, CReply& reply, const char* requestName, const char* listName)
{
    const pugi::xml_node req = request.Root().child(requestName);
    if (req.child("account").text().get() != request.m_caller.account)
        return reply.Result(kResultForbidden, "a notice in another account's name");
    const pugi::xml_node list = req.child(listName);
    size_t items = 0;
    for (pugi::xml_node item = list.child("item"); item; item = item.next_sibling("item")) {
        if (std::string(item.text().get()).empty())
            return reply.Result(kResultBadRequest, "an empty receiver");
        ++items;
    }
    if (std::string(req.child("linkID").text().get()).empty() || !IsNumber(req.child("type").text().get()) ||
        !IsNumber(list.attribute("length").value()) ||
        std::strtoull(list.attribute("length").value(), nullptr, 10) != items)
        return reply.Result(kResultBadRequest, "a notice needs a link id, a type and its receivers");
    if (items == 0)
        return reply.Result(kResultBadRequest, "a notice without receivers");
    CNotice notice;
    notice.kind = std::string(listName) == "recvEmail" ? "email" : "sms";
    notice.account = request.m_caller.account;
    notice.type = std::strtoll(req.child("type").text().get(), nullptr, 10);
    notice.linkId = req.child("linkID").text().get();
    for (pugi::xml_node item = list.child("item"); item; item = item.next_sibling("item"))
        notice.receivers.push_back(item.text().get());
    cloud.Notices().Add(std::move(notice));
    reply.Result(0, "success");
}

} // namespace

void RegisterNotify(CRouter& router, CCloud& cloud)
{
    router.AddXml("/devapp/brume_message.IMessage", "sendNotifySMS", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) {
                      SendNotice(cloud, request, reply, "sendNotifySMSReq", "recvMSISDN");
                  });
    router.AddXml("/devapp/brume_message.IMessage", "sendNotifyEmail", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) {
                      SendNotice(cloud, request, reply, "sendNotifyEmailReq", "recvEmail");
                  });
}

} // namespace localcloud
