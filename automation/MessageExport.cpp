// The message export writer (MessageExport.h). The state is touched only on the page's thread: by
// exportUniMsg and by the handler of message 1070.
#include "MessageExport.h"

#include "CFileLogger.h"
#include "MosselInterfaces.h"
#include "ResultDelivery.h"
#include "UICallProxy.h"
#include "ValueFillers.h"

#include "inc/server/src/IMsgRecords.h"
#include "sdk/KestrelSdk.h"

#include <cstdio>
#include <memory>

namespace mossel {

namespace {

// Runs one paged export at a time, driven by the answers to its own requests. StartExport stores
// the state and asks for the first page; OnExportUniMsgUI appends each page that arrives, counts
// it and asks for the next range, or hands over to EndExport, which frees the state and reports
// the code to the page. The state's existence is what marks an export as running, so each way out
// has to reset it.
constexpr const char* kHandler = "CUICallProxy::onExportUniMsgUI";
constexpr int kPageSize = 200;

struct ExportState
{
    ExportRequest request;
    // Messages written so far; the next request starts at this number plus one, so it may grow
    // only after a page is in the file.
    int64_t exported = 0;
};

std::unique_ptr<ExportState>& State()
{
    static std::unique_ptr<ExportState> state;
    return state;
}

int SdkRequester(const tagGetUniMsgParam& request)
{
    return ::getUniMsg(request, reinterpret_cast<void*>(&ExportUniMsgCallback));
}

ExportPageRequester& Requester()
{
    static ExportPageRequester requester = &SdkRequester;
    return requester;
}

// The range includes both ends: first = 201 asks for "201" to "400". The page's own bNum and eNum
// are not used.
int RequestPage(const ExportRequest& r, int64_t first)
{
    tagGetUniMsgParam param;
    param.account = r.account;
    param.ctlg = r.ctlg;
    param.numFlg = r.numFlg;
    param.mType = r.mType;
    param.srt = r.srt;
    param.lType = r.lType;
    param.dFlg = r.dFlg;
    param.srtDr = r.srtDr;
    param.rdFlg = r.rdFlg;
    param.bNum = std::to_string(first);
    param.eNum = std::to_string(first + kPageSize - 1);
    param.snd = r.snd;
    param.rcv = r.rcv;
    param.bTime = r.bTime;
    param.eTime = r.eTime;
    param.impt = r.impt;
    param.t = r.t;
    param.channelList = r.channelList;
    param.threadFlag = r.threadFlag;
    return Requester()(param);
}

// The state goes first, so that the page's callback may start the next export.
void EndExport(int code)
{
    State().reset();
    IDispatch* callback = nullptr;
    if (IXMessage* message = Services().message)
        message->get_onExportUniMsg(&callback);
    CallPageWithCode(callback, code);
}

// "\n" becomes "\r\n", as a file written in text mode receives it.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// "20240305091500" becomes "2024-03-05 09:15:00"; characters after the fourteenth are dropped.
std::string TimeText(const std::string& t)
{
    if (t.size() < 14)
        return t;
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(8, 2) + ":" +
           t.substr(10, 2) + ":" + t.substr(12, 2);
}

// The selection's total by atol's rule; a negative one counts as 0.
int64_t Total(const std::string& count)
{
    const LONG total = TextToLong(count);
    return total < 0 ? 0 : total;
}

bool AppendPage(const std::string& path, const std::vector<tagUniMsg>& msgs)
{
    std::string text;
    for (const tagUniMsg& msg : msgs)
        text += ExportEntry(msg);
    // Opened anew for each page in append mode, so no handle stays open between pages. The mode is
    // binary because WithCrLf has already written the line ends.
    FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose is called first so that the file is closed after a short write too. Its result counts
    // because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

} // namespace

void SetExportPageRequester(ExportPageRequester requester)
{
    Requester() = requester ? requester : &SdkRequester;
}

bool ExportRunning()
{
    return State() != nullptr;
}

int StartExport(const ExportRequest& request)
{
    if (State())
        return -1;
    // Stored before the request goes out, because the handler ignores a page that finds no state.
    State() = std::make_unique<ExportState>(ExportState{request, 0});
    const int result = RequestPage(request, 1);
    // A refused request brings no page to end the export, so a state left here would make every
    // later start answer -1. The caller learns the code from the return value, not from the
    // callback.
    if (result != 0)
        State().reset();
    return result;
}

std::string ExportEntry(const tagUniMsg& msg)
{
    const std::string& subject = msg.ttl.empty() ? msg.txt : msg.ttl;
    return WithCrLf("收件人:" + msg.rcv + ",发件人:" + msg.snd + "," + TimeText(msg.t) + "," + subject +
                    "\n\n");
}

void OnExportUniMsgUI(int32_t code, const tagGetUniMsgRet* page)
{
    ExportState* state = State().get();
    if (!state)
        return; // no export runs: nothing asked for this page
    if (code != 0 || !page) {
        // A page lost under code 0 must not look like success, so it is reported as kExportFailed.
        code = code != 0 ? code : kExportFailed;
        MOSSEL_LOG_NAMED(kHandler, Error, "Export message failed! RetCode: %d", code);
        return EndExport(code);
    }
    const int64_t total = Total(page->count);
    const size_t n = page->msgLst.size();
    if (n == 0) {
        MOSSEL_LOG_NAMED(kHandler, Info, "Exporting message, not message found!");
    } else if (!AppendPage(state->request.baseFileName, page->msgLst)) {
        MOSSEL_LOG_NAMED(kHandler, Error, "Export message failed! The file could not be written: %s",
                         state->request.baseFileName.c_str());
        // Pages appended earlier stay in the file. EndExport has freed what state points to, so
        // nothing may use it afterwards.
        return EndExport(kExportFailed);
    } else {
        state->exported += static_cast<int64_t>(n);
    }
    MOSSEL_LOG_NAMED(kHandler, Debug, "Exporting message, current export size: %lu, total: %lu",
                     static_cast<unsigned long>(state->exported), static_cast<unsigned long>(total));
    // With a total of 450, pages of 200, 200 and 50 bring the count to 450 and end the export with
    // 0. A total of 0 with no messages ends the same way, without a file being opened. The total
    // is taken anew from each page.
    if (state->exported >= total) {
        MOSSEL_LOG_NAMED(kHandler, Debug, "Export message finished!");
        return EndExport(0);
    }
    if (n == 0) {
        // The same range would come back empty again: the selection shrank or the server misreports it.
        MOSSEL_LOG_NAMED(kHandler, Error, "Export message failed! An empty page at %ld of %ld",
                         static_cast<long>(state->exported), static_cast<long>(total));
        return EndExport(kExportFailed);
    }
    // After 200 messages this asks for 201 to 400. If the request is refused no further page will
    // come, so the export ends here with the SDK's code.
    const int result = RequestPage(state->request, state->exported + 1);
    if (result != 0) {
        MOSSEL_LOG_NAMED(kHandler, Error, "Export message failed! RetCode: %d", result);
        EndExport(result);
    }
}

} // namespace mossel
