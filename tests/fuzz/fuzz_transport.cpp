// libFuzzer target of the transport's text and packing helpers, where server bytes meet the library
// before any reader: gzip and zlib unpacking (buffers, strings, files), header blocks and raw reply
// heads, URLs, upload answers and the URL and escape codings. The input picks the helper and its
// arguments. Aborts when packed data does not unpack to what was packed, a failed unpacking into a
// file changes the file, or a header edit breaks what the header functions promise of each other.
#include "FuzzHome.h"

#include "inc/http/HttpHeaderBlock.h"
#include "inc/http/HttpX.h"
#include "inc/http/UploadAnswer.h"
#include "inc/toolsHelp/StringCoding.h"
#include "inc/toolsHelp/ToolsHelp.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Unpacks into a buffer of the size the input picks: nothing may be written past it.
void UnpackInto(FuzzedDataProvider& in, bool http)
{
    const size_t capacity = in.ConsumeIntegralInRange<size_t>(0, 1 << 16);
    const std::string packed = in.ConsumeRemainingBytesAsString();
    std::vector<unsigned char> dest(capacity);
    unsigned long length = capacity;
    const int rc = http ? CToolsHelp::httpgzdecompress(Bytes(packed), packed.size(), dest.data(), &length)
                        : CToolsHelp::gzdecompress(Bytes(packed), packed.size(), dest.data(), &length);
    Check(rc != 0 || length <= capacity);
    std::string out;
    CHttpX::uncompressString(packed.data(), static_cast<int>(packed.size()), out);
}

// Packs, then every unpacker must give the bytes back.
void RoundTrip(FuzzedDataProvider& in)
{
    const bool gzip = in.ConsumeBool();
    const std::string plain = in.ConsumeRemainingBytesAsString();
    std::vector<unsigned char> packed(plain.size() + plain.size() / 100 + 64);
    unsigned long packedLength = packed.size();
    if (CToolsHelp::gzcompress(Bytes(plain), plain.size(), packed.data(), &packedLength, gzip) != 0)
        return Check(plain.empty());
    if (!gzip)
        return;
    std::vector<unsigned char> back(plain.size() + 1);
    unsigned long backLength = back.size();
    Check(CToolsHelp::gzdecompress(packed.data(), packedLength, back.data(), &backLength) == 0);
    Check(std::string(back.begin(), back.begin() + static_cast<long>(backLength)) == plain);
    std::string unpacked;
    Check(CHttpX::uncompressString(reinterpret_cast<const char*>(packed.data()),
                                   static_cast<int>(packedLength), unpacked));
    Check(unpacked == plain);
}

// A file that does not unpack leaves the destination as it was.
void UnpackFile(FuzzedDataProvider& in)
{
    const std::string source = fuzzhome::Home() + "/packed.gz";
    const std::string dest = fuzzhome::Home() + "/unpacked";
    fuzzhome::WriteFile(source, in.ConsumeRemainingBytesAsString());
    fuzzhome::WriteFile(dest, "before");
    if (!CToolsHelp::gzDecompressFile(source.c_str(), dest.c_str()))
        Check(fuzzhome::ReadFile(dest) == "before");
}

void HeaderBlock(FuzzedDataProvider& in)
{
    std::string block = in.ConsumeRandomLengthString(512);
    const std::string name = in.ConsumeRandomLengthString(24);
    const std::string value = in.ConsumeRandomLengthString(64);
    for (const std::string& line : CHttpHeaderBlock::ToLines(block))
        Check(!line.empty() && line.find('\n') == std::string::npos);
    if (!CHttpHeaderBlock::ReplyValue(block, name).empty())
        Check(CHttpHeaderBlock::HasLine(block, name));
    CHttpHeaderBlock::RemoveLine(block, name);
    Check(!CHttpHeaderBlock::HasLine(block, name));
    const std::string before = block;
    if (CHttpHeaderBlock::SetValue(block, name, value))
        Check(block.find(name + " " + value) != std::string::npos);
    else
        Check(block == before);
    CHttpX::setHeaderRanges(block, in.ConsumeIntegral<uint64_t>(), in.ConsumeIntegral<unsigned>(),
                            in.ConsumeIntegral<unsigned>());
    CToolsHelp::GetReturnCode(block);
}

void Url(FuzzedDataProvider& in)
{
    const std::string url = in.ConsumeRemainingBytesAsString();
    unsigned long service = 0;
    std::string host;
    std::string object;
    unsigned short port = 0;
    if (CHttpX::ParseURLA(url.c_str(), service, host, object, port))
        Check(service == 0 || service == 3 || service == 4);
}

void Codings(FuzzedDataProvider& in)
{
    const bool hex = in.ConsumeBool();
    const std::string text = in.ConsumeRemainingBytesAsString();
    std::string decoded;
    Check(UrlDecode(UrlEncode(text), decoded) == 0 && decoded == text);
    UrlDecode(text, decoded);
    DecodeUnicodeEscapes(text, hex);
    HexToBytes(text);
    StrToInt(text, hex);
    std::string code;
    CUploadAnswer::ResultCode(text, code);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
        UnpackInto(in, false);
        break;
    case 1:
        UnpackInto(in, true);
        break;
    case 2:
        RoundTrip(in);
        break;
    case 3:
        UnpackFile(in);
        break;
    case 4:
        HeaderBlock(in);
        break;
    case 5:
        Url(in);
        break;
    default:
        Codings(in);
        break;
    }
    return 0;
}
