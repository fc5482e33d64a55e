// Thumbnail addresses of the local cloud: each address handed out carries a ticket (32 random
// hexadecimal digits, "token=" in the address, masked in every log) bound to one file's content as it
// was when the address was made and to one size, so the address can be fetched without a session, as
// a picture cache does, and shows nothing else. Tickets expire with the upload-task lifetime. Used by
// interfaces/IContentThumbnails.cpp; tickets live in the schema part "thumbnails".
//
// The picture behind an address: a picture file's own bytes (this cloud scales nothing), any other
// file a small generated image of the asked size (binary PPM) whose colours come from the content's
// digest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CDatabase;
class CClock;
struct CContentRow;
struct CSchemaPart;

struct CThumbnailTicket
{
    std::string ticket;
    std::string contentId;
    std::string name;   // the file's name when the address was made (decides picture or generated)
    std::string digest; // the content shown
    int width = 0;
    int height = 0;
    int64_t expires = 0;
};

class CThumbnails
{
public:
    // A side of a generated picture is at most this many pixels, so no address asks for a huge image.
    static constexpr int kMaxSide = 1024;

    CThumbnails(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    static const CSchemaPart& Schema();

    // A size text as the client sends it: "W" (square), "WxH", "W_H" or "W*H", each side 1..kMaxSide.
    static bool ParseSize(const std::string& text, int& width, int& height);

    // A new ticket for the file's current content at that size; "" when it could not be stored.
    std::string Issue(const CContentRow& file, int width, int height, int64_t ttlSeconds);
    // The live ticket, nothing when unknown or expired.
    std::optional<CThumbnailTicket> Find(const std::string& ticket);

    // The generated picture: a binary PPM of width x height.
    static std::string Render(int width, int height, const std::string& digest);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
