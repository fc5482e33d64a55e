// CAas: the sign-in with another service's credential, "/varrow/thirdlogin.do".
//
// One sign-in makes at most three requests: over plain HTTP with an encrypted exchange (a fresh
// 16-byte session key travels in "x-SKey", enciphered under the server certificate's public key; the
// body and the reply are AES-enciphered with the session key), then, after fetching the certificates
// anew, once more over HTTP, and last over HTTPS with a plain body, whose reply is enciphered with a
// key derived from the credential and the shared AppointCode (AasThirdReply.cpp).
//
//   thirdPartyLogin --(callback: worker thread)--> RunThirdLogin (one sign-in at a time)
//     HTTP --fail--> getCert --> HTTP --fail--> getCert --> HTTPS --> ParseThirdLogin --> session
//   --> exactly one result: the callback (worker) or the return value (no callback)
//
// The request is built from the caller's values alone; the session (user, token, pin type, ids) is
// written only when a reply signs the user in, so a failed attempt leaves a working session as it was.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/CertVerifyDll.h"
#include "inc/toolsHelp/Sha1.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <exception>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

std::string CAas::m_logInID;
std::string CAas::m_userID;
// Links a request to its reply: CreatePartyLoginBody writes it, ParseThirdLogin copies it to
// decipher the answer and to fill the session. Both touch it under m_auLoTokenInfo, while
// m_lockThirdLogin keeps another sign-in from replacing it in between.
CAas::tagThirdLoginProof CAas::m_thirdProof;
// Held for a whole sign-in, network requests included, with m_auLoTokenInfo taken inside it.
// Taking the two in the opposite order could deadlock.
std::mutex CAas::m_lockThirdLogin;
std::mutex CAas::m_lockThirdWorkers;
std::condition_variable CAas::m_cvThirdWorkers;
// Callback workers that have not finished yet, guarded by m_lockThirdWorkers. Sign-ins without a
// callback run on the caller's thread and are not counted.
int CAas::m_nThirdWorkers = 0;
// Optional hook, called with "thread", "worker", "http" or "https" just before that step. An
// exception it throws takes the same path as a real failure of the step.
void (*CAas::m_pfnThirdLoginFault)(const char* step) = nullptr;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;
using PFN_EnecyptDataByCertPublicKey = unsigned char (*)(unsigned char*, int*, const unsigned char*, int,
                                                         const char*);
using PFN_AESEncrypECBData = unsigned char (*)(unsigned char*, int*, const unsigned char*, int,
                                               const unsigned char*, int);

// The messaging service's domain, the front of the credential digest; the server knows it too.
constexpr const char* kMessengerDomain = "chirrup.quorlane.com";
// The worker's result when an exception ended it.
constexpr int kResultException = -2;
constexpr int kSessionKeyBytes = 16;

// Decides how the credential travels: for "0" and "9" its digest goes out in secinfo, for other
// pin types the credential itself goes out in dycpwd. The same choice fixes the token from which
// the HTTPS reply key is derived.
bool IsDigestPintype(const std::string& pintype)
{
    return pintype == "0" || pintype == "9";
}

// HEX(SHA-1(domain ":" credential)), 40 uppercase digits.
std::string CredentialDigest(const std::string& credential)
{
    return Sha1Hex(std::string(kMessengerDomain) + ":" + credential);
}

// A std::thread::id has no conversion to a number or string, so its stream operator supplies the
// text.
std::string ThreadIdText(const std::thread::id& id)
{
    std::ostringstream text;
    text << id;
    return text.str();
}

void LogException(const char* function, const char* what)
{
    CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, function, "Execption Error [%s] %s", function,
                          what);
}

} // namespace

void CAas::ThirdLoginFault(const char* step)
{
    if (m_pfnThirdLoginFault)
        m_pfnThirdLoginFault(step);
}

std::string CAas::GetLoginID()
{
    return Locked(m_logInID);
}

std::string CAas::GetUserID()
{
    return Locked(m_userID);
}

