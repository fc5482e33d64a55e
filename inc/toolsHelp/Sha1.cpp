// SHA-1 over a plain context record; the block function comes from libcrypto (DigestCore).
#include "inc/toolsHelp/Sha1.h"

#include "inc/toolsHelp/DigestCore.h"
#include "inc/toolsHelp/DigestHex.h"

#include <cstring>

// Computes SHA-1 over a record the caller owns: SHA1Init, then SHA1Update for each piece, then
// SHA1Final, which writes the digest to a separate array. Input that does not fill a 64-byte block
// waits in buffer until later input or the padding completes it. Unlike in the MD5 record, count
// holds bytes and becomes bits only at the end.
void SHA1Init(SHA1_CTX* context)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void SHA1Update(SHA1_CTX* context, const void* input, uint32_t length)
{
    const auto* in = static_cast<const unsigned char*>(input);
    uint32_t index = context->count[0] & 0x3F;
    context->count[0] += length;
    // A sum below its addend means the low word wrapped, so one is carried.
    if (context->count[0] < length)
        ++context->count[1];

    uint32_t i = 0;
    const uint32_t partLength = 64 - index;
    // Waiting bytes are completed first, then full blocks are hashed straight from the input. With
    // 10 bytes waiting and 150 given, 54 fill the buffer, 64 go directly and 32 stay behind.
    if (length >= partLength) {
        std::memcpy(&context->buffer[index], in, partLength);
        digestcore::Sha1Block(context->state, context->buffer);
        for (i = partLength; length - i >= 64; i += 64)
            digestcore::Sha1Block(context->state, &in[i]);
        index = 0;
    }
    if (length > i)
        std::memcpy(&context->buffer[index], &in[i], length - i);
}

void SHA1Final(SHA1_CTX* context, unsigned char digest[20])
{
    // The bit count, big-endian, as it stands before the padding is fed.
    const uint64_t bitCount = ((static_cast<uint64_t>(context->count[1]) << 32) | context->count[0]) << 3;
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = static_cast<unsigned char>(bitCount >> (56 - 8 * i));
    static const unsigned char padding[64] = {0x80};
    const uint32_t index = context->count[0] & 0x3F;
    // Fills up to byte 56 of a block: index 3 takes 53 bytes, index 56 takes all 64.
    SHA1Update(context, padding, index < 56 ? 56 - index : 120 - index);
    SHA1Update(context, bits, 8);
    // State words leave with their high byte first, the reverse of MD5.
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(context->state[i / 4] >> (24 - 8 * (i % 4)));
}

std::string Sha1Hex(std::string_view text, bool upperCase)
{
    SHA1_CTX context;
    unsigned char digest[20];
    SHA1Init(&context);
    SHA1Update(&context, text.data(), static_cast<uint32_t>(text.size()));
    SHA1Final(&context, digest);
    return DigestToHex(digest, sizeof digest, upperCase);
}
