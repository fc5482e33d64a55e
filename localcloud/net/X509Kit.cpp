// The shared OpenSSL steps of the local cloud's certificate makers (see X509Kit.h).
#include "localcloud/net/X509Kit.h"

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace localcloud {

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The pointer leads into the BIO's own buffer, which has no terminating zero and dies with the
// BIO. Hence the explicit length and the copy.
std::string MemoryText(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

// Overwrites the serial inside the certificate: X509_get_serialNumber returns its internal object,
// so there is nothing to store back. BN_free accepts null, which covers a failed BN_bin2bn.
bool SetSerial(X509* cert)
{
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1)
        return false;
    raw[0] &= 0x7f; // positive
    BIGNUM* bn = BN_bin2bn(raw, sizeof raw, nullptr);
    const bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    return ok;
}

} // namespace

Cert CX509Kit::ReadCert(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "r"), &std::fclose);
    return Cert(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

// No passphrase is passed, which matches KeyPem: it writes keys without a cipher.
PKey CX509Kit::ReadKey(const std::string& path)
{
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(path.c_str(), "r"), &std::fclose);
    return PKey(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

std::string CX509Kit::CertPem(X509* cert)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    return MemoryText(bio.get());
}

std::string CX509Kit::KeyPem(EVP_PKEY* key)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return MemoryText(bio.get());
}

// The context gives OpenSSL the issuer and subject for values computed from them, such as "hash"
// or "keyid", so the certificate must have its public key first. X509_add_ext stores a copy, so
// ext is freed on success and failure alike.
bool CX509Kit::AddExtension(X509* cert, X509* issuer, int nid, const char* value)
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

Cert CX509Kit::NewCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer)
{
    Cert cert(X509_new(), &X509_free);
    // The version field counts from zero, so 2 means version 3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetSerial(cert.get()))
        return Cert(nullptr, &X509_free);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // The offset is in seconds and a long: 365 days give 31,536,000. Where long has 32 bits,
    // 24,855 days is the most that fits.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tansy local cloud"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Must come after the subject entries: a self-issued certificate copies its own subject here
    // and would otherwise get an unfinished issuer name.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer ? issuer : cert.get()));
    return cert;
}

} // namespace localcloud
