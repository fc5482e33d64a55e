// Test CA and server certificate of the local cloud, made with OpenSSL's APIs.
#include "localcloud/net/Certificates.h"

#include "platform/core/Folders.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace localcloud {

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;
constexpr long kDay = 24 * 3600;

PKey NewKey()
{
    return PKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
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

// A certificate for key, signed by signerKey; issuer null makes it self-signed.
Cert MakeCert(EVP_PKEY* key, const char* commonName, long days, X509* issuer, EVP_PKEY* signerKey, bool isCa)
{
    Cert cert(X509_new(), &X509_free);
    if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetSerial(cert.get()))
        return Cert(nullptr, &X509_free);
    // An hour back, so that clocks a little behind still accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tansy local cloud"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok =
            ok && AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    }
    if (!ok || X509_sign(cert.get(), signerKey, EVP_sha256()) == 0)
        return Cert(nullptr, &X509_free);
    return cert;
}

// Writes through a temporary file and a rename; private files are created 0600 from the start.
template <typename Writer> bool WriteFileAtomic(const std::string& path, mode_t mode, Writer writer)
{
    const std::string temp = path + ".tmp";
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = writer(file);
    ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool WriteKey(const std::string& path, EVP_PKEY* key)
{
    return WriteFileAtomic(path, 0600, [key](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

bool WriteCert(const std::string& path, X509* cert)
{
    return WriteFileAtomic(path, 0644, [cert](FILE* f) { return PEM_write_X509(f, cert) == 1; });
}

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

bool ValidFor(X509* cert, EVP_PKEY* key, long seconds)
{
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

    Cert ca = ReadCert(files.caCert);
    PKey caKey = ReadKey(files.caKey);
    if (!ValidFor(ca.get(), caKey.get(), 30 * kDay)) {
        caKey = NewKey();
        ca = caKey ? MakeCert(caKey.get(), "Tansy local cloud test CA", kCaDays, nullptr, caKey.get(), true)
                   : Cert(nullptr, &X509_free);
        if (!ca || !WriteKey(files.caKey, caKey.get()) || !WriteCert(files.caCert, ca.get())) {
            error = "cannot make the test CA in " + folder;
            return -1;
        }
    }

    Cert server = ReadCert(files.serverCert);
    PKey serverKey = ReadKey(files.serverKey);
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
