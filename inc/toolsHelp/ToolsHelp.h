// CToolsHelp: static helpers of the service library: MD5 digests of files, slices and GUIDs, gzip
// packing and unpacking of buffers and files (zlib), random digits and letters, once-values, GUID text,
// substring replacement, directory chains and the status code of an HTTP response head.
//
// Callers inside the library: the transport signs requests with GetMD5_GUID and packs gzip uploads
// with gzcompress; the credential sign-in and the calendar read status codes with GetReturnCode; the SDK
// digests files with MD5File. Sizes are 64-bit throughout. Hex text is upper case. Random values come
// from the operating system's cryptographic generator.
//
// Where the helpers live:
//   ToolsHelpDigest.cpp   MD5 of slices, of files and of mapped files
//   ToolsHelpGzip.cpp     gzip and deflate of buffers and whole files
//   ToolsHelpRandom.cpp   random digits and letters, once-values, GUIDs and their short digest
//   ToolsHelpText.cpp     replacing a text, the status code of a response head
//   ToolsHelpFolders.cpp  creating a chain of folders
#pragma once

#include <cstdint>
#include <string>

class CToolsHelp
{
public:
    // ---- Digests (ToolsHelpDigest.cpp)

    // MD5 over the hex digests of each blockSize slice (the last one padded with zero bytes to a whole
    // block): 32 hex characters; empty for a block size below 1.
    static std::string Md5PartiallyMd5(const unsigned char* data, int64_t length, int blockSize);
    // The same walk keeping only the first 6 bytes of every digest: 12 hex characters.
    static std::string Md5GuidMd5(const unsigned char* data, int64_t length, int blockSize);
    // Mode 1: Md5PartiallyMd5 of the file; mode 2: its plain MD5. Empty for a missing, unreadable or
    // empty file (logged) and for any other mode. The file is only read.
    static std::string Md5CalFile(const char* path, int blockSize, int mode);
    // Writes the file's MD5 as 32 hex characters and a zero byte (output of at least 33 bytes): 0, or
    // -1 when the arguments are unusable or the file cannot be read to its end.
    static int MD5File(unsigned char* output, int outputSize, const char* path);

    // ---- Compression (ToolsHelpGzip.cpp)

    // Packs into dest (gzip wrapper, or raw deflate when gzip is false). 0 with *destLength set to the
    // packed size; a positive count of input bytes not taken when dest filled up first; -1 otherwise.
    static int gzcompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                          unsigned long* destLength, bool gzip);
    // Unpacks a gzip stream (httpgzdecompress also takes a zlib stream). 0 only when the stream ended,
    // with *destLength set to the unpacked size; -1 for a damaged or cut-off stream or a full dest.
    static int gzdecompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                            unsigned long* destLength);
    static int httpgzdecompress(const unsigned char* source, unsigned long sourceLength, unsigned char* dest,
                                unsigned long* destLength);
    // Whole-file forms; the destination is replaced as a whole, and kept as it was on failure.
    static bool gzcompressFile(const char* sourcePath, const char* destPath);
    static bool gzDecompressFile(const char* sourcePath, const char* destPath);

    // ---- Random values (ToolsHelpRandom.cpp)

    // count characters, no terminator: decimal digits for kind 0 or 1, digits and small letters else.
    static void generalRandom(char* output, int count, int kind);
    // Twelve digits or more and a terminator (buffer of at least 13 bytes): four random digits and a
    // process-wide counter. Returns the counter's new value.
    static int64_t generalOnce(char* output, int, int);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of a new random GUID.
    static bool NewGuid(std::string& out);
    // 12 hex characters digested from a new GUID, a different value on every call; 1, or 0.
    static int GetMD5_GUID(std::string& out);

    // ---- Text (ToolsHelpText.cpp) and folders (ToolsHelpFolders.cpp)

    static void stringReplace(std::string& text, std::string pattern, std::string replacement);
    // Creates every folder of the path up to its last "/" (a trailing "/" makes the last component
    // count); true when the innermost of them was created by this call.
    static bool createMultipleDirectory(const char* path);
    // The status code of the first "HTTP/x.y code reason" in head, or -1.
    static int GetReturnCode(const std::string& head);
};
