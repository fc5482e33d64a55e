// The bridge between the SDK's threads and the script page's thread. An SDK completion routine copies
// its result to the heap and posts it here (PostUIMessage, any thread); the proxy, a QObject living on
// the thread that called initInstance, takes each message in that thread's event loop, in posting
// order, and runs its handler (ResultDelivery.h), which calls the page's callback stored in a service
// object of the service table.
//
//   SDK thread: routine ─copy─► PostUIMessage(number, code, record) ─► [mutex] proxy? ─► posted event
//   page thread: event loop ─► CUICallProxy::event ─► ProcessWindowMessage ─► handler ─► page callback
//
// The receiver is reached only through a pointer under a mutex, which the teardown clears before it
// deletes the proxy: a completion that races the teardown either posts before (its event is deleted
// with the proxy, record and all) or finds no proxy (the record is freed at once). Nothing is lost
// into freed memory, and nothing stays allocated.
#pragma once

#include "platform/com/AutoTypes.h"

#include <cstdint>
#include <memory>

struct IDispatch;
struct IXLogin;
struct IXCatalog;
struct IXUploadAndDownload;
struct IXUser;
struct IXMessage;
struct IXContact;
struct IXNetworking;
struct IXConfig;

namespace mossel {

// The proxy's message numbers (the host window's numbering: WM_USER + n).
enum ProxyMessage : uint32_t
{
    kMsgLogout = 1028,
    kMsgWholeCatalog = 1044,
    kMsgLs = 1045,
    kMsgVirtualRemove = 1052,
    kMsgReadCalendarRaw = 1064,
    kMsgAddUniMsg = 1065,
    kMsgDelUniMsg = 1066,
    kMsgGetUniMsgByID = 1067,
    kMsgGetUniMsg = 1068,
    kMsgSetMsgStatus = 1069,
    kMsgExportUniMsg = 1070,
    kMsgGetMsgContacts = 1071,
    kMsgListContactType = 1075,
    kMsgListContact = 1076,
    kMsgHttpReply = 1085,
};

// A heap record that travels with a message: the completion routine's deep copy of an SDK record.
struct ProxyRecord
{
    virtual ~ProxyRecord() = default;
};
template <typename T> struct CRecordCopy final : ProxyRecord
{
    explicit CRecordCopy(const T& from) : value(from) {}
    T value;
};

// The service table: the eight singleton service objects, held from InitUICallProxy to the teardown.
struct ServiceTable
{
    IXLogin* login = nullptr;
    IXCatalog* catalog = nullptr;
    IXUploadAndDownload* uploadAndDownload = nullptr;
    IXUser* user = nullptr;
    IXMessage* message = nullptr;
    IXContact* contact = nullptr;
    IXNetworking* networking = nullptr;
    IXConfig* config = nullptr;
};

// initInstance's half: the proxy on the calling thread, then the service table, then the standalone
// flag. 1 on success, 0 when a service object could not be made (what was made stays, and a later call
// makes the rest). A second call after a complete one changes nothing and answers 1.
int InitUICallProxy(VARIANT_BOOL standalone);
// exitInstance's half: the proxy goes (messages not yet handled are dropped with their records), then
// the service references are released in table order. Also the module's end, when a page never called
// exitInstance.
void ExitUICallProxy();

// Any thread. True when the message was queued; the record then belongs to the message and its handler
// frees it. False (no proxy): the record is freed here and the result is lost for the page.
bool PostUIMessage(uint32_t message, int32_t code, std::unique_ptr<ProxyRecord> record = nullptr);

// Page thread: the table as InitUICallProxy filled it, and the standalone flag.
const ServiceTable& Services();
bool Standalone();

// Runs the handler of one proxy message (the proxy's event does this; tests may call it directly).
// False for a number the proxy does not handle.
bool ProcessWindowMessage(uint32_t message, int32_t code, std::unique_ptr<ProxyRecord> record);

// The logout's restart of the host when the flag is false: hide and close the host window, then start
// the host's own executable again with the arguments it was started with.
void RestartHost();

} // namespace mossel
