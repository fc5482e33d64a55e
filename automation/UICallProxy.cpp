// The proxy object, the service table and the posting contract (UICallProxy.h).
#include "UICallProxy.h"

#include "CFileLogger.h"
#include "HostWindow.h"
#include "MosselInterfaces.h"

#include "platform/com/ComApi.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <mutex>

namespace mossel {

namespace {

// One proxy message as a posted event; deleting an unhandled event frees its record.
class CProxyEvent final : public QEvent
{
public:
    static QEvent::Type Kind()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    CProxyEvent(uint32_t message, int32_t code, std::unique_ptr<ProxyRecord> record)
        : QEvent(Kind()), m_message(message), m_code(code), m_record(std::move(record))
    {
    }
    uint32_t m_message;
    int32_t m_code;
    std::unique_ptr<ProxyRecord> m_record;
};

} // namespace

// The receiver of the proxy messages; it lives on the thread that made it (the page's).
class CUICallProxy final : public QObject
{
public:
    bool event(QEvent* e) override
    {
        if (e->type() != CProxyEvent::Kind())
            return QObject::event(e);
        auto* message = static_cast<CProxyEvent*>(e);
        ProcessWindowMessage(message->m_message, message->m_code, std::move(message->m_record));
        return true;
    }
};

namespace {

std::mutex g_proxyLock;
CUICallProxy* g_proxy = nullptr; // under g_proxyLock; deleted only on its own thread
ServiceTable g_services;
bool g_standalone = false;
bool g_ready = false; // a complete InitUICallProxy, until the teardown

template <typename I> bool CreateService(const CLSID& clsid, I*& slot)
{
    if (slot)
        return true;
    return SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::kIid, reinterpret_cast<void**>(&slot)));
}

template <typename I> void ReleaseService(I*& slot)
{
    I* held = slot;
    slot = nullptr;
    if (held)
        held->Release();
}

} // namespace

int InitUICallProxy(VARIANT_BOOL standalone)
{
    // A second initInstance after a complete one keeps the first run's proxy, references and flag; one
    // after a failed one makes what is still missing.
    if (g_ready)
        return 1;
    {
        std::lock_guard lock(g_proxyLock);
        if (!g_proxy)
            g_proxy = new CUICallProxy;
    }
    const bool made = CreateService(CLSID_XLogin, g_services.login) &&
                      CreateService(CLSID_XCatalog, g_services.catalog) &&
                      CreateService(CLSID_XUploadAndDownload, g_services.uploadAndDownload) &&
                      CreateService(CLSID_XUser, g_services.user) &&
                      CreateService(CLSID_XMessage, g_services.message) &&
                      CreateService(CLSID_XContact, g_services.contact) &&
                      CreateService(CLSID_XNetworking, g_services.networking) &&
                      CreateService(CLSID_XConfig, g_services.config);
    if (!made)
        return 0;
    g_standalone = standalone != VARIANT_FALSE;
    g_ready = true;
    return 1;
}

void ExitUICallProxy()
{
    CUICallProxy* proxy = nullptr;
    {
        std::lock_guard lock(g_proxyLock);
        proxy = g_proxy;
        g_proxy = nullptr;
    }
    // Its queued events (and their records) go with it.
    delete proxy;
    g_ready = false;
    ReleaseService(g_services.login);
    ReleaseService(g_services.catalog);
    ReleaseService(g_services.uploadAndDownload);
    ReleaseService(g_services.user);
    ReleaseService(g_services.message);
    ReleaseService(g_services.contact);
    ReleaseService(g_services.networking);
    ReleaseService(g_services.config);
}

bool PostUIMessage(uint32_t message, int32_t code, std::unique_ptr<ProxyRecord> record)
{
    std::lock_guard lock(g_proxyLock);
    if (!g_proxy)
        return false;
    QCoreApplication::postEvent(g_proxy, new CProxyEvent(message, code, std::move(record)));
    return true;
}

const ServiceTable& Services()
{
    return g_services;
}

bool Standalone()
{
    return g_standalone;
}

void RestartHost()
{
    SendToHostWindow(kShowWindow, 0, 0);
    // The host's own executable and the arguments it was started with (the page it runs among them).
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    if (!args.isEmpty())
        args.removeFirst();
    SendToHostWindow(kClose, 0, 0);
    if (program.isEmpty() || !QProcess::startDetached(program, args))
        MOSSEL_LOG_ERROR("Cannot start the host program again");
}

} // namespace mossel
