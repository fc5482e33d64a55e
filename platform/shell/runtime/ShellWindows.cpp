// The process's table of host windows (see ShellWindows.h).
#include "platform/shell/ShellWindows.h"

#include "platform/shell/ShellView.h"

#include <mutex>
#include <vector>

namespace {

// Maps window handles to the browsers that own them, and remembers the foreground window and the
// function that opens new ones. The table owns one reference per entry, and a lookup adds another
// for its caller. One mutex guards all of it, but outside code is called only after it is let go,
// apart from AddRef in the lookup.
struct Entry
{
    HWND window;
    IShellBrowser* browser;
};

// foreground is null or a window present in windows: it is set only for a listed window and
// cleared when that window is revoked.
struct Table
{
    std::mutex lock;
    std::vector<Entry> windows;
    HWND foreground = nullptr;
    ShellWindowOpener opener = nullptr;
};

Table& Windows()
{
    static auto* table = new Table; // used until the process ends
    return *table;
}

} // namespace

void RegisterShellWindow(HWND window, IShellBrowser* browser)
{
    if (!window || !browser)
        return;
    // Taken before the old reference is dropped, so registering the same browser again can't
    // destroy it in between.
    browser->AddRef();
    IShellBrowser* replaced = nullptr;
    {
        Table& t = Windows();
        std::lock_guard<std::mutex> guard(t.lock);
        for (Entry& e : t.windows)
            if (e.window == window) {
                replaced = e.browser;
                e.browser = browser;
                break;
            }
        // Null serves as "not found" here; that works because null browsers are turned away above
        // and never stored.
        if (!replaced)
            t.windows.push_back({window, browser});
    }
    // Outside the lock, because Release may run a destructor that calls back into this table, and
    // the mutex is not recursive.
    if (replaced)
        replaced->Release();
}

void RevokeShellWindow(HWND window)
{
    IShellBrowser* removed = nullptr;
    {
        Table& t = Windows();
        std::lock_guard<std::mutex> guard(t.lock);
        for (auto it = t.windows.begin(); it != t.windows.end(); ++it)
            if (it->window == window) {
                removed = it->browser;
                t.windows.erase(it);
                break;
            }
        if (t.foreground == window)
            t.foreground = nullptr;
    }
    // Released outside the lock: the browser's last release may revoke nothing, but it may call out.
    if (removed)
        removed->Release();
}

void SetForegroundShellWindow(HWND window)
{
    Table& t = Windows();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const Entry& e : t.windows)
        if (e.window == window) {
            t.foreground = window;
            return;
        }
}

HWND GetForegroundShellWindow()
{
    Table& t = Windows();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.foreground;
}

IShellBrowser* FindShellBrowser(HWND window)
{
    Table& t = Windows();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const Entry& e : t.windows)
        if (e.window == window) {
            // The reference is added while the lock is held; otherwise another thread could revoke
            // the window and release the browser before the caller has its own reference.
            e.browser->AddRef();
            return e.browser;
        }
    return nullptr;
}

void SetShellWindowOpener(ShellWindowOpener opener)
{
    Table& t = Windows();
    std::lock_guard<std::mutex> guard(t.lock);
    t.opener = opener;
}

bool OpenShellWindow(const std::string& utf8Path)
{
    // Copied out so the call runs without the lock: an opener that registers its new window needs
    // the same mutex and would hang on it.
    ShellWindowOpener opener = nullptr;
    {
        Table& t = Windows();
        std::lock_guard<std::mutex> guard(t.lock);
        opener = t.opener;
    }
    return opener && opener(utf8Path);
}
