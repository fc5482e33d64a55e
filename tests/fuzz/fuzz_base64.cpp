// libFuzzer target of the service library's Base64 (CBase64, with its buffer rules) and of the exact
// decoding beside it (DecodeBase64Exactly). Arbitrary text is decoded into the buffer its Alloc call
// gives; text cut at its first zero byte is encoded and decoded back. Aborts when a decoding does not
// fit its buffer, the two decoders disagree, an encoded text does not decode to what was encoded, or
// an accepted block gives another byte count than its length and padding say.
#include "inc/toolsHelp/Base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void DecodeArbitrary(const std::string& text)
{
    char* buffer = nullptr;
    int size = 0;
    Check(CBase64::AllocDecodeBufferEx(text.c_str(), &buffer, &size) && buffer);
    const int count = CBase64::DecodeBinary(text.c_str(), buffer);
    Check(count >= 0 && count <= size);
    const std::string binary(buffer, static_cast<size_t>(count));
    std::memset(buffer, 0, static_cast<size_t>(size));
    CBase64::Decode(text.c_str(), buffer);
    // A whole text that DecodeBinary takes, Decode takes too (padding aside, the same bytes).
    const size_t length = std::strlen(text.c_str());
    if (count > 0 && length % 4 == 0)
        Check(std::memcmp(buffer, binary.data(), binary.size()) == 0);
    CBase64::FreeDecodeBuffer(buffer);
}

void RoundTrip(const std::string& text)
{
    char* encoded = nullptr;
    Check(CBase64::AllocEncodeBuffer(text.c_str(), &encoded) && encoded);
    CBase64::Encode(text.c_str(), encoded);
    const size_t plain = std::strlen(text.c_str());
    Check(std::strlen(encoded) == (plain + 2) / 3 * 4);
    char* decoded = nullptr;
    Check(CBase64::AllocDecodeBuffer(encoded, &decoded) && decoded);
    const int count = CBase64::DecodeBinary(encoded, decoded);
    Check(static_cast<size_t>(count) == plain && std::memcmp(decoded, text.c_str(), plain) == 0);
    std::string bytes;
    Check(DecodeBase64Exactly(encoded, bytes) && bytes == std::string(text.c_str(), plain));
    CBase64::FreeDecodeBuffer(decoded);
    CBase64::FreeBuffer(encoded);
}

void ExactBlock(const std::string& text)
{
    std::string bytes = "untouched";
    if (!DecodeBase64Exactly(text, bytes))
        return;
    size_t expected = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=')
        expected -= text[text.size() - 2] == '=' ? 2 : 1;
    Check(bytes.size() == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    DecodeArbitrary(text);
    RoundTrip(text);
    ExactBlock(text);
    return 0;
}
