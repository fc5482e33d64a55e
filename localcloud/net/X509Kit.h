// The OpenSSL steps that the local cloud's certificate makers share: the test CA and server certificate
// (CCertificates) and the sign-in certificate (CAasSigningCert). PEM files and texts, and the common
// part of a new certificate; each maker adds its own extensions and signs.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace localcloud {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

class CX509Kit
{
public:
    static constexpr long kDay = 24 * 3600;

    CX509Kit() = delete;

    // Null when the file is missing or holds no PEM object of the kind.
    static Cert ReadCert(const std::string& path);
    static PKey ReadKey(const std::string& path);
    // The PEM text, "" when it cannot be written.
    static std::string CertPem(X509* cert);
    static std::string KeyPem(EVP_PKEY* key);

    static bool AddExtension(X509* cert, X509* issuer, int nid, const char* value);
    // A version 3 certificate of key with a random positive serial, named O "Tansy local cloud" and CN
    // commonName, issued by issuer (itself when null), valid from an hour ago (clocks a little behind
    // still accept it) for days. No extensions, not signed; null when a step fails.
    static Cert NewCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer);
};

} // namespace localcloud
