// The block functions of MD5 and SHA-1, taken from libcrypto. Internal to the digest files: the
// digests keep their own plain, byte-copyable contexts and only hand whole 64-byte blocks over here.
#pragma once

#include <cstdint>

namespace digestcore {

void Md5Block(uint32_t state[4], const unsigned char block[64]);
void Sha1Block(uint32_t state[5], const unsigned char block[64]);

} // namespace digestcore
