// Digest bytes as hex text (see DigestHex.h).
#include "inc/toolsHelp/DigestHex.h"

// Builds the text nibble by nibble, high half first, so the byte 0x4F becomes "4F", or "4f" in
// lower case.
std::string DigestToHex(const unsigned char* digest, size_t length, bool upperCase)
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0x0F];
    }
    return out;
}
