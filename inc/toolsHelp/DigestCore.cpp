// Block functions of MD5 and SHA-1 over libcrypto. This file alone sees OpenSSL's MD5_CTX, whose name
// the library's own context record shares.
#include "inc/toolsHelp/DigestCore.h"

// The block-level calls are the only libcrypto interface that runs one compression step on a state
// we own; they are marked deprecated in OpenSSL 3 but remain part of its API.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>

namespace digestcore {

void Md5Block(uint32_t state[4], const unsigned char block[64])
{
    MD5_CTX c{};
    c.A = state[0];
    c.B = state[1];
    c.C = state[2];
    c.D = state[3];
    MD5_Transform(&c, block);
    state[0] = c.A;
    state[1] = c.B;
    state[2] = c.C;
    state[3] = c.D;
}

void Sha1Block(uint32_t state[5], const unsigned char block[64])
{
    SHA_CTX c{};
    c.h0 = state[0];
    c.h1 = state[1];
    c.h2 = state[2];
    c.h3 = state[3];
    c.h4 = state[4];
    SHA1_Transform(&c, block);
    state[0] = c.h0;
    state[1] = c.h1;
    state[2] = c.h2;
    state[3] = c.h3;
    state[4] = c.h4;
}

} // namespace digestcore
