// CTansyiEventProcesser: the engine's command thread. The control exports (TANSYI_StartSync,
// TANSYI_PauseSync, ...) and the tracker post their requests to its message queue (TansyiMessages.h)
// and return at once; the thread carries them out one at a time, in posting order, and reports only
// through the GUI's notification callback.
//
// The application object starts it at engine start-up and holds it for the life of the process.
// Parameters that point to heap objects (the tracker's notice and batch, a cloud folder id) belong to
// the thread once the post succeeded: it frees them after handling, and frees those of messages still
// queued when it ends.
#pragma once

#include "engine/ThreadMessageQueue.h"

#include <thread>

class CTansyiEventProcesser
{
public:
    CTansyiEventProcesser() = default;
    // Ends the thread after the message in hand and frees the parameters of what was still queued.
    ~CTansyiEventProcesser();
    CTansyiEventProcesser(const CTansyiEventProcesser&) = delete;
    CTansyiEventProcesser& operator=(const CTansyiEventProcesser&) = delete;

    // Starts the thread; false when the system refuses one.
    bool CreateThread();
    // Queues a message for the thread. False when the thread has ended: the parameters stay the
    // caller's.
    bool PostThreadMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

private:
    void Run();
    void OnMessage(const tagThreadMessage& message);
    // Frees what a message's parameters own.
    static void FreeParameters(const tagThreadMessage& message);

    CThreadMessageQueue m_queue;
    std::thread m_thread;
};
