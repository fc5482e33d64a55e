// The service settings "/devapp/brume_user.IUser" (signed in); the one setting is loginNotify
// ("0" or "1", "0" until set), kept per account in T_SVC_SETTING:
//   getSvcSetting <getSvcSettingReq><account/>             -> <result resultCode="0" desc="...">
//                                                             <getSvcSettingRes><loginNotify/>
//   setSvcSetting <setSvcSettingReq><account/><loginNotify/> -> <result resultCode="0" desc="..."/>
// The account must be the caller's own.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// ACCOUNT_ID as primary key limits an account to one row, and it is the unique key that the ON
// CONFLICT clause in SetSvcSetting needs.
const CSchemaPart kSchema = {
    "svcsetting",
    {"CREATE TABLE T_SVC_SETTING (ACCOUNT_ID INTEGER PRIMARY KEY REFERENCES T_ACCOUNT(ACCOUNT_ID),"
     " LOGIN_NOTIFY TEXT NOT NULL DEFAULT '0')"},
};

// On false the refusal is already in the reply, so the caller must return without writing another.
bool OwnAccount(const CRequest& request, const pugi::xml_node& req, CReply& reply)
{
    // pugixml reads a missing element as empty text, so a request without an account is compared
    // as "" and does not match a named caller.
    if (req.child("account").text().get() == request.m_caller.account)
        return true;
    reply.Result(kResultForbidden, "the settings of another account");
    return false;
}

void GetSvcSetting(CCloud& cloud, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, request.Root().child("getSvcSettingReq"), reply))
        return;
    // Stands when the account has no row yet, so reading a setting never stored gives "0" and
    // inserts nothing.
    std::string loginNotify = "0";
    CStatement query = cloud.Db().Prepare("SELECT LOGIN_NOTIFY FROM T_SVC_SETTING WHERE ACCOUNT_ID = ?");
    query.Bind(1, request.m_caller.accountId);
    // A false Step means either no row or a failure; Error() tells them apart, so a database fault
    // is not reported as "0".
    if (query.Step())
        loginNotify = query.Text(0);
    else if (query.Error() != 0)
        return reply.Result(kResultInternal, "the settings cannot be read");
    pugi::xml_document doc;
    AddText(NewResult(doc, 0, "success").append_child("getSvcSettingRes"), "loginNotify", loginNotify);
    reply.Xml(doc);
}

void SetSvcSetting(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node req = request.Root().child("setSvcSettingReq");
    if (!OwnAccount(request, req, reply))
        return;
    const std::string loginNotify = req.child("loginNotify").text().get();
    // Compared as exact text before any write: "1" passes, while "01", "true" or a missing element
    // is refused and the stored value stays.
    if (loginNotify != "0" && loginNotify != "1")
        return reply.Result(kResultBadRequest, "loginNotify is 0 or 1");
    // The first call inserts the row and later ones overwrite it; excluded is the row that was
    // offered. Setting "1" and then "0" leaves one row holding "0".
    const int rc = cloud.Db()
                       .Prepare("INSERT INTO T_SVC_SETTING (ACCOUNT_ID, LOGIN_NOTIFY) VALUES (?, ?)"
                                " ON CONFLICT(ACCOUNT_ID) DO UPDATE SET LOGIN_NOTIFY = excluded.LOGIN_NOTIFY")
                       .Bind(1, request.m_caller.accountId)
                       .Bind(2, loginNotify)
                       .Run();
    reply.Result(rc == 0 ? 0 : kResultInternal, rc == 0 ? "success" : "the settings cannot be stored");
}

} // namespace

void RegisterIBrume_user(CRouter& router, CCloud& cloud)
{
    // Applied before the routes are added, since both handlers query this table.
    cloud.Db().ApplySchema(kSchema);
    // The handler holds cloud by reference, so cloud must outlive the router's use of it.
    router.AddXml("/devapp/brume_user.IUser", "getSvcSetting", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) { GetSvcSetting(cloud, request, reply); });
    router.AddXml("/devapp/brume_user.IUser", "setSvcSetting", EAuth::Session,
                  [&cloud](CRequest& request, CReply& reply) { SetSvcSetting(cloud, request, reply); });
}

} // namespace localcloud
