// SHA-1 (FIPS 180) with the library's plain context record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct SHA1_CTX
{
    uint32_t count[2]; // bytes fed so far, low word first
    uint32_t state[5];
    unsigned char buffer[64];
};

void SHA1Init(SHA1_CTX* context);
void SHA1Update(SHA1_CTX* context, const void* input, uint32_t length);
void SHA1Final(SHA1_CTX* context, unsigned char digest[20]);

// The hex text of the SHA-1 of text, uppercase unless told otherwise.
std::string Sha1Hex(std::string_view text, bool upperCase = true);
