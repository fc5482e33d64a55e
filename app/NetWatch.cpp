// The network thread (NetWatch.h).
#include "app/NetWatch.h"

#include "app/GlobalConst.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "platform/core/Event.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/registry/RegKey.h"

// Runs one thread that waits on the change event and answers each wake-up in a fixed order: the
// program's reaction, the registry value, then the codes to the view windows. Start ends a running
// watch before it replaces the event and callbacks, so Run never sees them change.
void CNetWatch::Start(std::shared_ptr<plat::Event> changeEvent, StateReader readState, Reaction onChange)
{
    Stop();
    m_event = std::move(changeEvent);
    m_readState = std::move(readState);
    m_onChange = std::move(onChange);
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CNetWatch::Stop()
{
    if (!m_thread.joinable())
        return;
    // Set before the event, so the woken thread finds it. Stop must not be called from the
    // reaction, which runs on the thread being joined.
    m_stop = true;
    m_event->Set();
    m_thread.join();
}

void CNetWatch::WriteNetStateChange(bool networkUp)
{
    plat::RegKey key;
    if (key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess)
        key.SetDword("NetStateChange", networkUp ? 1u : 0xFFFFFFFFu);
}

void CNetWatch::Run()
{
    for (;;) {
        m_event->Wait();
        if (m_stop)
            return;
        const bool up = m_readState() != 0;
        m_onChange(up);
        // The virtual drive starts transfers only while the value reads 1.
        WriteNetStateChange(up);
        plat::EndpointClient::SendToEach(VD_VIEW_CLASS, {up ? kNetworkUpCode : kNetworkDownCode, 0, {}});
    }
}
