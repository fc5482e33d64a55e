// The engine's command thread (TansyiEventProcesser.h).
#include "engine/TansyiEventProcesser.h"

#include "engine/PushTargets.h"
#include "engine/TansyiMessages.h"
#include "engine/TrackChange.h"

#include <string>
#include <system_error>

CTansyiEventProcesser::~CTansyiEventProcesser()
{
    for (const tagThreadMessage& message : m_queue.Close())
        FreeParameters(message);
    if (m_thread.joinable())
        m_thread.join();
}

bool CTansyiEventProcesser::CreateThread()
{
    try {
        m_thread = std::thread(&CTansyiEventProcesser::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CTansyiEventProcesser::PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return m_queue.Post(message, wParam, lParam);
}

void CTansyiEventProcesser::Run()
{
    tagThreadMessage message;
    while (m_queue.Get(message))
        OnMessage(message);
}

void CTansyiEventProcesser::OnMessage(const tagThreadMessage& message)
{
    if (message.message == TANSYI_WM_START_XMPP)
        StartPushClients();
    FreeParameters(message);
}

void CTansyiEventProcesser::FreeParameters(const tagThreadMessage& message)
{
    switch (message.message) {
    case TANSYI_WM_TRACK_NOTIFY:
        delete reinterpret_cast<TrackNotice*>(message.wParam);
        delete reinterpret_cast<TrackChangeBatch*>(message.lParam);
        break;
    case TANSYI_WM_START_SYNC_SERVER:
        delete reinterpret_cast<std::string*>(message.lParam);
        break;
    default:
        break;
    }
}
