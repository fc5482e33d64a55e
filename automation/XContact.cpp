// XContact: the page's address book on the operator's open platform. A contact list is served from the
// account's contact cache (ContactCache.h) when it can be read; otherwise, and for contact types, the
// service checks the messenger account's cloud account (registering one), waits for the open
// platform's token and asks the platform through the SDK. Lists reach the page as messages 1075 and
// 1076 (ResultDelivery.h); the account check and the registration answer at once.
//
// The page's thread blocks in the account check, the registration, the cache's lock retries and the
// token wait, each bounded: the cache gives up after its tries (never waiting for a folder that does
// not exist), the token wait after kTokenWait, and a token request that could not be started is not
// waited for at all. The account-server token is never logged, only whether one is there.
#include "CFileLogger.h"
#include "ContactCache.h"
#include "MosselMembers.h"
#include "MosselServices.h"
#include "ResultDelivery.h"
#include "ScriptArgs.h"

#include "inc/server/src/AdressOPRecords.h"
#include "platform/com/BStr.h"
#include "platform/core/TextCodec.h"
#include "sdk/KestrelSdk.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace mossel {

namespace {

constexpr const char* kListContacts = "listContactByUserId";
constexpr const char* kListTypes = "listContactTypeByUserId";
// The platform answers a token request within seconds; a page must not hang on one that never comes.
constexpr std::chrono::seconds kTokenWait{30};
constexpr int kTokenTimedOut = -1;

// The last token answer, for the one request awaited (its number travels as the user pointer, so a
// late answer to a request given up on is dropped). Never destroyed: an SDK thread may answer while
// the process ends.
struct TokenWait
{
    std::mutex lock;
    std::condition_variable arrived;
    uintptr_t awaited = 0;
    uintptr_t lastRequest = 0;
    bool done = false;
    int code = 0;
    tagAuthGetTokenRet ret;
};

TokenWait& Token()
{
    static TokenWait* wait = new TokenWait;
    return *wait;
}

void AuthGetTokenCallback(int code, const tagAuthGetTokenRet& ret)
{
    TokenWait& w = Token();
    std::lock_guard lock(w.lock);
    if (reinterpret_cast<uintptr_t>(ret.pUser) != w.awaited || w.awaited == 0)
        return;
    w.code = code;
    w.ret = ret;
    w.done = true;
    w.arrived.notify_all();
}

// The open platform's token: 0 when it arrived and was granted, else the code to give the page.
int WaitForToken()
{
    TokenWait& w = Token();
    uintptr_t request = 0;
    {
        std::lock_guard lock(w.lock);
        request = ++w.lastRequest;
        w.awaited = request;
        w.done = false;
    }
    const tagAuthGetTokenParam param;
    tagAuthGetTokenRet ret;
    const int started = ::authGetToken(param, ret, reinterpret_cast<void*>(&AuthGetTokenCallback),
                                       reinterpret_cast<void*>(request));
    std::unique_lock lock(w.lock);
    if (started != 0) {
        w.awaited = 0;
        MOSSEL_LOG_NAMED("CXContact::listContactOrTypeByUserId", Error,
                         "Kestrel_SDK::authGetToken could not start, RetCode: %d", started);
        return started;
    }
    const bool answered = w.arrived.wait_for(lock, kTokenWait, [&] { return w.done; });
    w.awaited = 0;
    if (!answered) {
        MOSSEL_LOG_NAMED("CXContact::listContactOrTypeByUserId", Error,
                         "Kestrel_SDK::authGetToken gave no answer");
        return kTokenTimedOut;
    }
    // A refusal in the answer (code 0, error_code not) is the platform's code, never a 0 that reads as
    // success.
    return w.code != 0 ? w.code : w.ret.error_code;
}

HRESULT GiveContactCode(LONG* retVal, LONG value)
{
    if (retVal)
        *retVal = value;
    return S_OK;
}

HRESULT GiveContactText(BSTR* retVal, const std::string& narrow)
{
    if (!retVal)
        return E_POINTER;
    *retVal = narrow.empty() ? nullptr : AnsiToBStr(narrow);
    return narrow.empty() || *retVal ? S_OK : E_OUTOFMEMORY;
}

// The portal's answer: its error_code when it gave one, else the SDK's result.
int PortalCode(int result, const std::string& errorCode)
{
    return errorCode.empty() ? result : static_cast<int>(std::atol(errorCode.c_str()));
}

// The contact-list request from the page's query object; false when it is no such object or its
// contactIdList is no list of IDs.
bool ReadQuery(IDispatch* queryString, tagItemGetListParam& param)
{
    using I = IXContactOrTypeQueryString;
    I* query = nullptr;
    if (!queryString || FAILED(queryString->QueryInterface(I::kIid, reinterpret_cast<void**>(&query))))
        return false;
    const auto text = [query](HRESULT (I::*get)(BSTR*)) {
        BSTR value = nullptr;
        (query->*get)(&value);
        std::string out = AnsiText(value);
        SysFreeString(value);
        return out;
    };
    param.hasMobile = text(&I::get_hasMobile);
    param.hasEmail = text(&I::get_hasEmail);
    param.commonFlag = text(&I::get_commonlyFlag);
    param.dataFromFlag = text(&I::get_dataFromFlag);
    param.syncMobileFlag = text(&I::get_syncMobileFlag);
    param.blackFlag = text(&I::get_blackFlag);
    VARIANT ids;
    VariantInit(&ids);
    query->get_contactIdList(&ids);
    const bool listed = ids.vt == VT_EMPTY || SUCCEEDED(ReadIdList(ids, param.contactIds));
    VariantClear(&ids);
    param.offset = text(&I::get_offset);
    param.rowCount = text(&I::get_rowCount);
    param.sort = "1";
    query->Release();
    return listed;
}

} // namespace

