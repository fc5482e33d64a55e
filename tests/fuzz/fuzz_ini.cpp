// libFuzzer target for the INI reader: arbitrary bytes as an INI file, then every lookup, an edit and
// a re-read. Aborts when an untouched file does not serialise back byte for byte, a listed key cannot
// be found, a written key cannot be read back, or a deleted section is still listed.
#include "platform/ini/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::IniFile ini;
    ini.Parse(text);
    if (ini.Text() != text)
        abort();

    const auto sections = ini.SectionNames();
    for (const std::string& section : sections) {
        for (const std::string& key : ini.KeyNames(section)) {
            std::string value;
            if (!ini.Find(section, key, value))
                abort();
            int number = 0;
            ini.ReadInt(section, key, number);
            ini.GetString(section, key, "", 3);
        }
        ini.SectionEntries(section);
    }

    // An edit: a key and value cut from the input, into the first section or a new one.
    const std::string section = sections.empty() ? "Fuzz" : sections.front();
    const std::string key = std::string(text.substr(0, std::min<size_t>(size, 8)));
    const std::string value = std::string(text.substr(std::min<size_t>(size, 8), 16));
    if (ini.SetString(section, key, value) == 0) {
        plat::IniFile again;
        again.Parse(ini.Text());
        std::string read;
        if (!again.Find(section, key, read))
            abort();
    }
    ini.DeleteKey(section, key);
    ini.DeleteSection(section);
    for (const std::string& name : ini.SectionNames())
        if (SameName(name, section))
            abort();
    return 0;
}
