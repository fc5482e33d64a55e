// The host's top-level window as the automation module reaches it. The system's window handle becomes
// an id in the host program's own window table: the page stores it through XMainFrame's hwnd (one
// value for the whole module, as the save dialog and the restart after logout use it too), and a
// message "sent" to it is a call of the host's TansyHostWindowSend, which the host program exports
// (as an executable's dynamic symbol) and runs synchronously on the caller's thread. An id the host
// does not know, a zero id, or a process without that function: the message reaches nobody.
#pragma once

#include <cstdint>

// The function a host program defines (with C linkage, exported) to receive its windows' messages.
extern "C" {
using TansyHostWindowSendFn = long (*)(int32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
}
inline constexpr const char* kHostWindowSendSymbol = "TansyHostWindowSend";

namespace mossel {

// The window messages of the host's protocol.
inline constexpr uint32_t kClose = 0x0010;      // closes the window (the logout's restart)
inline constexpr uint32_t kShowWindow = 0x0018; // wParam 0: hide it
inline constexpr uint32_t kSysCommand = 0x0112;
inline constexpr uintptr_t kScMinimize = 0xF020;
inline constexpr uintptr_t kScMaximize = 0xF030;
inline constexpr uintptr_t kScClose = 0xF060;
inline constexpr uintptr_t kScRestore = 0xF120;
inline constexpr uint32_t kHostDestroy = 1224; // WM_USER + 200
inline constexpr uint32_t kHostLogout = 1234;  // WM_USER + 210

int32_t HostWindow();
void SetHostWindow(int32_t window);
// Delivers the message to the stored window through the host; nothing when there is none.
void SendToHostWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace mossel
