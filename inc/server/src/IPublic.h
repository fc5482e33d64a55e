// CIPublic: the client of the application server's common interface "/devapp/ICommon", whose one
// request, getCommConfig, fetches the server's public configuration as key and value pairs with a
// version (the share window reads "common.sharePageNums", the most share targets picked at once).
// CAas::InitServer hands it the session after every sign-in and token change (InitIPublic); the SDK
// facade's GetCommConfig calls getCommConfig, blocking or with a result function registered
// beforehand under kind 9401; the dispatcher calls ParseGetCommConfig.
#pragma once

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerDefine.h"

#include <map>
#include <string>

struct tagConfigInfoRet : tagRetHead
{
    std::map<std::string, std::string> mapPairs; // one entry per key; a later pair replaces an earlier
    std::string strVersion;
};

class CIPublic
{
public:
    using GetCommConfigCallback = void (*)(int result, const tagConfigInfoRet& ret);

    CIPublic() = default;
    ~CIPublic() = default;

    static void InitIPublic(const std::string& user, const std::string& oseUrl, const std::string& token,
                            const std::string& deviceId, const std::string& sessionId);

    // -2 before the first init (nothing sent). A null callback blocks: the transport's code, or the
    // reader's result for ret. Otherwise the request is started with the callback as key and the user
    // value handed on; the start result, ret untouched.
    static int getCommConfig(const std::string& version, tagConfigInfoRet& ret,
                             GetCommConfigCallback callback, void* user);

    // The reply as received (UTF-8): -50 without the root "result", without a numeric resultCode or
    // without "configInfo"; a code other than 0 is returned with ret untouched; otherwise 0 with the
    // pairs added to ret and its version replaced. The HTTP status is not looked at.
    static int ParseGetCommConfig(const std::string& reply, tagConfigInfoRet& ret);

private:
    friend struct CPublicProbe; // tests read the session

    // A copy of the session (account, address, header block), taken whole under the shared lock.
    static tagServerBlock GetHttpHeader();

    static tagServerBlock m_block;
};
