// libFuzzer target of the ring reader: the log writer's side of the shared-memory ring (ReadRecord,
// then the trace file's line for each record) over ring contents any writer process could have left:
// the input sets the header's indices, a trace line format and the count word and bytes of some
// slots. The ring is drained as the log writer drains it. Aborts when the drain does not come to an
// end (a reader that never finds the ring empty writes garbage for ever) or a record read is longer
// than a slot holds.
#include "FuzzHome.h"

#include "Logger/MemWriter.h"
#include "Logger/RingLayout.h"
#include "Logger/writer/RingDrain.h"
#include "Logger/writer/TraceFile.h"
#include "platform/core/NamedEvent.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

XLOGGER::CMemWriter g_ring; // the log writer's end
plat::NamedEvent g_readEvent;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    const std::string name = XLOGGER::CRingDrain::NewRingName();
    Check(g_ring.Host(name) == 1 && g_readEvent.Open(name + XLOGGER::kReadEventSuffix));
    XLOGGER::CMemWriter::RemoveRing(name); // the mappings stay; nothing is left behind at exit
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace XLOGGER;
    FuzzedDataProvider in(data, size);
    unsigned char* view = g_ring.View();
    const uint16_t read = in.ConsumeIntegral<uint16_t>();
    const uint16_t write = in.ConsumeIntegral<uint16_t>();
    std::memcpy(view + kReadIndexOffset, &read, 2);
    std::memcpy(view + kWriteIndexOffset, &write, 2);

    tagTraceOptions options;
    options.logFormat = in.ConsumeRandomLengthString(64);
    CTraceFile file;
    Check(file.Open(fuzzhome::Home() + "/trace.txt", options));

    // Slots near where the reader will look (and anywhere), with any count word and record.
    for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
        const unsigned slot = in.ConsumeBool() ? (read + 1u + i) % kRingSlots
                                               : in.ConsumeIntegralInRange<unsigned>(0, kRingSlots - 1);
        const uint32_t count = in.ConsumeIntegral<uint32_t>();
        const std::string record = in.ConsumeRandomLengthString(kRecordMax);
        unsigned char* at = view + SlotOffset(slot);
        std::memcpy(at, &count, sizeof(count));
        std::memcpy(at + sizeof(count), record.data(), record.size());
    }

    // The reader meets an empty ring after at most one round of slots; the set event spares it the
    // wait on the empty ring at the end.
    g_readEvent.Set();
    std::vector<unsigned char> buffer(kRecordMax);
    int records = 0;
    unsigned length = 0;
    while (g_ring.ReadRecord(buffer.data(), &length) == 1) {
        Check(length <= kRecordMax && ++records <= static_cast<int>(kRingSlots));
        if (length < sizeof(tagXLogRecordHead))
            continue;
        tagXLogRecordHead head;
        std::memcpy(&head, buffer.data(), sizeof(head));
        file.Write(head, std::string_view(reinterpret_cast<const char*>(buffer.data()) + sizeof(head),
                                          length - sizeof(head)));
    }
    file.Close();
    std::remove((fuzzhome::Home() + "/trace.txt").c_str());
    return 0;
}
