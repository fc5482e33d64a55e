// CToolsHelp's random values: digits and letters from the operating system's cryptographic generator,
// once-values, GUIDs and the short digest of a new GUID (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include "inc/toolsHelp/DigestHex.h"

#include <openssl/rand.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace {

void RandomBytes(unsigned char* out, size_t count)
{
    if (RAND_bytes(out, static_cast<int>(count)) == 1)
        return;
    std::random_device device; // only if libcrypto's generator cannot be had
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(device());
}

// count characters from alphabet, each equally likely (bytes that would bias the choice are drawn again).
void RandomText(char* output, int count, const char* alphabet, unsigned size)
{
    const unsigned limit = 256 - 256 % size;
    unsigned char pool[64];
    size_t used = sizeof pool;
    for (int i = 0; i < count;) {
        if (used == sizeof pool) {
            RandomBytes(pool, sizeof pool);
            used = 0;
        }
        const unsigned b = pool[used++];
        if (b < limit)
            output[i++] = alphabet[b % size];
    }
}

} // namespace

void CToolsHelp::generalRandom(char* output, int count, int kind)
{
    if (!output || count <= 0)
        return;
    if (kind == 0 || kind == 1)
        RandomText(output, count, "0123456789", 10);
    else
        RandomText(output, count, "0123456789abcdefghijklmnopqrstuvwxyz", 36);
}

int64_t CToolsHelp::generalOnce(char* output, int, int)
{
    static std::atomic<int64_t> counter{0};
    int64_t unset = 0;
    counter.compare_exchange_strong(unset, static_cast<int64_t>(std::time(nullptr)) % 100000000);
    const int64_t value = counter.fetch_add(1) + 1;

    generalRandom(output, 4, 0);
    char counterText[24];
    const int n = std::snprintf(counterText, sizeof counterText, "%8lld", static_cast<long long>(value));
    std::memcpy(output + 4, counterText, static_cast<size_t>(n) + 1);
    for (int i = 0; i < 12; ++i) {
        if (output[i] < '0' || output[i] > '9')
            generalRandom(output + i, 1, 0);
    }
    return value;
}

bool CToolsHelp::NewGuid(std::string& out)
{
    unsigned char b[16];
    RandomBytes(b, sizeof b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4: random
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    out = "{" + DigestToHex(b, 4) + "-" + DigestToHex(b + 4, 2) + "-" + DigestToHex(b + 6, 2) + "-" +
          DigestToHex(b + 8, 2) + "-" + DigestToHex(b + 10, 6) + "}";
    return true;
}

int CToolsHelp::GetMD5_GUID(std::string& out)
{
    out.clear();
    std::string guid;
    if (!NewGuid(guid))
        return 0;
    out =
        Md5GuidMd5(reinterpret_cast<const unsigned char*>(guid.data()), static_cast<int64_t>(guid.size()), 1);
    return 1;
}
