// Thumbnail tickets and generated thumbnails of the local cloud.
#include "localcloud/store/Thumbnails.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <cstdlib>

namespace localcloud {

namespace {

// A side of 1..kMaxSide written in decimal digits only.
bool ParseSide(const std::string& text, int& side)
{
    // The four-character limit keeps atoi far from overflow. "0800" passes as 800, while "0" and
    // "2000" get this far and fail the range test below.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    side = std::atoi(text.c_str());
    return side >= 1 && side <= CThumbnails::kMaxSide;
}

} // namespace

const CSchemaPart& CThumbnails::Schema()
{
    static const CSchemaPart part{"thumbnails",
                                  {
                                      R"SQL(
CREATE TABLE T_THUMBNAIL_TICKET (
    TICKET TEXT PRIMARY KEY,
    CONTENT_ID TEXT NOT NULL,
    NAME TEXT NOT NULL,
    DIGEST TEXT NOT NULL,
    WIDTH INTEGER NOT NULL,
    HEIGHT INTEGER NOT NULL,
    EXPIRES INTEGER NOT NULL);
CREATE INDEX IX_THUMBNAIL_TICKET_EXPIRES ON T_THUMBNAIL_TICKET(EXPIRES);
)SQL",
                                  }};
    return part;
}

bool CThumbnails::ParseSize(const std::string& text, int& width, int& height)
{
    // The first separator splits the text: "120x80" gives 120 and 80. "120x" leaves an empty
    // height and "1x2x3" leaves "2x3", and ParseSide refuses both.
    const size_t split = text.find_first_of("xX_*");
    if (split == std::string::npos) {
        if (!ParseSide(text, width))
            return false;
        height = width;
        return true;
    }
    return ParseSide(text.substr(0, split), width) && ParseSide(text.substr(split + 1), height);
}

std::string CThumbnails::Issue(const CContentRow& file, int width, int height, int64_t ttlSeconds)
{
    // The lock is held over the purge and the insert, so both work from the same reading of the
    // clock.
    auto lock = m_db.Lock();
    const int64_t now = m_clock.Now();
    // Expired tickets go as new ones come, so the table stays as small as the addresses in use.
    CStatement purge = m_db.Prepare("DELETE FROM T_THUMBNAIL_TICKET WHERE EXPIRES <= ?1");
    // A failed purge does not stop the new ticket, since Find tests EXPIRES itself and passes over
    // leftover rows.
    purge.Bind(1, now);
    purge.Run();
    const std::string ticket = CIds::RandomHex(16);
    CStatement st = m_db.Prepare("INSERT INTO T_THUMBNAIL_TICKET (TICKET, CONTENT_ID, NAME, DIGEST, WIDTH, "
                                 "HEIGHT, EXPIRES) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // Name and digest are copied into the ticket, so a later rename or new content of the file
    // does not change what the ticket stands for. BindAll fills ?1 to ?4 and the numbered binds go
    // on from 5.
    st.BindAll(ticket, file.contentId, file.name, file.digest);
    st.Bind(5, width).Bind(6, height).Bind(7, now + ttlSeconds);
    return st.Run() == 0 ? ticket : std::string();
}

std::optional<CThumbnailTicket> CThumbnails::Find(const std::string& ticket)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT CONTENT_ID, NAME, DIGEST, WIDTH, HEIGHT, EXPIRES FROM "
                                 "T_THUMBNAIL_TICKET WHERE TICKET = ?1 AND EXPIRES > ?2");
    // The comparison mirrors the purge in Issue: a ticket whose EXPIRES equals the current second
    // is already dead in both.
    st.Bind(1, ticket).Bind(2, m_clock.Now());
    if (ticket.empty() || !st.Step())
        return std::nullopt;
    CThumbnailTicket row;
    row.ticket = ticket;
    row.contentId = st.Text(0);
    row.name = st.Text(1);
    row.digest = st.Text(2);
    row.width = static_cast<int>(st.Int(3));
    row.height = static_cast<int>(st.Int(4));
    row.expires = st.Int(5);
    return row;
}

std::string CThumbnails::Render(int width, int height, const std::string& digest)
{
    // Three colour bytes from the digest's first hexadecimal digits (grey without a digest).
    unsigned char tint[3] = {128, 128, 128};
    // Each colour takes two digits, so "ff8000" gives 255, 128 and 0. A digest that ends early
    // leaves the remaining colours at 128.
    for (size_t i = 0; i < 3 && 2 * i + 1 < digest.size(); ++i)
        tint[i] = static_cast<unsigned char>(std::strtoul(digest.substr(2 * i, 2).c_str(), nullptr, 16));
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // Three bytes per pixel; the cast makes the product a size_t. At the largest size, 1024 x
    // 1024, that is 3145728 bytes after the header.
    image.reserve(image.size() + static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red varies along the row and green down the column, while blue stays flat. For a
            // width of 4 the value mixed into red runs 0, 63, 127, 191. A zero width never reaches
            // the division, because the loop body does not run.
            image.push_back(static_cast<char>(tint[0] ^ (x * 255 / width)));
            image.push_back(static_cast<char>(tint[1] ^ (y * 255 / height)));
            image.push_back(static_cast<char>(tint[2]));
        }
    }
    return image;
}

} // namespace localcloud
