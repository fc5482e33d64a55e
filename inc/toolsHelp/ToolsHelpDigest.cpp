// CToolsHelp's digests: MD5 over the slices of a buffer (full and short form), of a mapped file, and
// of a file read to its end (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/MappedFile.h"
#include "inc/toolsHelp/Md5.h"
#include "service/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kFileChunk = 64 * 1024; // the read size of MD5File

std::string DigestText(const unsigned char* data, uint32_t length, size_t bytesShown)
{
    MD5_CTX context;
    MD5Init(&context, 0);
    MD5Update(&context, data, length);
    MD5Final(&context);
    return DigestToHex(context.digest, bytesShown);
}

// Algorithm shared by the slice digests: digest each block (the last padded with zero bytes), join
// the hex texts, digest the joined text. bytesShown is 16 for the full form, 6 for the short one.
std::string SliceDigest(const unsigned char* data, int64_t length, int blockSize, size_t bytesShown)
{
    if (blockSize < 1)
        return {};
    std::string joined;
    int64_t offset = 0;
    while (length - offset >= blockSize) {
        joined += DigestText(data + offset, static_cast<uint32_t>(blockSize), bytesShown);
        offset += blockSize;
    }
    if (length - offset > 0) {
        std::vector<unsigned char> last(static_cast<size_t>(blockSize), 0);
        std::memcpy(last.data(), data + offset, static_cast<size_t>(length - offset));
        joined += DigestText(last.data(), static_cast<uint32_t>(blockSize), bytesShown);
    }
    return DigestText(reinterpret_cast<const unsigned char*>(joined.data()),
                      static_cast<uint32_t>(joined.size()), bytesShown);
}

// Plain MD5 of the data, fed block by block.
std::string Md5WholeMd5(const unsigned char* data, int64_t length, int blockSize)
{
    if (blockSize < 1)
        return {};
    MD5_CTX context;
    MD5Init(&context, 0);
    for (int64_t offset = 0; offset < length; offset += blockSize) {
        const int64_t n = std::min<int64_t>(blockSize, length - offset);
        MD5Update(&context, data + offset, static_cast<uint32_t>(n));
    }
    MD5Final(&context);
    return DigestToHex(context.digest, 16);
}

} // namespace

std::string CToolsHelp::Md5PartiallyMd5(const unsigned char* data, int64_t length, int blockSize)
{
    return SliceDigest(data, length, blockSize, 16);
}

std::string CToolsHelp::Md5GuidMd5(const unsigned char* data, int64_t length, int blockSize)
{
    return SliceDigest(data, length, blockSize, 6);
}

std::string CToolsHelp::Md5CalFile(const char* path, int blockSize, int mode)
{
    CMappedFile file;
    int64_t size = 0;
    const unsigned char* view = file.MapFile(path, size);
    if (!view) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CToolsHelp::Md5CalFile",
                              "%sFileMapping Error!", path ? path : "");
        return {};
    }
    if (mode == 1)
        return Md5PartiallyMd5(view, size, blockSize);
    if (mode == 2)
        return Md5WholeMd5(view, size, blockSize);
    return {};
}

int CToolsHelp::MD5File(unsigned char* output, int outputSize, const char* path)
{
    if (!output || outputSize < 33 || !path)
        return -1;
    FILE* file = std::fopen(path, "rbe");
    if (!file)
        return -1;
    std::vector<unsigned char> buffer(kFileChunk);
    MD5_CTX context;
    MD5Init(&context, 0);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        MD5Update(&context, buffer.data(), static_cast<uint32_t>(n));
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return -1; // a digest of part of the file must not pass for the file's
    MD5Final(&context);
    const std::string hex = DigestToHex(context.digest, 16);
    std::memcpy(output, hex.c_str(), hex.size() + 1);
    return 0;
}
