// libFuzzer target of the sign-in record the drive reads from the registry ("RCSLoginInfo", written by
// the program: account;token;device id;...) and of the name order the drive sorts by. Besides a crash,
// the run aborts when a parsed field is empty or holds a ';', when a record with three non-empty fields
// is refused, or when the name order is not antisymmetric.
#include "vdrive/NaturalCompare.h"
#include "vdrive/VDSignIn.h"

#include "FuzzHome.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string& home = fuzzhome::Home();
    (void)home;
    const std::string value(reinterpret_cast<const char*>(data), size);
    VDLoginRecord record;
    const bool ok = CVDSignIn::ParseLoginRecord(value, record);
    size_t fields = 0;
    for (size_t start = 0;;) {
        const size_t end = value.find(';', start);
        if ((end == std::string::npos ? value.size() : end) > start)
            ++fields;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (ok != (fields >= 3))
        std::abort();
    if (ok)
        for (const std::string* field : {&record.account, &record.token, &record.deviceId})
            if (field->empty() || field->find(';') != std::string::npos)
                std::abort();
    // Two names out of the input: the order reads them the same either way round.
    const std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
    const size_t half = text.size() / 2;
    const std::u16string_view a(text.data(), half), b(text.data() + half, text.size() - half);
    if (NaturalCompare(a, b) != -NaturalCompare(b, a) || NaturalCompare(a, a) != 0)
        std::abort();
    return 0;
}
