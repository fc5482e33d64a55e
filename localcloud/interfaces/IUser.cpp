// The user interface "/devapp/IUser" (signed in):
//   getDiskInfo  <MSISDN>       -> <result resultCode="0"><diskInfo><freeDiskSize/><diskSize/></diskInfo>
//                                  sizes in whole megabytes; the number must be the caller's own
//   getLoginLog  <user>, <type> -> <result resultCode="0"><loginLog>...</loginLog>: the caller's current
//                                  session as the one login it remembers
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

#include <algorithm>

namespace localcloud {

namespace {

// Answers two read-only questions of a signed-in caller, about the room on the disk and the
// current session, and changes nothing. Both handlers first compare the account named in the body
// with the caller's own, then load the account row by id and build the XML reply. They read
// m_caller, so their routes are registered with EAuth::Session.
constexpr int64_t kMegabyte = 1 << 20;

void GetDiskInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    // A missing element reads as an empty string, so leaving the number out is refused like a
    // wrong one.
    if (request.Root().child("MSISDN").text().get() != request.m_caller.account)
        return reply.Result(kResultForbidden, "the disk of another account");
    const auto account = cloud.Accounts().FindById(request.m_caller.accountId);
    if (!account)
        return reply.Result(kResultAccountMissing);
    const int64_t used = cloud.Disk().UsedBytes(account->id);
    pugi::xml_document doc;
    pugi::xml_node info = NewResult(doc, 0).append_child("diskInfo");
    // Clamped before the division, so a disk over its quota reports 0, not a negative size.
    // Fractions are dropped: quota 10485760 with 3145729 used leaves 7340031 bytes, reported as 6.
    AddText(info, "freeDiskSize", std::to_string(std::max<int64_t>(0, account->quota - used) / kMegabyte));
    AddText(info, "diskSize", std::to_string(account->quota / kMegabyte));
    reply.Xml(doc);
}

void GetLoginLog(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (request.Root().child("user").text().get() != request.m_caller.account)
        return reply.Result(kResultForbidden, "the log of another account");
    const auto account = cloud.Accounts().FindById(request.m_caller.accountId);
    CCredential credential;
    std::optional<CSessionRow> session;
    // The kind, issue time and id are in the session row, which is found again by the token in the
    // Authorization header.
    if (CAuth::ParseBasic(request.Header("Authorization"), credential))
        session = cloud.Sessions().Find(credential.token);
    // One code covers a missing account, an unreadable header and an unknown token; both rows are
    // dereferenced below.
    if (!account || !session)
        return reply.Result(kResultAccountMissing);
    pugi::xml_document doc;
    pugi::xml_node log = NewResult(doc, 0).append_child("loginLog");
    AddText(log, "usr", account->account);
    AddText(log, "userID", account->userId);
    AddText(log, "loginType", session->kind);
    AddText(log, "clientType", "PC");
    // Address and client version come from this request, not from the moment of login.
    AddText(log, "clientIP", request.m_remoteAddr);
    AddText(log, "proxyIp", "");
    AddText(log, "mac", "");
    AddText(log, "clientVersion", request.Header("x-UserAgent"));
    AddText(log, "loginTime", CClock::Stamp(session->issued));
    AddText(log, "aasLoginID", std::to_string(session->id));
    AddText(log, "status", "0");
    AddText(log, "statusText", "success");
    reply.Xml(doc);
}

} // namespace

void RegisterIUser(CRouter& router, CCloud& cloud)
{
    router.AddXml("/devapp/IUser", "getDiskInfo", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) { GetDiskInfo(cloud, request, reply); });
    router.AddXml("/devapp/IUser", "getLoginLog", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) { GetLoginLog(cloud, request, reply); });
}

} // namespace localcloud
