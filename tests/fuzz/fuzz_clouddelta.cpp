// libFuzzer target of the local cloud's delta documents (CDeltaFiles): a client's multipart document
// built into a new version of a stored content, and range answers for any ranges. Aborts when a build
// or an answer reports success with a size that is not the size of the file it wrote (or a negative
// one, or a build one past its bound), when a failure leaves its output file behind, or when an answer is
// given for a range outside the content.
#include "FuzzHome.h"

#include "localcloud/interfaces/DeltaFiles.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

const char* const kBoundary = "Bndry7e1";
constexpr int64_t kBaseSize = 3000;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int64_t SizeOf(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Small numbers mostly, so ranges land in the content; now and then any 64-bit value.
int64_t Position(FuzzedDataProvider& in)
{
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-2, kBaseSize + 2)
                            : in.ConsumeIntegral<int64_t>();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string base(kBaseSize, '\0');
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<char>(i * 7 + i / 256);
    fuzzhome::WriteFile(fuzzhome::Home() + "/base", base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string home = fuzzhome::Home();
    const std::string out = home + "/out";
    if (in.ConsumeBool()) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        const int count = in.ConsumeIntegralInRange(0, 6);
        for (int i = 0; i < count; ++i)
            ranges.emplace_back(Position(in), Position(in));
        int64_t outSize = -1;
        if (localcloud::CDeltaFiles::Ranges(home + "/base", kBaseSize, ranges, kBoundary, out, outSize) !=
            0) {
            Check(SizeOf(out) < 0);
            return 0;
        }
        for (const auto& [start, last] : ranges)
            Check(start >= 0 && start <= last && last < kBaseSize);
        Check(outSize == SizeOf(out));
        return 0;
    }
    const std::string document = home + "/document";
    const int64_t maxSize = in.ConsumeIntegralInRange<int64_t>(0, 4 * kBaseSize);
    fuzzhome::WriteFile(document, in.ConsumeRemainingBytesAsString());
    int64_t newSize = -1;
    if (localcloud::CDeltaFiles::Build(home + "/base", kBaseSize, document, kBoundary, maxSize, out,
                                       newSize) != 0) {
        Check(SizeOf(out) < 0);
        return 0;
    }
    Check(newSize >= 0 && newSize == SizeOf(out) && newSize <= maxSize);
    return 0;
}
