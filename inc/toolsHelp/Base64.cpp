// Base64 over libcrypto's block encoder and decoder, with the library's buffer rules (see Base64.h).
#include "inc/toolsHelp/Base64.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A null text counts as empty. The length ends at the first zero byte, so the functions taking a
// char pointer cannot be given binary input.
size_t LengthOf(const char* text)
{
    return text ? std::strlen(text) : 0;
}

thread_local bool t_failAllocations = false;

// The trailing parentheses zero the memory, and Decode relies on this for its terminator. Memory
// comes from new[], so it must be released with delete[].
char* AllocZeroed(size_t size)
{
    if (t_failAllocations)
        return nullptr;
    return new (std::nothrow) char[size]();
}

// Decodes whole groups of four into bytes, three per group; false for a character outside the
// alphabet. Decoding goes to a scratch buffer so that a refused text leaves the caller's untouched.
bool DecodeGroups(const char* text, size_t groups, std::vector<unsigned char>& out)
{
    out.assign(groups * 3, 0);
    // One call takes at most 1,048,576 groups: 4,194,304 characters in, 3,145,728 bytes out.
    const size_t step = 1 << 20; // groups per call: keeps each length within int
    for (size_t done = 0; done < groups; done += step) {
        const size_t count = groups - done < step ? groups - done : step;
        const int n =
            EVP_DecodeBlock(out.data() + done * 3, reinterpret_cast<const unsigned char*>(text + done * 4),
                            static_cast<int>(count * 4));
        // The decoder counts padding as zero bytes: "TQ==" gives 3, namely "M" and two zeros, so
        // callers that need the exact size subtract them. A negative or short count refuses the
        // text.
        if (n != static_cast<int>(count * 3))
            return false;
    }
    return true;
}

// The alphabet throughout, "=" only as the padding of the last group.
bool IsBase64(const std::string& text)
{
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
            continue;
        // With n = 4, "TQ==" passes; "T===" fails because its first "=" is at index 1 and 1 + 2 <
        // 4; "TQ=A" fails because the last character is not "=".
        if (c != '=' || i + 2 < n || (i + 2 == n && text[n - 1] != '='))
            return false;
    }
    return true;
}

} // namespace

void CBase64::FailAllocationsOnThisThread(bool fail)
{
    t_failAllocations = fail;
}

// Five characters need 4 * 1 + 4 + 1 = 9 bytes: eight of Base64 and the terminator.
bool CBase64::AllocEncodeBuffer(const char* text, char** buffer)
{
    const size_t n = LengthOf(text);
    *buffer = AllocZeroed(4 * (n / 3) + (n % 3 ? 4 : 0) + 1);
    return *buffer != nullptr;
}

char* CBase64::Encode(const char* text, char* buffer)
{
    const size_t n = LengthOf(text);
    const size_t step = 3 << 20; // a multiple of 3, so the pieces join into one text
    for (size_t done = 0; done < n; done += step) {
        const size_t count = n - done < step ? n - done : step;
        // Each call ends its piece with a zero byte, which the next piece overwrites: the second
        // starts at 3,145,728 / 3 * 4 = 4,194,304, just where the first one's terminator stands.
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(buffer + done / 3 * 4),
                        reinterpret_cast<const unsigned char*>(text + done), static_cast<int>(count));
    }
    return buffer;
}

bool CBase64::FreeBuffer(char* buffer)
{
    delete[] buffer;
    return true;
}

bool CBase64::AllocDecodeBuffer(const char* text, char** buffer)
{
    int size = 0;
    return AllocDecodeBufferEx(text, buffer, &size);
}

bool CBase64::AllocDecodeBufferEx(const char* text, char** buffer, int* size)
{
    // One group more than the text holds: eight characters give (2 + 1) * 3 = 9 bytes, six for the
    // result and three that stay zero behind it.
    const size_t bytes = (LengthOf(text) / 4 + 1) * 3;
    *buffer = AllocZeroed(bytes);
    if (!*buffer)
        return false;
    *size = static_cast<int>(bytes);
    return true;
}

// Writes no terminator of its own, so the buffer must come zeroed from the matching Alloc call. A
// refused text leaves it as it was, which then reads as empty.
char* CBase64::Decode(const char* text, char* buffer)
{
    const size_t n = LengthOf(text);
    std::vector<unsigned char> bytes;
    if (n == 0 || n % 4 != 0 || !DecodeGroups(text, n / 4, bytes))
        return buffer;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return buffer;
}

int CBase64::DecodeBinary(const char* text, char* buffer)
{
    const size_t n = LengthOf(text);
    const size_t groups = n / 4;
    std::vector<unsigned char> bytes;
    if (groups == 0 || !DecodeGroups(text, groups, bytes))
        return 0;
    size_t count = bytes.size();
    // Points at the last two characters of the last whole group. "TWE=" loses one byte and gives
    // 2; "TQ==" loses two and gives 1.
    const char* last = text + groups * 4 - 2;
    if (last[1] == '=')
        count -= last[0] == '=' ? 2 : 1;
    std::memcpy(buffer, bytes.data(), count);
    return static_cast<int>(count);
}

bool CBase64::FreeDecodeBuffer(char* buffer)
{
    delete[] buffer;
    return true;
}

bool DecodeBase64Exactly(const std::string& text, std::string& bytes)
{
    // Checked before decoding, so a "=" in the middle is refused here and does not depend on how
    // the decoder treats it.
    if (text.size() % 4 != 0 || !IsBase64(text))
        return false;
    try {
        std::vector<unsigned char> groups;
        if (!DecodeGroups(text.c_str(), text.size() / 4, groups))
            return false;
        size_t count = groups.size();
        // An empty text passes all checks above and has no last character to look at. Any other
        // text has at least four, so size() - 2 is in range.
        if (!text.empty() && text.back() == '=')
            count -= text[text.size() - 2] == '=' ? 2 : 1;
        bytes.assign(reinterpret_cast<const char*>(groups.data()), count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
