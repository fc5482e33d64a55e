// libFuzzer target of the BOSH push client's reading of the connection manager's reply bodies
// (ReadBoshBody) and of the delivery of the messages they carry (DeliverPushMessage). Aborts when a
// closed body yields anything, when a body yields more messages than it has message elements, or
// when a message reaches the sink that is not addressed to the signed-in account from the push domain
// or names no folder.
#include "FuzzHome.h"

#include "engine/PushMessage.h"
#include "engine/PushStanzas.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string kAccount = "13800000000";

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class RecordingSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override
    {
        Check(!folderId.empty());
        ++folders;
    }
    void OnCalendarPushed() override { ++calendars; }
    int folders = 0;
    int calendars = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home(); // the delivery logs
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string response(reinterpret_cast<const char*>(data), size);
    const tagBoshBody body = ReadBoshBody(response);
    if (!body.open) {
        Check(body.sid.empty() && !body.success && body.messages.empty());
        return 0;
    }
    Check(body.messages.size() <= Occurrences(response, "<message"));
    RecordingSink sink;
    int delivered = 0;
    for (const tagPushMessage& message : body.messages) {
        const int before = sink.folders + sink.calendars;
        const bool taken = DeliverPushMessage(message, kAccount, kPushDomain, "fuzz", sink);
        Check(sink.folders + sink.calendars == before + (taken ? 1 : 0));
        Check(!taken || IsAddressedTo(message, kAccount, kPushDomain));
        delivered += taken;
    }
    Check(delivered <= static_cast<int>(body.messages.size()));
    return 0;
}