// The response here is a local that is dropped on return: without a callback the caller learns
// just the result code. With a callback the worker fills a heap copy, so this local may end before
// the worker does.
int CAas::thirdPartyLogin(const std::string& msisdn, const std::string& credential,
                          const std::string& version, const std::string& routeType,
                          ThirdLoginCallback callback, const std::string& pintype, void* user)
{
    XLOG_FUNC_TRACE("CAas::thirdPartyLogin");
    const auto config = CIConfig::GetConfigParam();
    ThirdPartyAasLoginPara para;
    para.strMsisdn = msisdn;
    para.strVersion = version;
    para.strRouteType = routeType;
    para.strCpid = config->Cpid;
    para.strClientType = config->ClientType;
    para.strCredential = credential;
    para.strPintype = pintype;
    ThirdPartyAasLoginRsp response;
    return thirdPartyLogin(para, response, callback, user);
}

// Without a callback the return value is the result of the sign-in itself. With one, 0 means that
// a worker was started and the result will come through the callback, while -1 means that none was
// started.
int CAas::thirdPartyLogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& response,
                          ThirdLoginCallback callback, void* user)
{
    XLOG_FUNC_TRACE("CAas::thirdPartyLogin");
    try {
        auto param = std::make_unique<tagThirdLoginThreadParam>();
        auto request = std::make_unique<ThirdPartyAasLoginPara>(para);
        param->pfnCallback = callback;
        param->pUser = user;
        // The synchronous path runs the worker routine on this thread. The request is released
        // because that routine takes ownership of it; param stays with its unique_ptr so that iRet
        // can still be read, and the response is the caller's own object.
        if (!callback) {
            param->pRsp = &response;
            param->pPara = request.release();
            ThreadOfThirdLogin(param.get());
            return param->iRet;
        }

        auto copy = std::make_unique<ThirdPartyAasLoginRsp>(response);
        copy->pUser = user;
        param->pRsp = copy.get();
        param->pPara = request.get();
        {
            // Counted before the thread exists, so a WaitThirdLoginWorkers call made right after
            // this method returns cannot miss a worker that has yet to run.
            std::lock_guard<std::mutex> lock(m_lockThirdWorkers);
            ++m_nThirdWorkers;
        }
        try {
            ThirdLoginFault("thread");
            // The constructor throws when the system can start no thread. The unique_ptrs still
            // own the three records then and free them, which is why the releases come after this
            // line and not before it.
            std::thread worker(&CAas::ThreadOfThirdLogin, param.get());
            // The worker owns the records from here on and frees them after the callback returned.
            copy.release();
            request.release();
            param.release();
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::thirdPartyLogin",
                                  "登陆创建线程，线程ID=%s", ThreadIdText(worker.get_id()).c_str());
            worker.detach();
            return 0;
        } catch (...) {
            // Takes back the count of a worker that did not start; otherwise WaitThirdLoginWorkers
            // would block forever. The rethrow leads to the outer handlers, which log and end in
            // -1.
            std::lock_guard<std::mutex> lock(m_lockThirdWorkers);
            --m_nThirdWorkers;
            m_cvThirdWorkers.notify_all();
            throw;
        }
    } catch (const std::exception& e) {
        LogException("CAas::thirdPartyLogin", e.what());
    } catch (...) {
        LogException("CAas::thirdPartyLogin", "");
    }
    // No worker runs, so no callback follows: the caller learns the failure here.
    return -1;
}

