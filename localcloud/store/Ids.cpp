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

// One statement both creates and advances the counter: the first use of a name inserts 1, each
// later one hits the conflict and adds 1. RETURNING gives the stored value, so no separate read
// can see another caller's number.
int64_t CIds::Next(CDatabase& db, const std::string& name)
{
    auto lock = db.Lock();
    CStatement st = db.Prepare("INSERT INTO T_SEQUENCE (NAME, VALUE) VALUES (?1, 1) "
                               "ON CONFLICT(NAME) DO UPDATE SET VALUE = VALUE + 1 RETURNING VALUE");
    st.Bind(1, name);
    return st.Step() ? st.Int(0) : 0;
}

// With prefix "100", the date 20240305 and counter value 42 the id is 10020240305000000042: three,
// eight and nine digits.
std::string CIds::NextId(CDatabase& db, const char* prefix, const char* counter, int64_t now)
{
    const int64_t n = Next(db, counter);
    if (n <= 0)
        return {};
    char number[16];
    // The remainder keeps the number at nine digits, which fit the buffer with their terminator.
    // After 999999999 it starts again at 000000000, and the date keeps such ids apart from the
    // earlier ones.
    std::snprintf(number, sizeof number, "%09lld", static_cast<long long>(n % 1000000000));
    return std::string(prefix) + CClock::Date(now) + number;
}

// Each kind has its own prefix and its own counter, so ids of different kinds differ even when
// their numbers are equal.
std::string CIds::NextCatalogId(CDatabase& db, int64_t now)
{
    return NextId(db, "100", "catalog", now);
}
std::string CIds::NextContentId(CDatabase& db, int64_t now)
{
    return NextId(db, "200", "content", now);
}
std::string CIds::NextTaskId(CDatabase& db, int64_t now)
{
    return NextId(db, "300", "task", now);
}
std::string CIds::NextUserId(CDatabase& db, int64_t now)
{
    return NextId(db, "400", "user", now);
}

// The text is twice as long as bytes, which must not be negative.
std::string CIds::RandomHex(int bytes)
{
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    // A failing generator must never hand out guessable tokens: the server stops instead.
    if (RAND_bytes(raw.data(), bytes) != 1) {
        std::fputs("localcloud: RAND_bytes failed\n", stderr);
        std::abort();
    }
    return UpperHex(raw.data(), raw.size());
}

std::string CIds::UpperHex(const unsigned char* bytes, size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High half first: the byte 0xAF gives 10 and 15, written "AF".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace localcloud
