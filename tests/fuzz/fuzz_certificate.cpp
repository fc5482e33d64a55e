// libFuzzer target of the certificate reader of the credential sign-in (plat::Verify and
// plat::EnecyptDataByCertPublicKey over a certificate file, PEM, one or several): any bytes as the
// server's certificate, listed as its own intermediate, against a root made afresh for the run. The
// first byte sizes the output buffer of the encipherment. Aborts when a certificate verifies (nothing
// the fuzzer writes is signed by the run's root), or when an encipherment reports success with a text
// that is not Base64 of its reported length inside the buffer.
#include "FuzzHome.h"

#include "platform/certverify/CertVerify.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_leaf;
std::string g_list;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A self-signed CA certificate of a fresh key, written as PEM.
void MakeRoot(const std::string& path)
{
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    Check(key && cert);
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Fuzz Root"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    Check(X509_sign(cert, key, EVP_sha256()) > 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file && PEM_write_X509(file, cert) == 1);
    std::fclose(file);
    X509_free(cert);
    EVP_PKEY_free(key);
}

bool IsBase64(const unsigned char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=')
            return false;
    }
    return length % 4 == 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string home = fuzzhome::Home();
    MakeRoot(home + "/root.pem");
    plat::SetVerifyRoot(home + "/root.pem");
    g_leaf = home + "/server.crt";
    g_list = g_leaf + std::string(1, '\0');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzzhome::WriteFile(g_leaf, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Check(plat::Verify(g_leaf.c_str(), 1, g_list.c_str()) == 0);
    Check(plat::Verify(g_leaf.c_str(), 0, nullptr) == 0);

    const int room = 1 + data[0] * 4;
    std::vector<unsigned char> out(static_cast<size_t>(room) + 1, 0xA5);
    int length = room;
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    if (plat::EnecyptDataByCertPublicKey(out.data(), &length, key, sizeof key, g_leaf.c_str())) {
        Check(length > 0 && length < room && out[static_cast<size_t>(length)] == 0);
        Check(IsBase64(out.data(), length));
    }
    Check(out[static_cast<size_t>(room)] == 0xA5); // nothing past the buffer
    return 0;
}