// Runs one sign-in for both paths, told apart by the callback. It frees the request in either
// case, but the response and param only for a worker, since the synchronous caller still uses
// them. A null argument gives 1 before anything is touched.
unsigned long CAas::ThreadOfThirdLogin(void* arg)
{
    XLOG_FUNC_TRACE("CAas::ThreadOfThirdLogin");
    auto* param = static_cast<tagThirdLoginThreadParam*>(arg);
    if (!param)
        return 1;
    const bool isWorker = param->pfnCallback != nullptr;
    std::unique_ptr<ThirdPartyAasLoginPara> request(param->pPara);
    param->pPara = nullptr;

    // Stays -2 if an exception leaves the sign-in, so the receiver can tell that from the -1 of an
    // ordinary failure.
    int result = kResultException;
    try {
        ThirdLoginFault("worker");
        result = RunThirdLogin(*request, *param->pRsp);
    } catch (const std::exception& e) {
        LogException("CAas::ThreadOfThirdLogin", e.what());
    } catch (...) {
        LogException("CAas::ThreadOfThirdLogin", "");
    }
    param->iRet = result;
    // The request holds the credential and is not needed by the callback, so it is freed before a
    // callback of unknown duration runs.
    request.reset();
    if (!isWorker)
        return static_cast<unsigned long>(result);

    // Exactly one delivery, whatever ended the sign-in; the callback's own exceptions stay here.
    try {
        param->pfnCallback(result, *param->pRsp);
    } catch (const std::exception& e) {
        LogException("CAas::ThreadOfThirdLogin", e.what());
    } catch (...) {
        LogException("CAas::ThreadOfThirdLogin", "");
    }
    // The response passed to the callback dies here, so a callback must copy what it wants to
    // keep.
    delete param->pRsp;
    delete param;
    // The count drops last, after the callback has returned and the records are freed. When a
    // waiter sees zero, no callback is still running.
    std::lock_guard<std::mutex> lock(m_lockThirdWorkers);
    --m_nThirdWorkers;
    m_cvThirdWorkers.notify_all();
    return static_cast<unsigned long>(result);
}

// Blocks without a time limit. It must not be called from a sign-in callback: that worker is still
// counted until its callback returns, so it would wait for itself.
void CAas::WaitThirdLoginWorkers()
{
    std::unique_lock<std::mutex> lock(m_lockThirdWorkers);
    m_cvThirdWorkers.wait(lock, [] { return m_nThirdWorkers == 0; });
}

// Any non-zero result counts as a failed attempt, a refusal by the server included, so the value
// returned after failed HTTP attempts is that of the HTTPS one. The mutex is not recursive, but it
// is released before the callback runs, so a callback may start another sign-in.
int CAas::RunThirdLogin(const ThirdPartyAasLoginPara& para, ThirdPartyAasLoginRsp& response)
{
    // Concurrent sign-ins would race for the same session values.
    std::lock_guard<std::mutex> serial(m_lockThirdLogin);
    bool refreshed = false;
    for (;;) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ThreadOfThirdLogin", "HTTP登陆服务器");
        ThirdLoginFault("http");
        std::string url;
        std::string header;
        std::string body;
        std::string key;
        if (CreateThirdPartyLoginHttp(url, header, body, key, para) == 0) {
            if (SendThirdLoginAttempt(url, header, body, key, false, response) == 0)
                return 0;
        } else {
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ThreadOfThirdLogin",
                                  "HTTP登陆服务器失败");
        }
        // The certificates are fetched after every failed HTTP attempt; only the first fetch earns a
        // second HTTP attempt.
        if (!AskServerToUpLocalCertInfo() || refreshed)
            break;
        refreshed = true;
    }
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ThreadOfThirdLogin", "HTTPS登陆服务器");
    ThirdLoginFault("https");
    std::string url;
    std::string header;
    std::string body;
    CreateThirdPartyLoginHttps(url, header, body, para);
    return SendThirdLoginAttempt(url, header, body, "", true, response);
}

int CAas::SendThirdLoginAttempt(const std::string& url, const std::string& header, const std::string& body,
                                const std::string& key, bool httpsKind, ThirdPartyAasLoginRsp& response)
{
    // No device id: the transport then adds no device or channel line.
    tagSyncClientHTTPServerParam request(url, header, body, "POST", "");
    // The two reserved fields carry the session key and the kind of exchange along with the
    // request, and SendThirdPartyRequest hands them to ParseThirdLogin to choose the deciphering.
    // HTTPS passes an empty key, as its reply key comes from the proof.
    request.strReserved = key;
    request.bReserved = httpsKind;
    return SendThirdPartyRequest(&request, response);
}

