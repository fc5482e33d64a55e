// The session key, the body ciphers and the export table of the certificate library.
#include "platform/certverify/CertVerify.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace plat {

namespace {

// Both AES entry points go through AesEcb and differ only in the direction they pass; it checks
// the arguments and the room before OpenSSL writes anything. GeneryRandKey makes random key bytes,
// and CertVerifyExports gives out the library's functions as a table of names and addresses.
// Failures come back as 0, and AesEcb leaves *length as it was when it fails.
constexpr int kAesKeyLength = 16;
constexpr int kAesBlock = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// One AES-128-ECB pass with PKCS#7 padding; false when the output does not fit or the cipher fails.
bool AesEcb(bool encrypt, unsigned char* out, int* length, const unsigned char* data, int dataLength,
            const unsigned char* key, int keyLength)
{
    // Null data is allowed with a length of 0: encrypting nothing still yields one whole block of
    // padding.
    if (!out || !length || *length < 0 || (!data && dataLength != 0) || dataLength < 0 || !key ||
        keyLength != kAesKeyLength)
        return false;
    // Encryption adds up to one block; decryption never grows the text.
    const long needed = encrypt ? (dataLength / kAesBlock + 1) * static_cast<long>(kAesBlock) : dataLength;
    // Padding is added even to a full block, so 15 bytes need 16 and 16 bytes need 32. Decryption
    // asks for room for the whole input, although the text it leaves is shorter.
    if (needed > *length || (!encrypt && dataLength % kAesBlock != 0))
        return false;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    int tail = 0;
    // The final call writes behind the first part and, when decrypting, checks the padding. If it
    // fails, out may already hold some bytes, so its content counts only on success.
    const bool ok = ctx &&
                    EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt) == 1 &&
                    EVP_CipherUpdate(ctx.get(), out, &written, data, dataLength) == 1 &&
                    EVP_CipherFinal_ex(ctx.get(), out + written, &tail) == 1;
    if (!ok)
        return false;
    *length = written + tail;
    return true;
}

} // namespace

int GeneryRandKey(unsigned char* key, int* length, int bits)
{
    if (!key || !length || *length < 0 || bits <= 0)
        return 0;
    // The smaller limit wins and bits round down to whole bytes: 128 bits with room for 32 gives
    // 16 bytes, with room for 10 only 10. Callers have to read *length back.
    const int count = std::min(*length, bits / 8);
    if (RAND_bytes(key, count) != 1) {
        *length = 0;
        return 0;
    }
    *length = count;
    return 1;
}

unsigned char AESEncrypECBData(unsigned char* out, int* length, const unsigned char* data, int dataLength,
                               const unsigned char* key, int keyLength)
{
    return AesEcb(true, out, length, data, dataLength, key, keyLength) ? 1 : 0;
}

unsigned char AESDecryptECBData(unsigned char* out, int* length, const unsigned char* data, int dataLength,
                                const unsigned char* key, int keyLength)
{
    return AesEcb(false, out, length, data, dataLength, key, keyLength) ? 1 : 0;
}

const tagCertVerifyExport* CertVerifyExports(size_t& count)
{
    // The table is static, so the returned pointer stays valid after the call. The addresses carry
    // no type; whoever binds one must cast it back to the exact signature.
    static const tagCertVerifyExport kExports[] = {
        {"GeneryRandKey", reinterpret_cast<void*>(&GeneryRandKey)},
        {"Verify", reinterpret_cast<void*>(&Verify)},
        {"GetNotBeforeTm", reinterpret_cast<void*>(&GetNotBeforeTm)},
        {"EnecyptDataByCertPublicKey", reinterpret_cast<void*>(&EnecyptDataByCertPublicKey)},
        {"AESEncrypECBData", reinterpret_cast<void*>(&AESEncrypECBData)},
        {"AESDecryptECBData", reinterpret_cast<void*>(&AESDecryptECBData)},
    };
    count = std::size(kExports);
    return kExports;
}

} // namespace plat
