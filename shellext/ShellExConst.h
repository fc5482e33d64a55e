// What TansyShellEx shares with the GUI program and the file manager: the registry places, the
// overlay-state pipe, the GUI program's command window and the copy-data code of a chosen verb. The
// module links nothing of the program, so the names the program also uses are spelt here again.
#pragma once

#include <cstdint>

namespace shellex {

inline constexpr char kTansyKey[] = "SOFTWARE\\Quorlane\\Tansy";
inline constexpr char kSetupValue[] = "setup";
inline constexpr char kSyncDirPathValue[] = "SyncDirPath";
// The GUI program's executable in the installation folder.
inline constexpr char kMainProgram[] = "Nimbra";
// The file manager that the module answers: the project's shell host. A setting
// (TANSY_SHELLEX_HOST) names another program, as the tests do for their own.
inline constexpr char kShellHostProgram[] = "TansyHost";
inline constexpr char kShellHostEnv[] = "TANSY_SHELLEX_HOST";

inline constexpr char kStatePipeName[] = "TansyShellExPipe";
inline constexpr char kCommandWindowClass[] = "WND_MSG_BRINDLE_TANSY";
inline constexpr uint64_t kCopyDataCommand = 2;
inline constexpr int kCommandTimeoutMs = 1000;

} // namespace shellex
