// CILog's behaviour log: the record line, the append, and the flush that uploads the lines in batches
// on a thread of its own (the appends come from the GUI's and the virtual drive's threads, which must
// not wait for the server).
#include "inc/server/src/ILog.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/BehaviorLog.h"
#include "inc/server/src/ServerFrame.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::mutex g_flushMutex;
std::condition_variable g_flushEnded;
int g_flushesRunning = 0;

// The service's answer to a request it cannot read: the same records sent again are refused again.
constexpr int kMalformed = 200000400;

// The control characters XML 1.0 cannot carry at all, not even as references (all below the blank
// except TAB, CR and LF): a record holding one would be refused on every upload.
bool Unwritable(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// Element text: the markup characters as entities, and CR and LF as character references, so the
// record stays on one line of the file and parses back to the very value; what XML cannot carry is
// left out.
std::string Escape(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (Unwritable(c))
            continue;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void Element(std::string& out, const char* name, const std::string& value)
{
    out += '<';
    out += name;
    out += '>';
    out += Escape(value);
    out += "</";
    out += name;
    out += '>';
}

void FlushEnded()
{
    std::lock_guard<std::mutex> lock(g_flushMutex);
    --g_flushesRunning;
    g_flushEnded.notify_all();
}

// One upload, blocking: 0 when the service took the lines.
int Upload(std::vector<std::string> lines)
{
    tagRecordOprLogExParam batch;
    batch.userBehaviorLog = std::move(lines);
    tagRecordOprLogExRet ret;
    ret.lpFunction = &CILog::RecordOprLogExCallback;
    return CILog::RecordOprLogEx(batch, ret, false);
}

// Every batch is tried, so one batch the server refuses does not hold back the others; what did not
// arrive goes back into the log. A batch the service cannot read goes again line by line, so its good
// records arrive and only a line the service refuses on its own is given up: kept, it would be sent
// again with every later flush, for ever.
void RunFlush(CBehaviorLog log, tagBehaviorPending pending, std::vector<std::string> lines)
{
    std::vector<std::string> failed;
    size_t dropped = 0;
    for (size_t first = 0; first < lines.size(); first += CILog::kBatchSize) {
        const size_t last = std::min(lines.size(), first + CILog::kBatchSize);
        const std::vector<std::string> batch(lines.begin() + first, lines.begin() + last);
        const int result = Upload(batch);
        if (result == 0)
            continue;
        if (result != kMalformed) {
            CLog::Instance()->Log(CLOG_WARN, __FILE__, __LINE__, "CILog::RecordOprLogExAndXml",
                                  "%zu records not delivered (%d); they go out with the next flush",
                                  batch.size(), result);
            failed.insert(failed.end(), batch.begin(), batch.end());
            continue;
        }
        for (const std::string& line : batch) {
            const int single = batch.size() == 1 ? result : Upload({line});
            if (single == kMalformed)
                ++dropped;
            else if (single != 0)
                failed.push_back(line);
        }
    }
    if (dropped != 0)
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CILog::RecordOprLogExAndXml",
                              "%zu records the service cannot read are dropped", dropped);
    log.Settle(pending, failed);
    FlushEnded();
}

void StartFlush(CBehaviorLog log, tagBehaviorPending pending, std::vector<std::string> lines)
{
    CLog::Instance()->Log(CLOG_INFO, __FILE__, __LINE__, "CILog::RecordOprLogExAndXml",
                          "flush of %zu records from %s", lines.size(), log.Path().c_str());
    {
        std::lock_guard<std::mutex> lock(g_flushMutex);
        ++g_flushesRunning;
    }
    try {
        std::thread(RunFlush, log, pending, std::move(lines)).detach();
    } catch (...) {
        CBehaviorLog::Release(pending);
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CILog::RecordOprLogExAndXml",
                              "the flush thread cannot start");
        FlushEnded();
    }
}

} // namespace

std::string CILog::RecordOprLogExXml(tagUserBehaviorLog& record)
{
    XLOG_FUNC_TRACE("CILog::RecordOprLogExXml");
    const std::string stamp = CServerFrame::LocalStamp();
    if (!stamp.empty()) {
        record.oprStartTime = stamp;
        record.time = stamp;
    }
    const auto config = CIConfig::GetConfigParam();
    std::string out;
    Element(out, "key", record.key);
    Element(out, "oprStartTime", record.oprStartTime);
    Element(out, "time", record.time);
    Element(out, "owner", record.owner);
    Element(out, "uid", record.uid);
    Element(out, "operated", record.operated);
    Element(out, "caid", record.caid);
    Element(out, "coid", record.coid);
    Element(out, "fid", record.fid);
    Element(out, "share", record.share);
    Element(out, "reqChunnel", record.reqChunnel);
    Element(out, "other", record.other);
    Element(out, "contenttype", record.contenttype);
    Element(out, "result", record.result);
    Element(out, "appType", record.appType);
    Element(out, "clientIP", record.clientIP);
    Element(out, "userAgent", config->Version);
    Element(out, "iLoginType", record.iLoginType);
    Element(out, "bodySize", record.bodySize);
    Element(out, "oprCount", record.oprCount);
    Element(out, "devType", record.devType);
    Element(out, "os", CAas::getSystemName());
    Element(out, "deltaSpace", record.deltaSpace);
    Element(out, "tagList", record.tagList);
    Element(out, "loginfirsttime", record.loginfirsttime);
    Element(out, "devModel", record.devModel);
    Element(out, "clientVer", config->Version);
    Element(out, "netType", record.netType);
    Element(out, "areaCode", record.areaCode);
    Element(out, "xSource", CAas::GetXSource());
    return out;
}

int CILog::RecordOprLogExAndXml(tagUserBehaviorLog& record, bool)
{
    XLOG_FUNC_TRACE("CILog::RecordOprLogExAndXml");
    const std::string line = RecordOprLogExXml(record);
    CBehaviorLog log(CBehaviorLog::DefaultFolder());
    const long long size = log.Append(line);
    if (size < 0) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CILog::RecordOprLogExAndXml",
                              "%s cannot be written", log.Path().c_str());
        return -1;
    }
    // Before the first sign-in the records only gather: there is nobody to upload them for yet.
    if (size <= kFlushThreshold || !Session().m_bIsInit)
        return 0;
    tagBehaviorPending pending;
    std::vector<std::string> lines;
    if (log.Claim(pending, lines)) // false: a flush is on its way; a later append starts the next one
        StartFlush(log, std::move(pending), std::move(lines));
    return 0;
}

bool CILog::WaitForFlush(unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_flushMutex);
    return g_flushEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [] { return g_flushesRunning == 0; });
}
