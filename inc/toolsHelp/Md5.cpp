// MD5 over a plain context record; the block function comes from libcrypto (DigestCore).
#include "inc/toolsHelp/Md5.h"

#include "inc/toolsHelp/DigestHex.h"

#include "inc/toolsHelp/DigestCore.h"

#include <cstring>

// Computes MD5 piecewise: MD5Init sets up the record, MD5Update gathers input into 64-byte blocks
// and hashes each full one, and MD5Final pads, appends the length and stores the digest. The calls
// must come in that order, and a finished record needs a new MD5Init before it takes another
// message.
void MD5Init(MD5_CTX* context, uint32_t seed)
{
    context->count[0] = context->count[1] = 0;
    context->state[0] = 0x67452301u + 11u * seed;
    context->state[1] = 0xEFCDAB89u + 71u * seed;
    context->state[2] = 0x98BADCFEu + 37u * seed;
    context->state[3] = 0x10325476u + 97u * seed;
    std::memset(context->buffer, 0, sizeof context->buffer);
    std::memset(context->digest, 0, sizeof context->digest);
}

void MD5Update(MD5_CTX* context, const void* input, uint32_t length)
{
    const auto* in = static_cast<const unsigned char*>(input);
    // count holds bits, so 70 bytes fed stand as 560, and 560 >> 3 masked with 0x3F gives place 6
    // in the block.
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    context->count[0] += bits;
    // A sum below its addend has wrapped, so one is carried; the bits that length << 3 pushed out
    // follow through length >> 29.
    if (context->count[0] < bits)
        ++context->count[1];
    context->count[1] += length >> 29;

    uint32_t i = 0;
    const uint32_t partLength = 64 - index;
    if (length >= partLength) {
        std::memcpy(&context->buffer[index], in, partLength);
        digestcore::Md5Block(context->state, context->buffer);
        for (i = partLength; length - i >= 64; i += 64)
            digestcore::Md5Block(context->state, &in[i]);
        index = 0;
    }
    if (length > i)
        std::memcpy(&context->buffer[index], &in[i], length - i);
}

void MD5Final(MD5_CTX* context)
{
    // The length must be saved first, because feeding the padding advances count.
    unsigned char bits[8];
    for (int i = 0; i < 8; ++i)
        bits[i] = static_cast<unsigned char>(context->count[i / 4] >> (8 * (i % 4)));
    static const unsigned char padding[64] = {0x80};
    const uint32_t index = (context->count[0] >> 3) & 0x3F;
    // Padding stops at byte 56 of a block to leave 8 for the length: index 10 takes 46 bytes,
    // index 60 takes 60 and runs into a further block.
    MD5Update(context, padding, index < 56 ? 56 - index : 120 - index);
    MD5Update(context, bits, 8);
    for (int i = 0; i < 16; ++i)
        context->digest[i] = static_cast<unsigned char>(context->state[i / 4] >> (8 * (i % 4)));
}

std::string Md5Hex(std::string_view text, bool upperCase)
{
    MD5_CTX context;
    MD5Init(&context, 0);
    MD5Update(&context, text.data(), static_cast<uint32_t>(text.size()));
    MD5Final(&context);
    return DigestToHex(context.digest, sizeof context.digest, upperCase);
}
