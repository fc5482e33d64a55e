// The export of a selection of backed-up messages into one text file (XMessage's exportUniMsg): the
// export state, one per process, and the handler of proxy message 1070 that writes each page of up to
// 200 messages and asks for the next, until the selection's total is reached or a step fails; then
// onExportUniMsg of XMessage gets the end code, once.
//
//   exportUniMsg ─► StartExport ─► getUniMsg(1..200) ··SDK thread··► ExportUniMsgCallback ─copy─► 1070
//   page thread: OnExportUniMsgUI ─► append the page's entries ─► getUniMsg(n+1..n+200) or the end
//
// The file is appended to, never truncated. An entry is "收件人:<rcv>,发件人:<snd>,<time>,<ttl or txt>"
// and two line ends, every line end CR LF; labels and texts are both UTF-8 (the system's narrow text),
// so a file holds one encoding. The time "yyyyMMddHHmmss" is written "yyyy-MM-dd HH:mm:ss"; a time of
// fewer than 14 characters is written as it is.
//
// The export ends with a failure code (kExportFailed) where it could otherwise never end or would lose
// entries silently: a file that cannot be opened or written, and a page that comes back empty before
// the total is reached (a server that keeps answering so would be asked for ever). A total that is
// negative or no number counts as 0.
#pragma once

#include <cstdint>
#include <string>

struct tagGetUniMsgParam;
struct tagGetUniMsgRet;
struct tagUniMsg;

namespace mossel {

inline constexpr int kExportFailed = -1;

// exportUniMsg's arguments as the state keeps them: the request's fields as narrow and decimal texts
// (bNum and eNum as the page gave them; every request sets its own range).
struct ExportRequest
{
    std::string baseFileName;
    uint32_t countPerFile = 0;
    std::string account, ctlg, numFlg, mType, srt, lType, dFlg, srtDr, rdFlg, bNum, eNum, snd, rcv, bTime,
        eTime, impt, t, channelList, threadFlag, state;
};

// A page request as the SDK takes it (getUniMsg with ExportUniMsgCallback, ResultDelivery.h); tests put their
// own.
using ExportPageRequester = int (*)(const tagGetUniMsgParam& request);
void SetExportPageRequester(ExportPageRequester requester); // null: the SDK's

// -1 while an export runs (it goes on undisturbed); otherwise the result of asking for the first page
// (messages 1 to 200), with the state freed at once when that is not 0.
int StartExport(const ExportRequest& request);
bool ExportRunning();

// Message 1070's handler (the page's thread); page is null when the record did not travel.
void OnExportUniMsgUI(int32_t code, const tagGetUniMsgRet* page);

// One message's entry as the file receives it.
std::string ExportEntry(const tagUniMsg& msg);

} // namespace mossel
