// CAas: the authentication server's certificates and the reachability test.
//
// The certificate download ("/varrow/getCert.do") stores the server's PEM certificates as NNNN.pem in
// the user's certificate folder (GetCertDir) and their not-before time as "CertNotBefore" in the
// registry store: the machine hive, or the user hive where the machine hive cannot be written. The
// credential sign-in's HTTP form checks them with the certificate library (GetCertFileInfo): they
// must chain to a root the client holds itself ("base.pem" in the folder, else the transport's CA
// bundle), so certificates fetched from a server never vouch for that server on their own.
#include "inc/server/src/Aas.h"

#include "Logger/FuncTrace.h"
#include "inc/http/HttpX.h"
#include "inc/server/src/AasHelpers.h"
#include "inc/server/src/CertVerifyDll.h"
#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/certverify/CertVerify.h"
#include "platform/core/Folders.h"
#include "platform/ini/FileReplace.h"
#include "platform/markup/Markup.h"
#include "platform/registry/RegKey.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

namespace {

constexpr int kParseError = -50;
constexpr const char* kRegPath = "SOFTWARE\\Quorlane\\Tansy";
constexpr const char* kRegNotBefore = "CertNotBefore";
constexpr const char* kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr const char* kPemEnd = "-----END CERTIFICATE-----";
constexpr int kSessionKeyBytes = 16;

using PFN_GeneryRandKey = int (*)(unsigned char*, int*, int);
using PFN_Verify = int (*)(const char*, int, const char*);
using PFN_GetNotBeforeTm = unsigned char (*)(char*, const char*, const char*);

std::string CertPath(const std::string& dir, int index)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04d.pem", index);
    return plat::Folders::Join(dir, name);
}

// "NNNN.pem": the downloaded certificates (base.pem and anything else stays).
bool IsNumberedCert(const std::string& name)
{
    if (name.size() != 8 || name.compare(4, 4, ".pem") != 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return false;
    }
    return true;
}

bool Exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Where the machine hive cannot be written, the value goes to the user hive; a value the machine hive
// took makes an older copy in the user hive obsolete, so that copy goes.
void StoreNotBefore(const std::string& notBefore)
{
    if (CAas::SetRegValue(plat::RegHive::LocalMachine, kRegPath, kRegNotBefore, notBefore)) {
        plat::RegKey user;
        if (user.Open(plat::RegHive::CurrentUser, kRegPath) == plat::kErrorSuccess)
            user.DeleteValue(kRegNotBefore);
        return;
    }
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseSecretKey",
                          "写notBefore值到注册表失败!");
    if (!CAas::SetRegValue(plat::RegHive::CurrentUser, kRegPath, kRegNotBefore, notBefore))
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::ParseSecretKey",
                              "CertNotBefore could not be stored in either hive");
}

} // namespace

std::string CAas::GetCertDir()
{
    return plat::Folders::Join(plat::Folders::Join(plat::Folders::DataDir(), "Tansy"), "Cert");
}

int CAas::getSecretKey(tagGetSecretKeyRet& ret, void (*callback)(int, const tagGetSecretKeyRet&), void*)
{
    XLOG_FUNC_TRACE("CAas::getSecretKey");
    const std::string url = GetLoginUrl() + "/varrow/getCert.do";
    if (callback) {
        // The kind carries a user pointer, but this request never passes one on.
        const tagAsyncClientHTTPServerParam request(url, "", "", "GET", &CServerCallBack::AsyncServerCallback,
                                                    reinterpret_cast<void*>(callback), nullptr, "");
        return CHttpX::AsyncClientHTTPServer(request);
    }
    const tagSyncClientHTTPServerParam request(url, "", "", "GET", "");
    std::string statusText;
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServerEx(request, statusText, result);
    if (result != 0) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::getSecretKey", "获取证书失败");
        return result;
    }
    return ParseSecretKey(reply, ret);
}

int CAas::ParseSecretKey(const std::string& reply, tagGetSecretKeyRet& ret)
{
    XLOG_FUNC_TRACE("CAas::ParseSecretKey");
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("root")) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseSecretKey", "获取证书解析失败![%s]",
                              reply.c_str());
        return kParseError;
    }
    ret.strReturn = ChildText(xml, "return");
    const int result = std::atoi(ret.strReturn.c_str());
    ret.strDesc = ChildText(xml, "desc");
    ret.strNotBefore = ChildText(xml, "notBefore");
    ret.strContent = ChildText(xml, "content");

    if (!ret.strNotBefore.empty())
        StoreNotBefore(ret.strNotBefore);
    if (!ret.strContent.empty())
        analyzeSecretKey(ret.strContent, ret);
    if (!ret.vecCert.empty() && !WriteSecretKey(ret.vecCert))
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseSecretKey", "write secretkey error");
    return result;
}

bool CAas::analyzeSecretKey(std::string content, tagGetSecretKeyRet& ret)
{
    XLOG_FUNC_TRACE("CAas::analyzeSecretKey");
    const std::string end = kPemEnd;
    while (!content.empty()) {
        const size_t endAt = content.find(end);
        if (content.find(kPemBegin) == std::string::npos || endAt == std::string::npos)
            return false;
        // Text before the begin line belongs to the certificate it precedes.
        ret.vecCert.push_back(content.substr(0, endAt + end.size()));
        content.erase(0, endAt + end.size());
        content.erase(0, content.find_first_not_of(" \t\r\n"));
    }
    return false;
}

