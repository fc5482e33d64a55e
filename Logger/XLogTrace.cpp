/*
 * Forwards the public trace functions to the one CTraceWriter instance, which holds all the state;
 * the UTF-16 start-up converts its prefix and calls the narrow one.
 */
#include "Logger/XLogTrace.h"

#include "Logger/TraceWriter.h"
#include "platform/core/TextCodec.h"

#include <string>

namespace XLOGGER {

int XLogStartup(const char* prefix)
{
    return CTraceWriter::Instance().Startup(prefix);
}

int XLogStartup(const char16_t* prefix)
{
    // Null is passed on as null, not converted, so both overloads hand the same case to Startup.
    if (!prefix)
        return XLogStartup(static_cast<const char*>(nullptr));
    const std::string narrow = plat::TextCodec::Utf16ToUtf8(prefix);
    return XLogStartup(narrow.c_str());
}

void XLogShutdown()
{
    CTraceWriter::Instance().Shutdown();
}

bool XLogTraceOn()
{
    return CTraceWriter::Instance().On();
}

void XLogSetDetailTrace(bool on)
{
    CTraceWriter::Instance().SetDetail(on);
}

bool XLogDetailTraceOn()
{
    return CTraceWriter::Instance().DetailOn();
}

} // namespace XLOGGER