// Returns 0 with all four outputs filled, or -1. After -1 some outputs may already be set, so they
// must not be sent. The key goes back to the caller because the reply is deciphered with it.
int CAas::CreateThirdPartyLoginHttp(std::string& url, std::string& header, std::string& body,
                                    std::string& key, ThirdPartyAasLoginPara para)
{
    XLOG_FUNC_TRACE("CAas::CreateThirdPartyLoginHttp");
    try {
        std::string first;
        std::vector<std::string> others;
        GetCertFilePath(first, others);
        std::string notBefore;
        // The length is checked here because the AES call below is told 16 bytes whatever the
        // string holds; a shorter key would be read past its end.
        if (GetCertFileInfo(key, notBefore) != 0 || key.size() != kSessionKeyBytes)
            return -1;

        url = GetLoginHttpUrl() + "/varrow/thirdlogin.do";
        header = "Content-Type: application/octet-stream;charset=utf-8\r\n" +
                 AasRouteLine(para.strMsisdn, para.strRouteType);

        const CCertVerifyDll library;
        const auto encipherKey =
            reinterpret_cast<PFN_EnecyptDataByCertPublicKey>(library.GetProc("EnecyptDataByCertPublicKey"));
        if (!encipherKey) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CreateThirdPartyLoginHttp",
                                  "http 登陆，DLL接口获取失败[lpEnecyptDataByCertPublicKey=0X%p]", nullptr);
            return -1;
        }
        const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
        std::vector<unsigned char> sealedKey(key.size() + 1024, 0);
        // Goes in as the buffer's capacity, 16 + 1024 = 1040 bytes, and comes back as the number
        // of bytes written. The returned value is range-checked before it is used to cut the
        // buffer.
        int sealedLength = static_cast<int>(sealedKey.size());
        if (encipherKey(sealedKey.data(), &sealedLength, keyBytes, static_cast<int>(key.size()),
                        first.c_str()) == 0 ||
            sealedLength < 0 || static_cast<size_t>(sealedLength) > sealedKey.size()) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CreateThirdPartyLoginHttp",
                                  "http 登陆，加密服务器密钥失败");
            return -1;
        }
        // The enciphered key is copied by length, so a zero byte inside it would not cut it short.
        header += "x-SKey:" + std::string(sealedKey.begin(), sealedKey.begin() + sealedLength) + "\r\n" +
                  "x-CertNotBefore:" + notBefore + "\r\n" + GetUserAgent();

        std::string plain;
        CreatePartyLoginBody(plain, para);
        // Converted before enciphering, since the conversion can change the length: a two-byte GBK
        // character takes three bytes in UTF-8. The buffer size and the length passed below must
        // be those of the converted text.
        plain = AnsiToUtf8(plain);
        const auto encipherBody = reinterpret_cast<PFN_AESEncrypECBData>(library.GetProc("AESEncrypECBData"));
        if (!encipherBody) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CreateThirdPartyLoginHttp",
                                  "http 登陆，DLL接口获取失败[lpAESEncrypECBData=0X%p]", nullptr);
            return -1;
        }
        // Block padding can add up to 16 bytes: 32 bytes of text may become 48, which fits the 49
        // reserved here.
        std::vector<unsigned char> sealedBody(plain.size() + 17, 0);
        int bodyLength = static_cast<int>(sealedBody.size());
        // Success is exactly 1 here, whereas the key call above fails on 0 alone.
        if (encipherBody(sealedBody.data(), &bodyLength, reinterpret_cast<const unsigned char*>(plain.data()),
                         static_cast<int>(plain.size()), keyBytes, kSessionKeyBytes) != 1 ||
            bodyLength < 0 || static_cast<size_t>(bodyLength) > sealedBody.size()) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::CreateThirdPartyLoginHttp",
                                  "http 登陆，加密报文体失败");
            return -1;
        }
        body.assign(sealedBody.begin(), sealedBody.begin() + bodyLength);
        return 0;
    } catch (const std::exception& e) {
        LogException("CAas::CreateThirdPartyLoginHttp", e.what());
    } catch (...) {
        LogException("CAas::CreateThirdPartyLoginHttp", "");
    }
    return -1;
}