bool CAas::WriteSecretKey(std::vector<std::string>& certs)
{
    XLOG_FUNC_TRACE("CAas::WriteSecretKey");
    if (certs.empty())
        return false;
    const std::string dir = GetCertDir();
    if (!plat::Folders::MakeDirs(dir, 0700))
        return false;
    // Every earlier download goes, also behind a gap in the numbering: a stale certificate must never
    // be read as part of the new set.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (IsNumberedCert(entry.path().filename().string()))
            std::filesystem::remove(entry.path(), error);
    }
    for (size_t i = 0; i < certs.size(); ++i) {
        if (plat::FileReplace::Write(CertPath(dir, static_cast<int>(i)), certs[i]) != 0)
            return false;
    }
    return true;
}

bool CAas::SetRegValue(plat::RegHive root, std::string key, std::string name, std::string value)
{
    XLOG_FUNC_TRACE("CAas::SetRegValue");
    plat::RegKey regKey;
    return regKey.Create(root, key) == plat::kErrorSuccess &&
           regKey.SetString(name, value) == plat::kErrorSuccess;
}

int CAas::getInternerServer()
{
    XLOG_FUNC_TRACE("CAas::getInternerServer");
    const std::string url =
        CIConfig::GetConfigParam()->ThirdLoginHttp + "/varrow/usr/puc/kestrel/testConnect.do";
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::getInternerServer", "AAS检查服务器地址:%s",
                          url.c_str());
    const tagSyncClientHTTPServerParam request(url, "", "", "GET", "");
    int result = -1;
    const std::string reply = CHttpX::SyncClientHTTPServer(request, result);
    if (result != 0) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::getInternerServer", "AAS Error!");
        return result;
    }
    return ParseInternerServer(reply);
}

int CAas::ParseInternerServer(const std::string& reply)
{
    XLOG_FUNC_TRACE("CAas::ParseInternerServer");
    CMarkup xml;
    xml.SetDoc(Utf8ToAnsi(reply));
    if (!xml.FindElem("root")) {
        CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseInternerServer", "AAS Error!");
        return kParseError;
    }
    const int result = std::atoi(ChildText(xml, "return").c_str());
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::ParseInternerServer",
                          "AAS服务器检查返回值：%d", result);
    return result;
}

bool CAas::GetCertFilePath(std::string& first, std::vector<std::string>& others)
{
    XLOG_FUNC_TRACE("CAas::GetCertFilePath");
    const std::string dir = GetCertDir();
    for (int i = 0;; ++i) {
        const std::string path = CertPath(dir, i);
        if (!Exists(path))
            break;
        if (i == 0)
            first = path;
        else
            others.push_back(path);
    }
    const std::string base = plat::Folders::Join(dir, "base.pem");
    if (Exists(base))
        others.push_back(base);
    return true;
}

int CAas::GetCertFileInfo(std::string& key, std::string& notBefore)
{
    XLOG_FUNC_TRACE("CAas::GetCertFileInfo");
    try {
        const CCertVerifyDll library;
        const auto generate = reinterpret_cast<PFN_GeneryRandKey>(library.GetProc("GeneryRandKey"));
        const auto verify = reinterpret_cast<PFN_Verify>(library.GetProc("Verify"));
        const auto getNotBefore = reinterpret_cast<PFN_GetNotBeforeTm>(library.GetProc("GetNotBeforeTm"));
        if (!generate || !verify || !getNotBefore) {
            CLog::Instance()->Log(
                CLOG_ERROR, __FILE__, __LINE__, "CAas::GetCertFileInfo",
                "http 登陆，DLL接口获取失败[lpGeneryRandKey=0X%p,lpVerify=0X%p,lpGetNotBeforeTm=0X%p]",
                reinterpret_cast<void*>(generate), reinterpret_cast<void*>(verify),
                reinterpret_cast<void*>(getNotBefore));
            return -1;
        }

        std::string first;
        std::vector<std::string> others;
        GetCertFilePath(first, others);
        std::string list;
        for (const std::string& path : others)
            list.append(path).push_back('\0');
        list.push_back('\0');
        // Without a base.pem of the user's, the root HTTPS trusts is the root of these certificates.
        plat::SetVerifyRoot(CHttpX::GetCaBundle());
        if (verify(first.c_str(), static_cast<int>(others.size()), list.data()) != 1) {
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::GetCertFileInfo",
                                  "http 登陆，证书验证无效。需从服务器上下载更新");
            return -1;
        }

        unsigned char sessionKey[kSessionKeyBytes] = {};
        int length = kSessionKeyBytes;
        generate(sessionKey, &length, 128);
        // A short key would be read past its end by the ciphers that take 16 bytes.
        if (length != kSessionKeyBytes) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::GetCertFileInfo",
                                  "no session key from the certificate library");
            return -1;
        }
        key.append(reinterpret_cast<const char*>(sessionKey), static_cast<size_t>(length));

        char time[64] = {};
        if (getNotBefore(time, kRegPath, kRegNotBefore) == 0) {
            CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CAas::GetCertFileInfo",
                                  "http 登陆，获取证书生效时间。需从服务器上下载更新");
            return -1;
        }
        time[sizeof time - 1] = '\0';
        notBefore = time;
        return 0;
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::GetCertFileInfo",
                              "Execption Error [%s] %s", "CAas::GetCertFileInfo", e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAas::GetCertFileInfo", "Execption Error [%s]",
                              "CAas::GetCertFileInfo");
    }
    return -1;
}

bool CAas::AskServerToUpLocalCertInfo()
{
    XLOG_FUNC_TRACE("CAas::AskServerToUpLocalCertInfo");
    tagGetSecretKeyRet ret;
    return getSecretKey(ret, nullptr, nullptr) == 0;
}
