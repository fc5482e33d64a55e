// libFuzzer target of the text codec (plat::TextCodec): arbitrary bytes as UTF-8, as UTF-16 and as
// text of another code page. Aborts when well-formed UTF-8 does not survive a trip through UTF-16 or
// through GB18030 (which holds every character), when anything the codec writes as UTF-8 is not
// well-formed, or when DecodeUtf8 and AppendUtf8 disagree on a sequence.
#include "platform/core/TextCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// True when every sequence of text decodes; each one must encode back to its own bytes.
bool WellFormed(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t n = plat::TextCodec::DecodeUtf8(text, i, cp);
        if (n == 0)
            return false;
        Check(n <= 4 && i + n <= text.size() && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
        std::string again;
        plat::TextCodec::AppendUtf8(again, cp);
        Check(again == text.substr(i, n));
        i += n;
    }
    return true;
}

const char* const kCodePages[] = {"UTF-8",     "GBK",        "GB18030",  "BIG5",
                                  "SHIFT_JIS", "ISO-8859-1", "UTF-16LE", "NO-SUCH-CODEPAGE"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string from = in.PickValueInArray(kCodePages);
    const std::string to = in.PickValueInArray(kCodePages);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const bool wellFormed = WellFormed(text);
    const std::u16string wide = plat::TextCodec::Utf8ToUtf16(text);
    const std::string narrow = plat::TextCodec::Utf16ToUtf8(wide);
    Check(WellFormed(narrow));
    if (wellFormed)
        Check(narrow == text);

    // The same bytes read as UTF-16LE units.
    std::u16string units(text.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(text[2 * i]) |
                                         static_cast<unsigned char>(text[2 * i + 1]) << 8);
    Check(WellFormed(plat::TextCodec::Utf16ToUtf8(units)));

    std::string converted;
    const bool known = plat::TextCodec::Convert(from, to, text, converted);
    Check(known || converted.empty());
    if (wellFormed) {
        std::string gb;
        std::string back;
        Check(plat::TextCodec::Convert("UTF-8", "GB18030", text, gb) &&
              plat::TextCodec::Convert("GB18030", "UTF-8", gb, back));
        Check(back == text);
    }

    // The ANSI conversions with a code page other than UTF-8 go through iconv (with UTF-8 they hand
    // the bytes on as they are).
    plat::TextCodec::SetAnsiCodePage(from == "NO-SUCH-CODEPAGE" ? "" : from);
    if (!plat::TextCodec::AnsiIsUtf8())
        Check(WellFormed(plat::TextCodec::AnsiToUtf8(text)));
    plat::TextCodec::Utf8ToAnsi(text);
    plat::TextCodec::AnsiToUtf16(text);
    plat::TextCodec::Utf16ToAnsi(units);
    plat::TextCodec::SetAnsiCodePage("");
    return 0;
}
