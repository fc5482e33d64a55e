// sysglean-report <path>: writes this machine's report through the library's export, as the desktop
// program does when it packs its logs, and says whether it went into the file.
#include "Sysglean.h"

#include "platform/core/TextCodec.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: sysglean-report <report file>\n");
        return 2;
    }
    const std::u16string path = plat::TextCodec::Utf8ToUtf16(argv[1]);
    const int result = GetLocalLog(path.c_str());
    if (result != 0) {
        std::fprintf(stderr, "sysglean-report: %s: %s\n", argv[1],
                     result > 0 ? std::strerror(result) : "collecting failed");
        return 1;
    }
    return 0;
}
