// libFuzzer target of the pinyin dictionary reader (CPinyinDict): arbitrary bytes as the dictionary
// file, read in the system code page (UTF-8, or GBK as the first byte picks), then the spelling of
// every character that begins a line. Aborts when a character's spelling is neither empty nor begins
// with the ASCII letter that starts every value the reader keeps.
#include "FuzzHome.h"

#include "inc/server/src/PinyinDict.h"
#include "platform/core/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    plat::TextCodec::SetAnsiCodePage(data[0] & 1 ? "GBK" : "");
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = fuzzhome::Home() + "/WINPY.TXT";
    fuzzhome::WriteFile(path, file);

    CPinyinDict dictionary(path);
    if (dictionary.Load() != 1)
        std::abort();
    std::string all;
    for (size_t start = 0; start < file.size();) {
        size_t end = file.find('\n', start);
        end = end == std::string::npos ? file.size() : end;
        const std::u16string line = plat::TextCodec::AnsiToUtf16(file.substr(start, end - start));
        if (!line.empty()) {
            std::u16string spelling;
            dictionary.ToPinyin(line.substr(0, 1), spelling);
            const char16_t first = spelling.empty() ? u'a' : spelling[0];
            if (!((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')))
                std::abort();
        }
        all += file.substr(start, std::min<size_t>(end - start, 4));
        start = end + 1;
    }
    std::string spelling;
    dictionary.GetPinyin(all, spelling);
    plat::TextCodec::SetAnsiCodePage("");
    return 0;
}
