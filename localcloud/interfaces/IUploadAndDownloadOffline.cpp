// Offline tasks, interface "/devapp/IUploadAndDownload" (signed in; MSISDN, when given, must be the
// caller's own). The bodies carry a prolog of their own and may end in CR LF; values arrive XML-escaped.
//
//   addOffLineTask     <MSISDN/><url/>                      -> <result/>; a new task in state 1
//   getOffLine         <MSISDN/><status/><startNumber/><endNumber/>
//       -> <array length><offLine><contentID/><dlUrl/><decodeUrl/><urlHash/><priority/><ctnName/><state/>
//          <startTime/><createTime/><endTime/><revSize/><totalSize/></offLine>*</array>
//          (status 0: every task; startNumber..endNumber from 1, 0 and 0 for all; see OfflineTasks.h);
//          decodeUrl is the address as it was added
//   updateOffLineTask  <MSISDN/><array length><offline><contentID/><dlUrl/><decodeUrl/><urlHash/>
//                      <priority/></offline>*</array><state/>
//       -> <result/>: each named task (by content id, else by urlHash) gets the state; 204029400 when
//          one of them is not there
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/TransferCommon.h"
#include "localcloud/store/OfflineTasks.h"

namespace localcloud {

namespace {

void AddOffLineTask(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const std::string url = in.child("url").text().get();
    if (url.empty())
        return reply.Result(kResultBadRequest, "no address");
    COfflineRow row;
    reply.Result(COfflineTasks::Add(cloud, request.m_caller.accountId, url, row));
}

void GetOffLine(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const auto rows = COfflineTasks::List(
        cloud, request.m_caller.accountId, static_cast<int>(DecimalOr(in.child("status").text().get(), 0)),
        static_cast<int>(DecimalOr(in.child("startNumber").text().get(), 0)),
        static_cast<int>(DecimalOr(in.child("endNumber").text().get(), 0)));
    pugi::xml_document doc;
    pugi::xml_node array = NewResult(doc, kOk).append_child("array");
    array.append_attribute("length") = static_cast<unsigned long long>(rows.size());
    for (const COfflineRow& row : rows) {
        pugi::xml_node task = array.append_child("offLine");
        AddText(task, "contentID", row.contentId);
        AddText(task, "dlUrl", row.url);
        AddText(task, "decodeUrl", row.url);
        AddText(task, "urlHash", row.urlHash);
        AddText(task, "priority", row.priority);
        AddText(task, "ctnName", row.name);
        AddText(task, "state", std::to_string(row.state));
        AddText(task, "startTime", row.startTime);
        AddText(task, "createTime", row.createTime);
        AddText(task, "endTime", row.endTime);
        AddText(task, "revSize", std::to_string(row.received));
        AddText(task, "totalSize", std::to_string(row.total));
    }
    reply.Xml(doc);
}

void UpdateOffLineTask(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "MSISDN"))
        return reply.Result(kResultForbidden, "not the caller's account");
    const int state = static_cast<int>(DecimalOr(in.child("state").text().get(), -1));
    if (state < 0)
        return reply.Result(kResultBadRequest, "bad state");
    int result = kOk;
    for (const pugi::xml_node task : in.child("array").children("offline")) {
        const int changed =
            COfflineTasks::SetState(cloud, request.m_caller.accountId, task.child("contentID").text().get(),
                                    task.child("urlHash").text().get(), state);
        if (changed < 0)
            return reply.Result(kResultInternal);
        if (changed == 0)
            result = kResultContentMissing;
    }
    reply.Result(result);
}

} // namespace

void RegisterIUploadAndDownloadOffline(CRouter& router, CCloud& cloud)
{
    COfflineTasks::Open(cloud);
    router.AddXml(kTransferPath, "addOffLineTask", EAuth::Session, Bound(cloud, AddOffLineTask));
    router.AddXml(kTransferPath, "getOffLine", EAuth::Session, Bound(cloud, GetOffLine));
    router.AddXml(kTransferPath, "updateOffLineTask", EAuth::Session, Bound(cloud, UpdateOffLineTask));
}

} // namespace localcloud
