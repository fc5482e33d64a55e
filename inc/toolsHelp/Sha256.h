// SHA-256 (FIPS 180) in one call; no context is shown to callers.
#pragma once

#include <cstdint>

void SHA256Digest(unsigned char digest[32], const void* input, uint32_t length);
