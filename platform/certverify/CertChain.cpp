// Certificate checks and the public-key cipher of the certificate library: Verify builds the chain
// from the first certificate through the listed ones to a root the client holds itself, and the
// session key is enciphered under the first certificate's key.
#include "platform/certverify/CertVerify.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Verify takes the first certificate of a file as the leaf, has LoadList sort the listed files
// into a root store and a stack of intermediates, and lets OpenSSL build and check the chain.
// EnecyptDataByCertPublicKey shares only the PEM reading with it: it uses the first certificate's
// key and runs no chain check. The one state kept between calls is the fallback root's path, which
// LoadList reads when the list yielded no root.
constexpr std::string_view kBaseName = "base.pem";

// Guards g_strRoot and is held just for the copy or the assignment, so no file is read under it.
std::mutex g_lockRoot;
std::string g_strRoot;

using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using CertStack = std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)>;

void FreeCertStack(STACK_OF(X509) * stack)
{
    // Frees the stack together with the certificates in it, so whatever is pushed must be owned by
    // the stack alone.
    sk_X509_pop_free(stack, X509_free);
}

// Every certificate of a PEM file, in file order; empty when the file cannot be read.
std::vector<Cert> ReadCerts(const std::string& path)
{
    std::vector<Cert> certs;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return certs;
    // Each call reads on from where the last one stopped. The loop ends at the end of the file or
    // at the first certificate that does not parse, and those read before it are kept.
    while (X509* cert = PEM_read_X509(file.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert, &X509_free);
    return certs;
}

bool IsBaseFile(std::string_view path)
{
    // The whole last path component has to match: "certs/base.pem" and "base.pem" do, "mybase.pem"
    // does not.
    const size_t slash = path.find_last_of('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == kBaseName;
}

std::string FallbackRoot()
{
    std::lock_guard<std::mutex> lock(g_lockRoot);
    return g_strRoot;
}

// Sorts the listed files into trusted roots (base.pem) and untrusted intermediates.
bool LoadList(int count, const char* list, X509_STORE* roots, STACK_OF(X509) * intermediates)
{
    bool haveRoot = false;
    const char* at = list;
    for (int i = 0; i < count && at; ++i) {
        const std::string path = at;
        // The paths lie end to end, each with its zero byte. For "a.pem" followed by "base.pem"
        // the first step is 5 + 1 = 6 bytes. Only count ends the walk, so the list must really
        // hold that many strings.
        at += path.size() + 1;
        const bool isRoot = IsBaseFile(path);
        for (Cert& cert : ReadCerts(path)) {
            if (isRoot) {
                // The store takes a reference of its own, so cert still frees its one. The call
                // stands left of the || so that later certificates are added too once one has
                // succeeded.
                haveRoot = X509_STORE_add_cert(roots, cert.get()) == 1 || haveRoot;
            } else if (sk_X509_push(intermediates, cert.get()) > 0) {
                // The stack took over the pointer without a new reference. Releasing only after a
                // successful push avoids both a double free and a leak.
                cert.release();
            }
        }
    }
    // A root from the list rules out the fallback; the two are not combined.
    if (haveRoot)
        return true;
    const std::string fallback = FallbackRoot();
    if (fallback.empty())
        return false;
    for (Cert& cert : ReadCerts(fallback))
        haveRoot = X509_STORE_add_cert(roots, cert.get()) == 1 || haveRoot;
    return haveRoot;
}

} // namespace

void SetVerifyRoot(const std::string& path)
{
    // The path is stored without opening the file. One that cannot be read shows up later, as a
    // Verify that returns 0 when it needs the fallback.
    std::lock_guard<std::mutex> lock(g_lockRoot);
    g_strRoot = path;
}

int Verify(const char* certPath, int count, const char* certList)
{
    // A null list is accepted with a count of 0; the fallback is then the only possible root.
    if (!certPath || count < 0 || (count > 0 && !certList))
        return 0;
    std::vector<Cert> leaf = ReadCerts(certPath);
    if (leaf.empty())
        return 0;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> roots(X509_STORE_new(), &X509_STORE_free);
    CertStack intermediates(sk_X509_new_null(), &FreeCertStack);
    if (!roots || !intermediates || !LoadList(count, certList, roots.get(), intermediates.get()))
        return 0;
    // The context borrows the store, the leaf and the intermediates. It is declared after them so
    // that it is destroyed first.
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        &X509_STORE_CTX_free);
    if (!ctx || X509_STORE_CTX_init(ctx.get(), roots.get(), leaf.front().get(), intermediates.get()) != 1)
        return 0;
    // X509_verify_cert can also return a negative value on an internal error; this folds it into
    // 0.
    return X509_verify_cert(ctx.get()) == 1 ? 1 : 0;
}

unsigned char EnecyptDataByCertPublicKey(unsigned char* out, int* length, const unsigned char* data,
                                         int dataLength, const char* certPath)
{
    if (!out || !length || *length <= 0 || !data || dataLength <= 0 || !certPath)
        return 0;
    std::vector<Cert> certs = ReadCerts(certPath);
    if (certs.empty())
        return 0;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(certs.front().get()),
                                                            &EVP_PKEY_free);
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA)
        return 0;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    size_t cipherLength = 0;
    // The padding and both digests must match the side that deciphers. The last call, with a null
    // output, only asks for the size the cipher text needs.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &cipherLength, data, static_cast<size_t>(dataLength)) != 1)
        return 0;
    std::vector<unsigned char> cipher(cipherLength);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &cipherLength, data, static_cast<size_t>(dataLength)) != 1)
        return 0;
    // Base64 of n bytes takes 4 * ceil(n / 3) characters, plus the terminating zero.
    const size_t textLength = 4 * ((cipherLength + 2) / 3);
    // A 2048-bit key gives 256 bytes, hence 4 * (258 / 3) = 344 characters, and out must hold 345.
    // When it is too small, out and *length are left untouched.
    if (textLength + 1 > static_cast<size_t>(*length))
        return 0;
    *length = EVP_EncodeBlock(out, cipher.data(), static_cast<int>(cipherLength));
    return 1;
}

} // namespace plat
