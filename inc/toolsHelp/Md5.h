// MD5 (RFC 1321) with the library's plain context record: callers read the digest from the record,
// and a finished record may be copied byte for byte and kept (the sign-in keeps the password's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct MD5_CTX
{
    uint32_t count[2]; // bits fed so far, low word first
    uint32_t state[4]; // A, B, C, D
    unsigned char buffer[64];
    unsigned char digest[16]; // filled by MD5Final
};

// Seed 0 gives plain MD5; any other seed offsets the initial state (A + 11s, B + 71s, C + 37s, D + 97s).
void MD5Init(MD5_CTX* context, uint32_t seed);
void MD5Update(MD5_CTX* context, const void* input, uint32_t length);
void MD5Final(MD5_CTX* context);

// The hex text of the plain MD5 of text, uppercase unless told otherwise (the services' form).
std::string Md5Hex(std::string_view text, bool upperCase = true);
