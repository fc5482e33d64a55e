// CIAdressOP: the two list requests of the address book, contact groups and contacts (see IAdressOP.h).
// Both are signed with the access secret after the app secret.
#include "inc/server/src/IAdressOP.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/Login.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "service/IConfig.h"

#include <json/json.h>

namespace {

// The request record as a JSON object of its non-empty fields; null when every field is empty (the
// platform reads that as "no filter").
std::string ItemsJson(const tagItemGetListParam& param)
{
    Json::Value items;
    const std::pair<const char*, const std::string*> texts[] = {
        {"ccEnable", &param.ccEnable},
        {"matchHint", &param.matchHint},
        {"filterChar", &param.filterChar},
        {"hasMobile", &param.hasMobile},
        {"hasEmail", &param.hasEmail},
        {"operator", &param.operator_},
        {"commonFlag", &param.commonFlag},
        {"dataFromFlag", &param.dataFromFlag},
        {"syncMobileFlag", &param.syncMobileFlag},
        {"blackFlag", &param.blackFlag},
    };
    for (const auto& [name, value] : texts) {
        if (!value->empty())
            items[name] = *value;
    }
    for (const std::string& id : param.contactIds)
        items["contactIds"].append(id);
    for (const std::string& id : param.groupIds)
        items["groupIds"].append(id);
    const std::pair<const char*, const std::string*> paging[] = {
        {"withGroup", &param.withGroup},
        {"offset", &param.offset},
        {"rowCount", &param.rowCount},
        {"sort", &param.sort},
    };
    for (const auto& [name, value] : paging) {
        if (!value->empty())
            items[name] = *value;
    }
    // Compact, members in byte order of their keys, texts as given (no \u escaping).
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, items);
}

} // namespace

int CIAdressOP::PostList(const char* function, const char* path, std::vector<Param> params, bool leadingAmp,
                         void* key, void* user, std::string& reply)
{
    std::string once;
    CToolsHelp::GetMD5_GUID(once);
    CLogin* const login = CLogin::getLoginInstance();
    const Param common[] = {
        {"sdk_from", "C++"},
        {"app_key", CIConfig::GetConfigParam()->PellowOPApp_key},
        {"access_token", login->GetTokenByDomain("access_token")},
        {"version", "1.0"},
        {"once", once},
    };
    params.insert(params.end(), std::begin(common), std::end(common));
    return PostSigned(function, path, params, leadingAmp, login->GetTokenByDomain("access_secret"), key, user,
                      reply);
}

int CIAdressOP::groupGetList(const tagGroupGetListParam&, tagGroupGetListRet& ret,
                             GroupGetListCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CIAdressOP::groupGetList");
    std::string reply;
    const int result = PostList("CIAdressOP::groupGetList", "/group/getList.json", {}, true,
                                reinterpret_cast<void*>(callback), user, reply);
    if (callback || result != 0)
        return result;
    return ParseGroupGetListRet(reply, ret);
}

int CIAdressOP::itemGetList(const tagItemGetListParam& param, tagItemGetListRet& ret,
                            ItemGetListCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CIAdressOP::itemGetList");
    // items is percent-encoded like every other value: a search text holding "&" or "=" must not
    // become parameters of its own. The signature covers the JSON text as it is.
    std::string reply;
    const int result =
        PostList("CIAdressOP::itemGetList", "/item/getList.json", {{"items", ItemsJson(param)}}, false,
                 reinterpret_cast<void*>(callback), user, reply);
    if (callback || result != 0)
        return result;
    return ParseItemGetListRet(reply, ret);
}
