// The local cloud's sign-in certificate (see AasSigningCert.h), made with OpenSSL's APIs.
#include "localcloud/interfaces/AasSigningCert.h"

#include "localcloud/frame/Auth.h"
#include "localcloud/net/X509Kit.h"
#include "localcloud/store/AtomicFile.h"

#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace localcloud {

namespace {

// Holds one RSA key and the certificate the CA signed for it, and opens session keys with it.
// Ready, ChainPem, NotBefore and OpenSessionKey go through EnsureLocked, which reuses the key in
// memory, reads the files, or has Make write new ones. The chain text, the start time and the key
// are set together under m_lock, and a non-null m_key marks them as loaded. SetFolder drops the
// key, so the next use reads the new folder.
constexpr long kDay = CX509Kit::kDay;
constexpr long kValidDays = 365;
constexpr int kRsaBits = 2048;

// Extensions go in before X509_sign, because the signature covers them. The CA is passed along as
// issuer, since the authority key identifier is taken from it. A failure at any step gives a null
// Cert.
Cert MakeCert(EVP_PKEY* key, X509* ca, EVP_PKEY* caKey)
{
    Cert cert = CX509Kit::NewCert(key, "local cloud sign-in", kValidDays, ca);
    const bool ok = cert &&
                    CX509Kit::AddExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE") &&
                    CX509Kit::AddExtension(cert.get(), ca, NID_key_usage, "critical,keyEncipherment") &&
                    CX509Kit::AddExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
    if (!ok || X509_sign(cert.get(), caKey, EVP_sha256()) == 0)
        return Cert(nullptr, &X509_free);
    return cert;
}

// Gives 14 digits, so 7 March 2025 09:05:02 becomes "20250307090502"; with the closing NUL that
// fits the 16 bytes. A time that cannot be read gives an empty string.
std::string Stamp(const ASN1_TIME* time)
{
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

// The null tests come first because the later calls use both pointers. X509_verify checks only the
// signature against the CA's key, so the end date is tested separately; X509_cmp_time gives 0 on
// error, which also counts as not usable.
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
    // While a key is held the files are not read again.
    if (m_key)
        return true;
    Cert ca = CX509Kit::ReadCert(m_strFolder + "/ca.pem");
    Cert cert = CX509Kit::ReadCert(m_strFolder + "/signin.pem");
    PKey key = CX509Kit::ReadKey(m_strFolder + "/signin.key");
    if (!ca)
        return false;
    // Covers missing files as well as a key that does not belong to the certificate.
    if (!Usable(cert.get(), key.get(), ca.get())) {
        std::string error;
        return Make(error);
    }
    m_strChain = CX509Kit::CertPem(cert.get()) + CX509Kit::CertPem(ca.get());
    m_strNotBefore = Stamp(X509_get0_notBefore(cert.get()));
    m_key.reset(key.release(), &EVP_PKEY_free);
    return true;
}

bool CAasSigningCert::Make(std::string& error) const
{
    Cert ca = CX509Kit::ReadCert(m_strFolder + "/ca.pem");
    PKey caKey = CX509Kit::ReadKey(m_strFolder + "/ca.key");
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(kRsaBits)), &EVP_PKEY_free);
    Cert cert = ca && caKey && key ? MakeCert(key.get(), ca.get(), caKey.get()) : Cert(nullptr, &X509_free);
    const std::string certPem = cert ? CX509Kit::CertPem(cert.get()) : std::string();
    const std::string keyPem = key ? CX509Kit::KeyPem(key.get()) : std::string();
    // The key is written first. If the certificate then fails to be written, the old certificate
    // no longer matches the new key, and the next load from disk notices this in Usable and makes
    // a new pair. The members change only after both writes, so a failed Renew leaves the loaded
    // key in use.
    if (certPem.empty() || keyPem.empty() || !WriteFileAtomic(m_strFolder + "/signin.key", keyPem, 0600) ||
        !WriteFileAtomic(m_strFolder + "/signin.pem", certPem, 0644)) {
        error = "cannot make the sign-in certificate in " + m_strFolder;
        return false;
    }
    m_strChain = certPem + CX509Kit::CertPem(ca.get());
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
    // The shared pointer is copied under the lock and used outside it: the slow RSA work blocks no
    // other thread, and a Renew meanwhile cannot free the key.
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
    // The padding must be set to OAEP before the two digests, which apply only to that mode. The
    // last call has no output buffer and only asks for the largest possible size.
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
    // The first length was an upper bound, 256 bytes for a 2048-bit key; the second call sets the
    // real one, such as 16. The caller's key is assigned only on success.
    plain.resize(length);
    key = std::move(plain);
    return true;
}

} // namespace localcloud
