// CShellViews: how the program tells the shell host program's views (the file-browser windows that
// show the sync folders with their overlay icons) that something changed. Each view opens a local
// endpoint of class SHELL_VIEW_CLASS; the messages below go to every one of them:
//   kItemChanged    an item's state changed (path, UTF-16LE): a view that shows it asks its overlay again
//   kRefreshView    refresh if you show a sync folder (and the given folder, when one is given): UTF-16LE
//                   texts, each ended by a zero: the folder (empty for none), then the sync folders.
//                   The view decides with ShouldRefresh on the address it shows, and keeps its focus.
//   kSettingChange  reread the sync folders' state file and settings (no payload)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char SHELL_VIEW_CLASS[] = "CabinetWClass";
// The running shell host's hand-over endpoint (class plat::kTopLevelWindowClass, this title) and the
// lock that says it runs: an open request carries a place (UTF-8), optionally followed by a zero and
// the name of the item to select there.
inline constexpr char SHELL_HOST_TITLE[] = "TansyHost";
inline constexpr char SHELL_HOST_MUTEX[] = "TansyHostRunning";
inline constexpr char CLOUD_DRIVE_PLACE[] = "::{CB5DEC9E-175E-45DF-B647-BCBEE0669FE6}";

class CShellViews
{
public:
    static constexpr uint64_t kItemChanged = 0x53480001;
    static constexpr uint64_t kRefreshView = 0x53480002;
    static constexpr uint64_t kSettingChange = 0x53480003;
    static constexpr uint64_t kOpenPlace = 0x53480010;

    static void NotifyItemChanged(const std::string& path);
    static void RefreshViews(const std::string& folder, const std::vector<std::string>& syncPaths);
    // Up to three tries of 1500 ms each, as a view that is busy may not answer the first.
    static void SettingChanged();

    // Hands a place (and the name of the item to select there) to the running shell host: 0 when it took
    // it, else the endpoint's error or -1 (no host, or the host could not open the place).
    static int OpenPlace(const std::string& place, const std::string& item = {});
    // The open request's payload: the place, then a zero and the item when there is one.
    static std::string EncodeOpenPlace(const std::string& place, const std::string& item);
    // False for no place, or for more than one zero.
    static bool DecodeOpenPlace(const std::string& bytes, std::string& place, std::string& item);

    static std::string EncodeRefresh(const std::string& folder, const std::vector<std::string>& syncPaths);
    // False when the payload is not a list of zero-ended UTF-16LE texts.
    static bool DecodeRefresh(const std::string& bytes, std::string& folder,
                              std::vector<std::string>& syncPaths);
    // Whether a view showing `address` refreshes: it shows a sync folder or something inside one, and,
    // when a folder is given, that folder or something inside it. Paths compare exactly (names are
    // case-sensitive here); a trailing "/" is not part of the comparison.
    static bool ShouldRefresh(const std::string& address, const std::string& folder,
                              const std::vector<std::string>& syncPaths);
};
