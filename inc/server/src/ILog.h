// CILog: the operation log. Its heart is the behaviour log: every user action the GUI and the virtual
// drive log becomes one record line in Behavior.log (CBehaviorLog, in the Tansy folder of the user's
// documents), and once the file has grown past 32,900 bytes its lines go to "/devapp/ILog" in batches
// of 50 (recordOprLogEx). The older single-record request recordOprLog goes to
// "/bellwortApp/devapp/ILog".
//
//   RecordOprLogExAndXml -> RecordOprLogExXml (one escaped line) -> CBehaviorLog::Append
//        -> over the threshold: CBehaviorLog::Claim (file set aside under the lock) -> flush thread:
//           RecordOprLogEx per 50 lines, blocking -> CBehaviorLog::Settle (failed lines back, file gone)
//
// A record is never lost to a failed upload: lines whose batch did not succeed go back into the log for
// the next flush, and the set-aside file is deleted only after that. Only a line the service refuses on
// its own as unreadable (200000400) is given up, so that it cannot hold up every later flush. Several
// processes append to the same file (the GUI and the virtual drive); CBehaviorLog serialises them with a file
// lock.
#pragma once

#include "inc/server/src/ServerBlock.h"

#include <string>
#include <vector>

// One behaviour record, filled by the caller. Each field is named after its element in the record
// line. Formatting writes the current local time into oprStartTime and time; userAgent, os,
// clientVer and xSource are not read (their elements take the client's own values).
struct tagUserBehaviorLog
{
    std::string key;
    std::string oprStartTime;
    std::string time;
    std::string owner;
    std::string uid;
    std::string operated;
    std::string caid;
    std::string coid;
    std::string fid;
    std::string share;
    std::string reqChunnel;
    std::string other;
    std::string contenttype;
    std::string result;
    std::string appType;
    std::string clientIP;
    std::string userAgent;
    std::string iLoginType;
    std::string bodySize;
    std::string oprCount;
    std::string devType;
    std::string os;
    std::string deltaSpace;
    std::string tagList;
    std::string loginfirsttime;
    std::string devModel;
    std::string clientVer;
    std::string netType;
    std::string areaCode;
    std::string xSource;
};

// recordOprLogEx: each text one record line as RecordOprLogExXml makes it.
struct tagRecordOprLogExParam
{
    std::vector<std::string> userBehaviorLog;
};

struct tagRecordOprLogExRet
{
    // The caller's result function; in the asynchronous form the key of the completion (kind 8000).
    void (*lpFunction)(int result, const tagRecordOprLogExRet& ret) = nullptr;
};

// recordOprLog: spare is carried, not sent.
struct tagRecordOprLogParam
{
    std::string key;
    std::string time;
    std::string owner;
    std::string uid;
    std::string operated;
    std::string caid;
    std::string coid;
    std::string spare;
    std::string share;
    std::string reqChunnel;
    std::string other;
};

struct tagRecordOprLogRet
{
    void (*lpFunction)(int result, const tagRecordOprLogRet& ret) = nullptr;
};

class CILog
{
public:
    // Above this size of Behavior.log (bytes) an append flushes the log.
    static constexpr long long kFlushThreshold = 32900;
    // Records per upload request.
    static constexpr size_t kBatchSize = 50;

    CILog() = default;
    ~CILog() = default;

    static void InitILog(const std::string& user, const std::string& oseUrl, const std::string& token,
                         std::string deviceId);

    // Appends the record's line to Behavior.log (the flag has no effect): 0 written (and, when the file
    // passed the threshold after the first init, a flush started in the background), -1 when the file
    // cannot be written. Changes the record's oprStartTime and time.
    static int RecordOprLogExAndXml(tagUserBehaviorLog& record, bool flag);
    // The record's line: 30 elements, values escaped (markup characters, CR and LF as references), so
    // one record is one line and a well-formed fragment; control characters that XML cannot carry
    // (below the blank, except TAB) are left out.
    static std::string RecordOprLogExXml(tagUserBehaviorLog& record);

    // Uploads the lines, each as the CDATA of an item. Asynchronous: key = ret.lpFunction (kind 8000),
    // the start result. Blocking: the parser's result on the reply (-1 when the transport failed).
    // -2 before the first init.
    static int RecordOprLogEx(const tagRecordOprLogExParam& param, tagRecordOprLogExRet& ret, bool async);
    // The reply as received: -1 when it is no result, -50 when its code is missing or not a number,
    // else the code. The record is not filled.
    static int ParseRecordOprLogExRet(const std::string& reply, tagRecordOprLogExRet& ret);
    static int RecordOprLog(const tagRecordOprLogParam& param, tagRecordOprLogRet& ret, bool async);
    static int ParseRecordOprLogRet(const std::string& reply, tagRecordOprLogRet& ret);
    // The result function of the flush's own uploads when sent asynchronously: nothing to do.
    static void RecordOprLogExCallback(int result, const tagRecordOprLogExRet& ret);

    // Waits until no flush of this process is running (false when one still runs after timeoutMs), so
    // a shutdown or a test can let the uploads finish.
    static bool WaitForFlush(unsigned timeoutMs);

private:
    friend struct CILogProbe; // tests read the session

    // A copy of the current session, taken whole under the session lock.
    static tagServerBlock Session();

    static tagServerBlock m_block;
};
