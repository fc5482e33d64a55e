// AES-128 decryption (FIPS 197), electronic codebook: each 16-byte block on its own. The sign-in
// replies are the only enciphered texts the library reads; AesDecryptEcbToText is their common step.
#pragma once

#include <cstdint>
#include <string>

struct AES_CTX
{
    // Round keys as libcrypto's key schedule holds them (its own word layout).
    uint32_t erk[44]; // encryption
    uint32_t drk[44]; // decryption, in the order of the equivalent inverse cipher
    unsigned char iv[16];
    int blockSize; // always 16
};

// Mode 0 (electronic codebook) is the only mode the library uses; the vector is kept but never chains.
void AesDecryptInit(AES_CTX* context, int mode, const unsigned char key[16], const unsigned char* iv);
// Decrypts whole 16-byte blocks; a cut-off last block is left out, never read past.
void AesDecryptBlocks(AES_CTX* context, unsigned char* output, const unsigned char* input, int32_t length);

// Deciphers a reply with the first 16 bytes of keyText as the key and appends the plain text: block
// padding (PKCS#7) is removed and the text ends at its first zero byte. False, plain unchanged, when
// the key text is shorter than 16 bytes or the cipher text is not made of whole blocks.
bool AesDecryptEcbToText(const std::string& cipher, const std::string& keyText, std::string& plain);
