// CIAdressOP: the client of the open platform's address book. Unlike the cloud-disk classes it sends
// signed form POSTs and reads XML (the token) or JSON (groups, contacts) replies:
//
//   authGetToken  "/auth/getToken.xml"   ssoToken ("BrindleHao") -> "access_token", "access_secret"
//   groupGetList  "/group/getList.json"  contact groups             (kind 9001)
//   itemGetList   "/item/getList.json"   contacts, numbers normalised, names with their pinyin (9002)
//
// Every request carries the app key and a fresh once-value and is signed with SHA-1 over its sorted
// parameters followed by the app secret (and, for the lists, the access secret); the secrets are never
// sent and never logged. The base address, the app key and the app secret are settings of
// sdkconfig.ini (PellowOPAPIUrl, PellowOPApp_key, PellowOPApp_secret), read at every request; the
// tokens come from CLogin's per-domain store, read at every request too.
//
// Sources: IAdressOP.cpp (signed frame, token), IAdressOPList.cpp (the two list requests),
// IAdressOPReaders.cpp (the JSON readers and number normalising). The class keeps no state; a null
// callback makes a call blocking, otherwise it is started and its result arrives through
// CServerCallBack with the callback as key.
#pragma once

#include "inc/server/src/AdressOPRecords.h"

#include <string>
#include <utility>
#include <vector>

class CIAdressOP
{
public:
    using AuthGetTokenCallback = void (*)(int result, const tagAuthGetTokenRet& ret);
    using GroupGetListCallback = void (*)(int result, const tagGroupGetListRet& ret);
    using ItemGetListCallback = void (*)(int result, const tagItemGetListRet& ret);

    CIAdressOP() = delete;

    // Each returns: blocking, the transport's code or the reader's result (ret filled); started, the
    // transport's start result. -2 ("Not Init!") when PellowOPAPIUrl is not set: nothing is sent.
    static int authGetToken(const tagAuthGetTokenParam& param, tagAuthGetTokenRet& ret,
                            AuthGetTokenCallback callback, void* user);
    static int groupGetList(const tagGroupGetListParam& param, tagGroupGetListRet& ret,
                            GroupGetListCallback callback, void* user);
    static int itemGetList(const tagItemGetListParam& param, tagItemGetListRet& ret,
                           ItemGetListCallback callback, void* user);

    // Readers of the replies as received (UTF-8). The token reader stores the pair in CLogin only when
    // the platform says 0 and both are present. The JSON readers never throw: a member of an
    // unexpected type ends that entry, which is kept as far as it was read. -50 when the reply is not
    // what the reader expects at all.
    static int ParseAuthGetTokenRet(const std::string& reply, tagAuthGetTokenRet& ret);
    static int ParseGroupGetListRet(const std::string& reply, tagGroupGetListRet& ret);
    static int ParseItemGetListRet(const std::string& reply, tagItemGetListRet& ret);

private:
    friend struct CIAdressOPProbe; // tests reach the encoders and the number helpers

    // One parameter of a signed request, in body order.
    using Param = std::pair<std::string, std::string>;

    // Signs params (sorted by name) + app secret + extraSecret, writes the body in the given order
    // (a leading "&" when leadingAmp), and posts it. Blocking: the transport's code, or 0 with the
    // reply. Started: the start result.
    static int PostSigned(const char* function, const char* path, const std::vector<Param>& params,
                          bool leadingAmp, const std::string& extraSecret, void* key, void* user,
                          std::string& reply);
    // A list request: params followed by the platform's common ones (sdk_from, app_key, access_token,
    // version, once), signed with the access secret as well.
    static int PostList(const char* function, const char* path, std::vector<Param> params, bool leadingAmp,
                        void* key, void* user, std::string& reply);
    // The completion of a started request: forgets its once entry, then hands over to the dispatcher.
    static void SignedCompletion(const std::string& body, int status, void* key, void* user,
                                 const std::string& statusText);

    // text up to and including the first flag, followed by the URL-encoded rest; "" without a flag.
    static std::string UrlEncodeFromFlag(const std::string& text, const std::string& flag);
    // The last 11 digits of number (fewer when it has fewer), everything else dropped.
    static std::string DealPhoneNo(const std::string& number);
    // out = DealPhoneNo of every entry of in (in and out may be one list).
    static void DealPhoneNoVec(const std::vector<std::string>& in, std::vector<std::string>& out);
    static void addVec(std::vector<std::string>& destination, const std::vector<std::string>& source);
    // The first bytes of text, at most maxBytes, ending on a whole character of the system code page.
    static std::string CutOnCharacter(const std::string& text, size_t maxBytes);
};
