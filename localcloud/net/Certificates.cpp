// Test CA and server certificate of the local cloud, made with OpenSSL's APIs.
#include "localcloud/net/Certificates.h"

#include "localcloud/net/X509Kit.h"
#include "localcloud/store/AtomicFile.h"
#include "platform/core/Folders.h"

#include <openssl/x509v3.h>

#include <ctime>

namespace localcloud {

namespace {

// Ensure keeps a two-level chain in one folder: a self-signed CA and a server certificate signed
// by it. Each certificate and key pair is read back and reused while it passes its checks;
// otherwise NewKey and MakeCert replace it and both files are rewritten. The CA has to be settled
// first, because the server certificate is checked against it. A new CA makes the old server
// certificate fail that check, so it is replaced in the same call.
constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;
constexpr long kDay = CX509Kit::kDay;

PKey NewKey()
{
    return PKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
}

// A certificate for key, signed by signerKey; issuer null makes it self-signed.
Cert MakeCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer, EVP_PKEY* signerKey, bool isCa)
{
    Cert cert = CX509Kit::NewCert(key, commonName, days, issuer);
    if (!cert)
        return cert;
    // A self-signed certificate is its own issuer when the extensions are built.
    X509* signer = issuer ? issuer : cert.get();
    const auto add = [&](int nid, const char* value) {
        return CX509Kit::AddExtension(cert.get(), signer, nid, value);
    };
    bool ok = add(NID_subject_key_identifier, "hash");
    if (isCa) {
        // A path length of 0 lets this CA sign end certificates but no further CA.
        ok = ok && add(NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && add(NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // This copies the signer's subject key identifier, which is why the CA is given one above.
        ok = ok && add(NID_authority_key_identifier, "keyid:always");
        ok = ok && add(NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && add(NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && add(NID_ext_key_usage, "serverAuth");
        // Clients match the host they connect to against these names, so a server reached by
        // another name or address fails their check.
        ok = ok && add(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    // Signing comes last because the signature covers the extensions.
    if (!ok || X509_sign(cert.get(), signerKey, EVP_sha256()) == 0)
        return Cert(nullptr, &X509_free);
    return cert;
}

bool WriteKey(const std::string& path, EVP_PKEY* key)
{
    const std::string pem = CX509Kit::KeyPem(key);
    // A key that cannot be turned into PEM leaves the existing file untouched.
    return !pem.empty() && WriteFileAtomic(path, pem, 0600);
}

bool WriteCert(const std::string& path, X509* cert)
{
    const std::string pem = CX509Kit::CertPem(cert);
    return !pem.empty() && WriteFileAtomic(path, pem, 0644);
}

bool ValidFor(X509* cert, EVP_PKEY* key, long seconds)
{
    // The certificate must outlast this moment, not just the present one: with a 30-day margin,
    // one that has 20 days left is refused. A missing half or a key that does not match is refused
    // too.
    std::time_t limit = std::time(nullptr) + seconds;
    return cert && key && X509_check_private_key(cert, key) == 1 &&
           X509_cmp_time(X509_get0_notAfter(cert), &limit) > 0;
}

} // namespace

int CCertificates::Ensure(const std::string& folder, CCertificateFiles& files, std::string& error)
{
    if (!plat::Folders::MakePrivateDir(folder)) {
        error = "cannot create " + folder;
        return -1;
    }
    files.caCert = folder + "/ca.pem";
    files.caKey = folder + "/ca.key";
    files.serverCert = folder + "/server.pem";
    files.serverKey = folder + "/server.key";

    Cert ca = CX509Kit::ReadCert(files.caCert);
    PKey caKey = CX509Kit::ReadKey(files.caKey);
    if (!ValidFor(ca.get(), caKey.get(), 30 * kDay)) {
        caKey = NewKey();
        ca = caKey ? MakeCert(caKey.get(), "Tansy local cloud test CA", kCaDays, nullptr, caKey.get(), true)
                   : Cert(nullptr, &X509_free);
        // The key is written before the certificate. If the second write fails, the next call
        // finds a pair that does not match and makes both again.
        if (!ca || !WriteKey(files.caKey, caKey.get()) || !WriteCert(files.caCert, ca.get())) {
            error = "cannot make the test CA in " + folder;
            return -1;
        }
    }

    Cert server = CX509Kit::ReadCert(files.serverCert);
    PKey serverKey = CX509Kit::ReadKey(files.serverKey);
    // ca cannot be null here: it either passed ValidFor or was just made.
    const bool signedByCa = server && X509_verify(server.get(), X509_get0_pubkey(ca.get())) == 1;
    if (!signedByCa || !ValidFor(server.get(), serverKey.get(), kDay)) {
        serverKey = NewKey();
        server = serverKey ? MakeCert(serverKey.get(), "localhost", kServerDays, ca.get(), caKey.get(), false)
                           : Cert(nullptr, &X509_free);
        if (!server || !WriteKey(files.serverKey, serverKey.get()) ||
            !WriteCert(files.serverCert, server.get())) {
            error = "cannot make the server certificate in " + folder;
            return -1;
        }
    }
    return 0;
}

} // namespace localcloud
