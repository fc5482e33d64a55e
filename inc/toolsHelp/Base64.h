// Base64 (RFC 4648, standard alphabet, "=" padding) over zero-terminated texts, with the buffer rules
// the server classes follow: allocate with the matching Alloc call, encode or decode into that buffer,
// copy the result out, free it with the matching Free call.
#pragma once

#include <string>

class CBase64
{
public:
    virtual ~CBase64() = default;

    // 4 * floor(n / 3) (+ 4 when n is no multiple of 3) + 1 zeroed bytes; false when no memory.
    static bool AllocEncodeBuffer(const char* text, char** buffer);
    // Writes the Base64 text and its terminator; a null or empty text writes nothing.
    static char* Encode(const char* text, char* buffer);
    static bool FreeBuffer(char* buffer);

    // (floor(n / 4) + 1) * 3 zeroed bytes; the Ex form also reports that size.
    static bool AllocDecodeBuffer(const char* text, char** buffer);
    static bool AllocDecodeBufferEx(const char* text, char** buffer, int* size);
    // Three bytes for every group of four, "=" giving zero bytes; writes nothing unless the length is a
    // positive multiple of 4 and every character belongs to the alphabet.
    static char* Decode(const char* text, char* buffer);
    // The bytes the text stands for, without the padding's; returns their count (0 for a text with a
    // character outside the alphabet). A cut-off last group is left out.
    static int DecodeBinary(const char* text, char* buffer);
    static bool FreeDecodeBuffer(char* buffer);

    // While set, the Alloc calls made on the calling thread find no memory: lets a test reach the
    // callers' out-of-memory paths without replacing the global allocator.
    static void FailAllocationsOnThisThread(bool fail);
};

// The bytes a Base64 text stands for, exactly: three per four characters, one or two less for "=" or
// "==" (binary data, zero bytes included, for the callers that keep bytes rather than a text). False,
// bytes untouched, for a text whose length is no multiple of four, that holds a character outside the
// alphabet or "=" anywhere but at its end, or when no memory could be had. An empty text is zero bytes.
bool DecodeBase64Exactly(const std::string& text, std::string& bytes);
