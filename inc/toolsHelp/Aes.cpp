// AES-128 decryption over libcrypto's block cipher, keeping the library's own context record.
#include "inc/toolsHelp/Aes.h"

// The key-schedule and single-block calls let the context hold the round keys as a plain record;
// they are marked deprecated in OpenSSL 3 but remain part of its API.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kRoundKeyWords = 44;
constexpr int kRounds = 10;

AES_KEY KeyOf(const uint32_t roundKeys[kRoundKeyWords])
{
    AES_KEY key{};
    std::memcpy(key.rd_key, roundKeys, kRoundKeyWords * sizeof(uint32_t));
    key.rounds = kRounds;
    return key;
}

} // namespace

void AesDecryptInit(AES_CTX* context, int /*mode*/, const unsigned char key[16], const unsigned char* iv)
{
    AES_KEY schedule{};
    AES_set_encrypt_key(key, 128, &schedule);
    std::memcpy(context->erk, schedule.rd_key, sizeof context->erk);
    AES_set_decrypt_key(key, 128, &schedule);
    std::memcpy(context->drk, schedule.rd_key, sizeof context->drk);
    if (iv)
        std::memcpy(context->iv, iv, sizeof context->iv);
    else
        std::memset(context->iv, 0, sizeof context->iv);
    context->blockSize = 16;
}

void AesDecryptBlocks(AES_CTX* context, unsigned char* output, const unsigned char* input, int32_t length)
{
    const AES_KEY key = KeyOf(context->drk);
    for (int32_t offset = 0; length - offset >= 16; offset += 16)
        AES_decrypt(input + offset, output + offset, &key);
}

bool AesDecryptEcbToText(const std::string& cipher, const std::string& keyText, std::string& plain)
{
    if (keyText.size() < 16 || cipher.size() % 16 != 0 || cipher.size() > INT32_MAX)
        return false;
    AES_CTX context;
    AesDecryptInit(&context, 0, reinterpret_cast<const unsigned char*>(keyText.data()), nullptr);
    std::vector<unsigned char> buffer(cipher.size());
    AesDecryptBlocks(&context, buffer.data(), reinterpret_cast<const unsigned char*>(cipher.data()),
                     static_cast<int32_t>(cipher.size()));

    size_t length = buffer.size();
    // PKCS#7: the last byte n (1..16) repeated n times. Servers encipher with the standard padding; left
    // in place, its control bytes would follow the document, which the XML kit then refuses (a sign-in
    // lost). Zero padding ends at the first zero below.
    if (length > 0) {
        const unsigned n = buffer[length - 1];
        bool padded = n >= 1 && n <= 16 && n <= length;
        for (unsigned i = 1; padded && i <= n; ++i)
            padded = buffer[length - i] == n;
        if (padded)
            length -= n;
    }
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    size_t end = 0;
    while (end < length && text[end] != '\0')
        ++end;
    plain.append(text, end);
    return true;
}