class CXContact final : public CXContactMembers<CXContact>
{
public:
    HRESULT CheckNimbraAccountOpened(LONG* retVal) override
    {
        static constexpr const char* kFunction = "CXContact::CheckNimbraAccountOpened";
        std::string token = AasToken();
        if (token.empty()) {
            const int result = getTokenByDomain("AAS", token);
            MOSSEL_LOG_NAMED(
                kFunction, Info,
                "CXContact::CheckNimbraAccountOpened(), call Kestrel_SDK::getTokenByDomain(), result = "
                "%d, AASToken of %zu characters",
                result, token.size());
        }
        tagNimbraThirdLoginParam param;
        param.strCredential = token;
        param.strType = "qztoken";
        tagNimbraLoginShowRet ret;
        const int code = PortalCode(::NimbraThirdLogin(param, ret, nullptr, nullptr), ret.strErrorCode);
        m_addressBookToken = ret.strSt;
        PutErrMsg(ret.strMsg);
        MOSSEL_LOG_NAMED(kFunction, Debug, "Kestrel_SDK::NimbraThirdLogin, ErrorCode:%d [%s]", code,
                         ret.strMsg.c_str());
        return GiveContactCode(retVal, code);
    }
    HRESULT RegNimbraThirdAndLogin(LONG* retVal) override
    {
        std::string token = AasToken();
        if (token.empty())
            getTokenByDomain("AAS", token);
        tagNimbraRegisterAndLoginParam param;
        param.strCredential = token;
        param.strType = "qztoken";
        tagNimbraRegisterAndLoginRet ret;
        const int code = PortalCode(::NimbraRegisterAndLogin(param, ret, nullptr, nullptr), ret.strErrorCode);
        PutErrMsg(ret.strMsg);
        MOSSEL_LOG_NAMED("CXContact::RegNimbraThirdAndLogin", Debug,
                         "Kestrel_SDK::NimbraRegisterAndLogin, ErrorCode:%d [%s]", code, ret.strMsg.c_str());
        return GiveContactCode(retVal, code);
    }
    // The contact list from the cache when it can be read; contact types, and contacts without a cache,
    // from the open platform. clientId, userMobile and token are not used.
    HRESULT listContactOrTypeByUserId(BSTR, BSTR, BSTR, BSTR action, IDispatch* queryString,
                                      LONG* retVal) override
    {
        const std::string act = AnsiText(action);
        const bool contacts = act == kListContacts;
        if (!contacts && act != kListTypes)
            return GiveContactCode(retVal, -1);
        if (contacts && FromCache())
            return S_OK;
        tagItemGetListParam query;
        if (contacts && !ReadQuery(queryString, query)) {
            GiveContactCode(retVal, -1);
            return E_INVALIDARG;
        }
        LONG code = 0;
        CheckNimbraAccountOpened(&code);
        if (code != 0)
            RegNimbraThirdAndLogin(&code);
        if (code != 0) {
            GiveContactCode(retVal, code);
            return S_FALSE;
        }
        if (const int token = WaitForToken(); token != 0) {
            GiveContactCode(retVal, token);
            return S_FALSE;
        }
        if (contacts) {
            tagItemGetListRet ret;
            return GiveContactCode(
                retVal, ::itemGetList(query, ret, reinterpret_cast<void*>(&ListContactCallback), nullptr));
        }
        const tagGroupGetListParam param;
        tagGroupGetListRet ret;
        return GiveContactCode(
            retVal, ::groupGetList(param, ret, reinterpret_cast<void*>(&ListContactTypeCallback), nullptr));
    }
    // The contact edits are not offered: they answer S_OK and leave retVal alone.
    HRESULT updateContactInfo(VARIANT, LONG*) override { return S_OK; }
    HRESULT addContactInfo(VARIANT, LONG*) override { return S_OK; }
    HRESULT delContactInfo(BSTR, LONG*) override { return S_OK; }
    HRESULT getAuthToken(BSTR, BSTR* retVal) override { return GiveContactText(retVal, m_addressBookToken); }

private:
    std::string AasToken()
    {
        BSTR value = nullptr;
        get_AASToken(&value);
        std::string token = AnsiText(value);
        SysFreeString(value);
        return token;
    }
    void PutErrMsg(const std::string& text)
    {
        plat::CBStr value;
        *value.Out() = AnsiToBStr(text);
        put_ErrMsg(value.Get());
    }
    // The cache's contacts posted as message 1076; false when the cache cannot be used.
    bool FromCache()
    {
        BSTR value = nullptr;
        get_AccountNum(&value);
        const std::string account = plat::TextCodec::AnsiToUtf8(AnsiText(value));
        SysFreeString(value);
        tagItemGetListRet ret;
        const ECacheRead read = ReadContactCache(account, ret.items);
        if (read != ECacheRead::Read) {
            MOSSEL_LOG_NAMED("CXContact::listContactOrTypeByUserId", Info,
                             "The contact cache cannot be used (%d); asking the open platform",
                             static_cast<int>(read));
            return false;
        }
        ret.error_code = 0;
        ListContactCallback(0, ret);
        return true;
    }

    std::string m_addressBookToken;
};

IClassFactory* MakeXContactFactory()
{
    return plat::MakeFactory<CSingletonFactory<CXContact>>();
}

} // namespace mossel
