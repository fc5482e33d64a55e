// Transfer tickets: what an address handed out by a first transfer step stands for, so the request
// that comes to that address needs no session of its own (a download started without a header, the
// delta upload servlet, which carries none). A ticket is 32 random hexadecimal digits in the address
// ("token=", masked in every log), bound to one account, one file and the exact content (digest and
// size) the step saw; it expires with the upload-task lifetime.
//
//   download        the bytes of one version of a file (downloadRequest)
//   delta upload    a new version built from the digest's content and a multipart document
//                   (syncUploadFile); newSize is the size the client announced, -1 when unknown
//   delta download  ranges of the digest's content (syncDownloadFile)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CCloud;

enum class ETicketKind : int
{
    Download = 1,
    DeltaUpload = 2,
    DeltaDownload = 3,
};

struct CTicketRow
{
    std::string ticket;
    std::string taskId;
    ETicketKind kind = ETicketKind::Download;
    int64_t accountId = 0;
    std::string contentId;
    std::string digest;
    int64_t size = 0;
    int64_t newSize = -1;
    int64_t expires = 0;
    std::string deviceId; // the device of the request that issued it
};

class CTransferTickets
{
public:
    CTransferTickets() = delete;

    // Applies the tickets' schema part; 0 or SQLite's code. Every route that reads tickets calls it.
    static int Open(CCloud& cloud);
    // A new ticket (ticket and taskId filled in); 0 or a code.
    static int Issue(CCloud& cloud, CTicketRow& row);
    // The live ticket of that kind, nothing when unknown, expired or of another kind.
    static std::optional<CTicketRow> Find(CCloud& cloud, const std::string& ticket, ETicketKind kind);
    static int Remove(CCloud& cloud, const std::string& ticket);
};

} // namespace localcloud
