// The local cloud's sign-in certificate (see AasSigningCert.h), made with OpenSSL's APIs.
#include "localcloud/interfaces/AasSigningCert.h"

#include "localcloud/frame/Auth.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace localcloud {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

constexpr long kDay = 24 * 3600;
constexpr long kValidDays = 365;
constexpr int kRsaBits = 2048;

Cert ReadCert(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "r"), &std::fclose);
    return Cert(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

PKey ReadKey(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "r"), &std::fclose);
    return PKey(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

std::string CertPem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

// Through a temporary file and a rename; the key is private from its creation on.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    const std::string temp = path + ".tmp";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok =
        write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string KeyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

Cert MakeCert(EVP_PKEY* key, X509* ca, EVP_PKEY* caKey)
{
    Cert cert(X509_new(), &X509_free);
    unsigned char serial[16];
    if (!cert || X509_set_version(cert.get(), 2) != 1 || RAND_bytes(serial, sizeof serial) != 1)
        return Cert(nullptr, &X509_free);
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) != nullptr;
    BN_free(bn);
    // An hour back, so that clocks a little behind still accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * kDay);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tansy local cloud"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("local cloud sign-in"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca));
    const bool ok = serialSet && AddExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE") &&
                    AddExtension(cert.get(), ca, NID_key_usage, "critical,keyEncipherment") &&
                    AddExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
    if (!ok || X509_sign(cert.get(), caKey, EVP_sha256()) == 0)
        return Cert(nullptr, &X509_free);
    return cert;
}

std::string Stamp(const ASN1_TIME* time)
{
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

bool Usable(X509* cert, EVP_PKEY* key, X509* ca)
{
    std::time_t limit = std::time(nullptr) + kDay;
    return cert && key && EVP_PKEY_base_id(key) == EVP_PKEY_RSA && X509_check_private_key(cert, key) == 1 &&
           X509_verify(cert, X509_get0_pubkey(ca)) == 1 &&
           X509_cmp_time(X509_get0_notAfter(cert), &limit) > 0;
}

} // namespace

CAasSigningCert::CAasSigningCert() = default;
CAasSigningCert::~CAasSigningCert() = default;

void CAasSigningCert::SetFolder(const std::string& certsFolder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_strFolder = certsFolder;
    m_key.reset();
}

int CAasSigningCert::Renew(std::string& error)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return Make(error) ? 0 : -1;
}

bool CAasSigningCert::EnsureLocked() const
{
    if (m_key)
        return true;
    Cert ca = ReadCert(m_strFolder + "/ca.pem");
    Cert cert = ReadCert(m_strFolder + "/signin.pem");
    PKey key = ReadKey(m_strFolder + "/signin.key");
    if (!ca)
        return false;
    if (!Usable(cert.get(), key.get(), ca.get())) {
        std::string error;
        return Make(error);
    }
    m_strChain = CertPem(cert.get()) + CertPem(ca.get());
    m_strNotBefore = Stamp(X509_get0_notBefore(cert.get()));
    m_key.reset(key.release(), &EVP_PKEY_free);
    return true;
}

bool CAasSigningCert::Make(std::string& error) const
{
    Cert ca = ReadCert(m_strFolder + "/ca.pem");
    PKey caKey = ReadKey(m_strFolder + "/ca.key");
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kRsaBits)), &EVP_PKEY_free);
    Cert cert = ca && caKey && key ? MakeCert(key.get(), ca.get(), caKey.get()) : Cert(nullptr, &X509_free);
    const std::string certPem = cert ? CertPem(cert.get()) : std::string();
    const std::string keyPem = key ? KeyPem(key.get()) : std::string();
    if (certPem.empty() || keyPem.empty() || !WriteFile(m_strFolder + "/signin.key", keyPem, 0600) ||
        !WriteFile(m_strFolder + "/signin.pem", certPem, 0644)) {
        error = "cannot make the sign-in certificate in " + m_strFolder;
        return false;
    }
    m_strChain = certPem + CertPem(ca.get());
    m_strNotBefore = Stamp(X509_get0_notBefore(cert.get()));
    m_key.reset(key.release(), &EVP_PKEY_free);
    return true;
}

bool CAasSigningCert::Ready() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return EnsureLocked();
}

std::string CAasSigningCert::ChainPem() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureLocked();
    return m_strChain;
}

std::string CAasSigningCert::NotBefore() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    EnsureLocked();
    return m_strNotBefore;
}

bool CAasSigningCert::OpenSessionKey(const std::string& sealedBase64, std::string& key) const
{
    std::shared_ptr<EVP_PKEY> privateKey;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (EnsureLocked())
            privateKey = m_key;
    }
    bool decoded = false;
    const std::string sealed = CAuth::Base64Decode(sealedBase64, decoded);
    if (!privateKey || !decoded || sealed.empty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(privateKey.get(), nullptr), &EVP_PKEY_CTX_free);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    size_t length = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, sealed.size()) != 1)
        return false;
    std::string plain(length, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                         sealed.size()) != 1)
        return false;
    plain.resize(length);
    key = std::move(plain);
    return true;
}

} // namespace localcloud
