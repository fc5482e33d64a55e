// Calls queued for the GUI thread (GuiCalls.h).
#include "skin/GuiCalls.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

struct Queue
{
    std::mutex lock;
    std::deque<std::function<void()>> calls;
    const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

Queue& TheQueue()
{
    static Queue queue;
    return queue;
}

void Wake(const Queue& queue)
{
    const uint64_t one = 1;
    (void)!write(queue.wakeFd, &one, sizeof(one));
}

// One call at a time, so that a call that runs a nested event loop (a modal box) leaves the later
// ones in their order.
void RunQueued()
{
    Queue& queue = TheQueue();
    uint64_t count = 0;
    (void)!read(queue.wakeFd, &count, sizeof(count));
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(queue.lock);
            if (queue.calls.empty())
                return;
            call = std::move(queue.calls.front());
            queue.calls.pop_front();
        }
        call();
    }
}

// Runs on the GUI thread as the QApplication is made; the notifier goes with it.
void StartOnGuiThread()
{
    Queue& queue = TheQueue();
    auto* notifier = new QSocketNotifier(queue.wakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { RunQueued(); });
    Wake(queue); // calls queued before the application existed
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartOnGuiThread)

void CGuiCalls::Post(std::function<void()> call)
{
    Queue& queue = TheQueue();
    {
        std::lock_guard<std::mutex> lock(queue.lock);
        queue.calls.push_back(std::move(call));
    }
    Wake(queue);
}
