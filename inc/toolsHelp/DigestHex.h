// Digest bytes as text: two hex digits per byte, in byte order. The server protocols want upper case
// everywhere except the SHA-1 request signatures after "&signature=", which are lower case.
#pragma once

#include <cstddef>
#include <string>

std::string DigestToHex(const unsigned char* digest, size_t length, bool upperCase = true);
