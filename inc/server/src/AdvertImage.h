// CAdvertImage: the image of an advert, fetched from the address the marketing server gives into the
// GUI's advert folder (CIMarket::DownLoadFele, while the advert reply is read).
//
// The address comes from a server, so the file name it ends in is reduced to one safe name inside the
// folder, and the fetch is bounded: the image arrives under a temporary name beside its final one and is
// renamed when complete, so the GUI never shows half an image; a fetch that has not ended in time is
// stopped and left to finish in the background, where its transfer record and temporary file are
// released when the transport lets go of them.
#pragma once

#include <string>

class CAdvertImage
{
public:
    // How long one image may take in all.
    static constexpr unsigned kTimeoutMs = 30000;

    CAdvertImage() = delete;

    // The name an image is saved under: the last segment of the address's path (after its last slash
    // or backslash), without query or fragment. Empty when that is no safe single name: empty, "." or
    // "..", or holding control characters.
    static std::string FileName(const std::string& url);

    // GET url with the header lines into path. True when the image is complete at path; false when the
    // fetch failed or did not end within timeoutMs (path is then left as it was).
    static bool Fetch(const std::string& url, const std::string& header, const std::string& path,
                      unsigned timeoutMs = kTimeoutMs);
    // Waits until no fetch of this process runs any more, those given up on included (false when one
    // still runs after timeoutMs), so a shutdown or a test can let them end.
    static bool WaitIdle(unsigned timeoutMs);
};
