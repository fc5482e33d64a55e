// The host's browser windows, as the file manager's shell-windows collection lists them: a module that
// must send the window the user works in somewhere else (the sync disk's folders open the real folder)
// finds that window's IShellBrowser here, or asks the host for a new window. The table lives in the
// shell runtime (runtime/), since each module carries its own copy of the static layers.
//
// The host registers each window with its browser while the window lives, marks the window the user
// last activated or navigated in as the foreground one, and sets the opener of new windows. Any thread;
// the browser is only called on the host's GUI thread.
#pragma once

#include "platform/shell/ClipFormats.h"
#include "platform/shell/ShellTypes.h"

#include <string>

struct IShellBrowser;

// The table holds a reference to the browser until the window is revoked.
SHELL_RUNTIME_API void RegisterShellWindow(HWND window, IShellBrowser* browser);
SHELL_RUNTIME_API void RevokeShellWindow(HWND window);
// A registered window becomes the foreground one (others are ignored).
SHELL_RUNTIME_API void SetForegroundShellWindow(HWND window);
// The foreground window, or null when none is registered.
SHELL_RUNTIME_API HWND GetForegroundShellWindow();
// The window's browser with a reference for the caller, or null for a window not registered.
SHELL_RUNTIME_API IShellBrowser* FindShellBrowser(HWND window);

// What opens a local folder in a new host window: true when the window opened.
using ShellWindowOpener = bool (*)(const std::string& utf8Path);
SHELL_RUNTIME_API void SetShellWindowOpener(ShellWindowOpener opener);
// False when no host set an opener (the module runs outside a host) or the opener failed.
SHELL_RUNTIME_API bool OpenShellWindow(const std::string& utf8Path);
