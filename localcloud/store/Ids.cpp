// Id and token generation of the local cloud.
#include "localcloud/store/Ids.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace localcloud {

namespace {

std::string MakeId(CDatabase& db, const char* prefix, const char* counter, int64_t now)
{
    const int64_t n = CIds::Next(db, counter);
    if (n <= 0)
        return {};
    char number[16];
    std::snprintf(number, sizeof number, "%09lld", static_cast<long long>(n % 1000000000));
    return std::string(prefix) + CClock::Date(now) + number;
}

} // namespace

int64_t CIds::Next(CDatabase& db, const std::string& name)
{
    auto lock = db.Lock();
    CStatement st = db.Prepare("INSERT INTO T_SEQUENCE (NAME, VALUE) VALUES (?1, 1) "
                               "ON CONFLICT(NAME) DO UPDATE SET VALUE = VALUE + 1 RETURNING VALUE");
    st.Bind(1, name);
    return st.Step() ? st.Int(0) : 0;
}

std::string CIds::NextCatalogId(CDatabase& db, int64_t now)
{
    return MakeId(db, "100", "catalog", now);
}
std::string CIds::NextContentId(CDatabase& db, int64_t now)
{
    return MakeId(db, "200", "content", now);
}
std::string CIds::NextTaskId(CDatabase& db, int64_t now)
{
    return MakeId(db, "300", "task", now);
}
std::string CIds::NextUserId(CDatabase& db, int64_t now)
{
    return MakeId(db, "400", "user", now);
}

std::string CIds::RandomHex(int bytes)
{
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    // A failing generator must never hand out guessable tokens: the server stops instead.
    if (RAND_bytes(raw.data(), bytes) != 1) {
        std::fputs("localcloud: RAND_bytes failed\n", stderr);
        std::abort();
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace localcloud
