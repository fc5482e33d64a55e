// The authentication server's password sign-in, "/varrow/usr/puc/login/login.do".
//
// Request: <root> with user, random, secInfo, version, clientType, verfycode, pintype, requestip, cpid
// (and dycpwd when pintype is not 0). The proof is secInfo = HEX(MD5(user + HEX(MD5(password)) +
// random)), checked against the stored password digest. Answers:
//   refused: <root><return>code</return></root> (9430 no such account, the account's status when it
//            is not usable, 9432 wrong password, 9439 a dynamic password, which this server never sends);
//   signed in: the uppercase hex text of <root><retsecinf>token</retsecinf><appAddress>service
//            address</appAddress></root>, enciphered with AES-128-ECB (PKCS#7 padding), the key being
//            the first 16 characters of the password digest. The token is a new session of kind "aas".
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Ids.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace localcloud {

namespace {

constexpr int kResultWrongPassword = 9432;
constexpr int kResultWrongDynamicPassword = 9439;

void Refuse(CReply& reply, int code)
{
    pugi::xml_document doc;
    AddText(doc.append_child("root"), "return", std::to_string(code));
    reply.Xml(doc);
}

// Uppercase hex of AES-128-ECB(plain) with PKCS#7 padding; "" when the cipher fails.
std::string Encipher(const std::string& plain, const std::string& key)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    std::string cipher(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    if (!ctx || key.size() < 16 ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + n, &tail) != 1)
        return {};
    cipher.resize(static_cast<size_t>(n + tail));
    return CIds::UpperHex(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
}

void Login(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node root = request.Root();
    const std::string user = root.child("user").text().get();
    const auto account = cloud.Accounts().Find(user);
    if (!account)
        return Refuse(reply, kResultAccountMissing);
    if (account->status != 0)
        return Refuse(reply, account->status);
    if (std::atoi(root.child("pintype").text().get()) != 0)
        return Refuse(reply, kResultWrongDynamicPassword);
    const std::string proof =
        CBlobStore::Md5OfData(user + account->pwdMd5 + root.child("random").text().get());
    if (proof != root.child("secInfo").text().get())
        return Refuse(reply, kResultWrongPassword);

    CSessionRow session;
    if (cloud.Sessions().Issue(account->id, "", "aas", cloud.Settings().tokenTtlSeconds, session) != 0)
        return Refuse(reply, kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node answer = doc.append_child("root");
    AddText(answer, "retsecinf", session.token);
    AddText(answer, "appAddress", cloud.HttpUrl());
    const std::string hex = Encipher(XmlText(doc), account->pwdMd5.substr(0, 16));
    if (hex.empty())
        return Refuse(reply, kResultInternal);
    reply.Text(200, hex, "text/html;charset=UTF-8");
}

} // namespace

void RegisterAasLogin(CRouter& router, CCloud& cloud)
{
    router.AddXml("/varrow/usr/puc/login/login.do", "root", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { Login(cloud, request, reply); });
}

} // namespace localcloud