void CAas::CreateThirdPartyLoginHttps(std::string& url, std::string& header, std::string& body,
                                      ThirdPartyAasLoginPara para)
{
    XLOG_FUNC_TRACE("CAas::CreateThirdPartyLoginHttps");
    try {
        url = GetLoginHttpsUrl() + "/varrow/thirdlogin.do";
        header = "Content-Type: text/xml;charset=utf-8\r\n" +
                 AasRouteLine(para.strMsisdn, para.strRouteType) + GetUserAgent();
        CreatePartyLoginBody(body, para);
        body = AnsiToUtf8(body);
    } catch (const std::exception& e) {
        LogException("CAas::CreateThirdPartyLoginHttps", e.what());
    } catch (...) {
        LogException("CAas::CreateThirdPartyLoginHttps", "");
    }
}

// Besides building the XML it records the proof for the coming reply, so it has to run for each
// attempt before the request is sent.
void CAas::CreatePartyLoginBody(std::string& body, ThirdPartyAasLoginPara para)
{
    XLOG_FUNC_TRACE("CAas::CreatePartyLoginBody");
    try {
        const auto config = CIConfig::GetConfigParam();
        const bool digest = IsDigestPintype(para.strPintype);
        tagThirdLoginProof proof;
        proof.strUser = para.strMsisdn;
        proof.strPintype = para.strPintype;
        // Holds what the server received, digest or raw credential, because decodeAASLoginBody
        // derives the reply key from it. With pin type "9" that key text is MD5(digest +
        // AppointCode); with "0" it is MD5(MD5(digest) + AppointCode).
        proof.strToken = digest ? CredentialDigest(para.strCredential) : para.strCredential;

        CMarkup xml;
        xml.AddElem("root");
        xml.AddChildElem("msisdn", proof.strUser);
        if (digest) {
            xml.AddChildElem("random", para.strRandom);
            xml.AddChildElem("secinfo", proof.strToken);
        }
        xml.AddChildElem("version", para.strVersion);
        xml.AddChildElem("clienttype", config->ClientType);
        xml.AddChildElem("pintype", para.strPintype);
        if (!digest)
            xml.AddChildElem("dycpwd", para.strCredential);
        xml.AddChildElem("cpid", config->Cpid);
        // CDATA carries the inner pid element as text, so its angle brackets do not become part of
        // the outer document's structure.
        if (!para.extInfo.strPid.empty())
            xml.AddChildElem("extInfo", "<pid>" + para.extInfo.strPid + "</pid>", CMarkup::MNF_WITHCDATA);
        if (!para.strVerfycode.empty())
            xml.AddChildElem("verfycode", para.strVerfycode);
        if (!para.strLoginMode.empty())
            xml.AddChildElem("loginMode", para.strLoginMode);
        body = xml.GetDoc();

        // The reply of this request is deciphered with this proof; it becomes the session only when
        // the server accepts it.
        Guard lock(m_auLoTokenInfo);
        // Stored after the body is complete, so an exception while building it leaves the previous
        // proof untouched.
        m_thirdProof = std::move(proof);
    } catch (const std::exception& e) {
        LogException("CAas::CreatePartyLoginBody", e.what());
    } catch (...) {
        LogException("CAas::CreatePartyLoginBody", "");
    }
}

// The result comes from several sources: -1 for a null request or an exception, the transport's
// own non-zero code, or the value of ParseThirdLogin. That value may be an HTTP status, a server
// code, 1 for success without a token, or 0, by which time the session is already stored.
int CAas::SendThirdPartyRequest(tagSyncClientHTTPServerParam* req, ThirdPartyAasLoginRsp& response)
{
    XLOG_FUNC_TRACE("CAas::SendThirdPartyRequest");
    if (!req)
        return -1;
    try {
        std::string headers;
        // Starts as a failure, so a transport call that leaves it unset is not taken for success.
        int result = -1;
        const std::string reply = CHttpX::SyncClientHTTPServerEx(*req, headers, result);
        if (result != 0)
            return result;
        return ParseThirdLogin(reply, headers, response, req->bReserved, req->strReserved);
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::SendThirdPartyRequest",
                              "Execption Error [%s(0x%p,0x%p)] %s", "CAas::SendThirdPartyRequest",
                              static_cast<void*>(req), static_cast<void*>(&response), e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::SendThirdPartyRequest",
                              "Execption Error [%s(0x%p,0x%p)]", "CAas::SendThirdPartyRequest",
                              static_cast<void*>(req), static_cast<void*>(&response));
    }
    return -1;
}
