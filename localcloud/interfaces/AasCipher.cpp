// Ciphers and digests of the authentication-server routes (see AasCipher.h).
#include "localcloud/interfaces/AasCipher.h"

#include "localcloud/store/Ids.h"

#include <openssl/evp.h>

#include <memory>

namespace localcloud {

namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kBlock = 16;

// Runs both directions through one EVP sequence. out is assigned only after every step has
// succeeded, so a failed call leaves the caller's string as it was.
bool AesEcb(bool encrypt, const std::string& key, const std::string& data, std::string& out)
{
    // EVP takes the key as a bare pointer and reads 16 bytes from it, so a shorter key must be
    // stopped here. Empty cipher text passes the block test (0 % 16 is 0) but fails in the final
    // step, which needs a padding block.
    if (key.size() < kKeyBytes || (!encrypt && data.size() % kBlock != 0))
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // Padding adds 1 to 16 bytes, so one spare block is enough: 5 bytes become 16, and 16 become
    // 32.
    std::string result(data.size() + kBlock, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(result.data());
    int written = 0;
    int tail = 0;
    // The final call continues where the update stopped. When decrypting, it also checks the
    // padding, which a wrong key usually, but not necessarily, breaks.
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                          encrypt ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), buffer, &written, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), buffer + written, &tail) != 1)
        return false;
    // Cuts the spare room: 20 plain bytes give 16 from the update and 16 from the final call, 32
    // of the 36 reserved.
    result.resize(static_cast<size_t>(written + tail));
    out = std::move(result);
    return true;
}

// The string is built with an explicit length because a digest may contain zero bytes. MD5 yields
// 32 hex digits, SHA-1 40 and SHA-256 64.
std::string DigestHex(const EVP_MD* md, const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr);
    return CAasCipher::UpperHex(std::string(reinterpret_cast<const char*>(digest), length));
}

} // namespace

bool CAasCipher::Encrypt(const std::string& key, const std::string& data, std::string& out)
{
    return AesEcb(true, key, data, out);
}

bool CAasCipher::Decrypt(const std::string& key, const std::string& data, std::string& out)
{
    return AesEcb(false, key, data, out);
}

std::string CAasCipher::UpperHex(const std::string& bytes)
{
    return CIds::UpperHex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string CAasCipher::Md5Hex(const std::string& text)
{
    return DigestHex(EVP_md5(), text);
}

std::string CAasCipher::Sha1Hex(const std::string& text)
{
    return DigestHex(EVP_sha1(), text);
}

std::string CAasCipher::Sha256Hex(const std::string& text)
{
    return DigestHex(EVP_sha256(), text);
}

} // namespace localcloud
