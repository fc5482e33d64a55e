// Identifiers the local cloud hands out: catalog, content and task ids in the 20-digit form of the
// records ("00019700101000000001" is the root folder), and random tokens.
//
// Generated ids are a three-digit kind prefix, the date and a nine-digit number from T_SEQUENCE, so
// they never equal one of the fixed system-folder ids (all of which begin "000").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace localcloud {

class CDatabase;

class CIds
{
public:
    static constexpr const char* kRootCatalogId = "00019700101000000001";

    // Must run inside the caller's transaction; "" when the sequence could not be advanced.
    static std::string NextCatalogId(CDatabase& db, int64_t now);
    static std::string NextContentId(CDatabase& db, int64_t now);
    static std::string NextTaskId(CDatabase& db, int64_t now);
    static std::string NextUserId(CDatabase& db, int64_t now);
    // An id of that kind prefix, the date of now and the next value of counter; "" as above.
    static std::string NextId(CDatabase& db, const char* prefix, const char* counter, int64_t now);
    // The next value of a named counter (1, 2, ...); 0 on failure.
    static int64_t Next(CDatabase& db, const std::string& name);

    // Hexadecimal text (uppercase) of bytes from OpenSSL's generator.
    static std::string RandomHex(int bytes);
    // Hexadecimal text (uppercase) of bytes: digests, ciphers and tokens are written this way.
    static std::string UpperHex(const unsigned char* bytes, size_t length);
};

} // namespace localcloud
