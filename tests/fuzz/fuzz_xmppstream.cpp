// libFuzzer target of the XMPP stream reader (CXmppStreamReader, the push client's and the local
// cloud's push server's): a stream cut into reads where the input says, with a piece limit it picks.
// Aborts when the pieces depend on where the reads were cut, when a byte is examined more than once,
// when a stanza is not one whole element within the limit, or when a broken stream reads on.
#include "platform/markup/XmppStreamReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using EPiece = CXmppStreamReader::EPiece;
using Pieces = std::vector<std::pair<EPiece, std::string>>;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Feeds the reads one by one, taking every complete piece after each; stops at a broken stream.
Pieces Read(const std::vector<std::string>& reads, size_t limit, uint64_t& fed, uint64_t& scanned)
{
    CXmppStreamReader reader;
    reader.SetMaxPiece(limit);
    Pieces pieces;
    fed = 0;
    for (const std::string& bytes : reads) {
        reader.Feed(bytes);
        fed += bytes.size();
        std::string text;
        for (EPiece kind = reader.Next(text); kind != EPiece::None; kind = reader.Next(text)) {
            pieces.emplace_back(kind, text);
            if (kind == EPiece::Broken) {
                Check(reader.Next(text) == EPiece::Broken && text.empty());
                scanned = reader.Scanned();
                return pieces;
            }
        }
    }
    scanned = reader.Scanned();
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const size_t limit = in.ConsumeIntegralInRange<size_t>(1, 512);
    std::vector<size_t> cuts;
    for (int i = in.ConsumeIntegralInRange(0, 16); i > 0; --i)
        cuts.push_back(in.ConsumeIntegralInRange<size_t>(0, 64));
    const std::string stream = in.ConsumeRemainingBytesAsString();

    std::vector<std::string> reads;
    size_t at = 0;
    for (const size_t cut : cuts) {
        reads.push_back(stream.substr(at, cut));
        at = std::min(stream.size(), at + cut);
    }
    reads.push_back(stream.substr(at));

    uint64_t fed = 0;
    uint64_t scanned = 0;
    const Pieces cutUp = Read(reads, limit, fed, scanned);
    Check(scanned <= fed);
    uint64_t wholeFed = 0;
    uint64_t wholeScanned = 0;
    const Pieces whole = Read({stream}, limit, wholeFed, wholeScanned);
    // A broken stream stops where it broke, so the bytes examined agree too.
    Check(cutUp == whole && scanned == wholeScanned);
    for (const auto& [kind, text] : whole) {
        if (kind == EPiece::Broken)
            continue;
        Check(text.size() >= 2 && text.front() == '<' && text.back() == '>');
        Check(text.size() <= limit);
        if (kind == EPiece::StreamOpen)
            Check(text.compare(0, 14, "<stream:stream") == 0);
        if (kind == EPiece::StreamClose)
            Check(text.compare(0, 15, "</stream:stream") == 0);
    }
    return 0;
}
