// SHA-256 through libcrypto's one-shot digest.
#include "inc/toolsHelp/Sha256.h"

#include <openssl/evp.h>

// Hashes the whole input in a single libcrypto call, writing 32 raw bytes to digest.
void SHA256Digest(unsigned char digest[32], const void* input, uint32_t length)
{
    unsigned int size = 0;
    EVP_Digest(input, length, digest, &size, EVP_sha256(), nullptr);
}
