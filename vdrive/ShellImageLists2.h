// ShellImageLists2: the sync disk's two image lists (48 x 48 and the small icon size), one picture pair
// per item path at the same index in both, and the two sync-state overlays "1" (syncing) and "2"
// (synced) at 0 and 1. The overlay of a path comes from the program's state file, read anew on every
// request. One object for the process (Module()); the view, the folder and the icon extractor may use
// it from different threads: every operation takes its lock.
#pragma once

#include "VDImageList.h"

#include <QIcon>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class ShellImageLists2
{
public:
    static constexpr int kLargeList = 4;
    static constexpr int kSmallList = 5;
    static constexpr int kLargeSide = 48;
    static constexpr int kSmallSide = 16;
    static constexpr int kLockWaitMs = 100;
    // The program's lock, held from its first state-file write until it exits.
    static constexpr char kConfigLockName[] = "EVENT_OF_SYNCDIR_CONFIG_NAME";

    using PathSet = std::set<std::u16string>;
    using FolderIconSource = std::function<QIcon(const std::u16string& path)>;

    static ShellImageLists2& Module();

    ShellImageLists2() = default;
    ShellImageLists2(const ShellImageLists2&) = delete;
    ShellImageLists2& operator=(const ShellImageLists2&) = delete;

    bool InitImageList();
    // Both lists new and empty but for the two overlays; false when a list cannot be made.
    bool InitLocalImage();
    // The folder icon of a path (the shell's icon of a folder by its attributes); the caller's.
    QIcon GetFileIcoInfo(const std::u16string& path, bool large) const;
    // Adds (once) or removes one path's picture pair; later pairs move down on removal. true.
    bool UpLocalImageList(const std::u16string& path, bool add);
    // Brings the lists in step with a listing: paths of previous not in current go, paths of current
    // come. Both sets are empty afterwards. true.
    bool UpLocalImageList(PathSet& currentSet, PathSet& previousSet);
    // The path's index, adding it first when new; -1 when it has none (lists not built).
    int GetICOId(const std::u16string& path);
    // The list `which` selects (kLargeList, kSmallList); null for any other value. Valid until the
    // next InitLocalImage.
    const VDImageList* GetImageHandle(int which) const;
    // The path's picture from the list `which` selects; null for another value.
    QImage GetIcon(const std::u16string& path, int which);
    // The states of the program's state file; false (states unchanged) while the program does not hold
    // its lock.
    bool GetNimbraSyncDirInfo(std::map<std::u16string, int>& states) const;
    // The overlay number of a path (0 none, 1 syncing or another state the program knows, 2 synced).
    int GetOverLayerId(const std::u16string& path) const;
    int GetOverLayerId2(const std::u16string& path) const { return GetOverLayerId(path); }
    // The overlay number of a state as the file holds it.
    static int OverlayOfState(int state);
    // The index of a path; -1 when absent (does not add).
    int IndexOf(const std::u16string& path) const;

    // Where the state file is ("<documents>/Tansy/SyncDirStateFile.dat" unless set) and where folder
    // icons come from (null: the module's folder icon).
    void SetStateFilePath(std::string path);
    void SetFolderIconSource(FolderIconSource source);

private:
    bool AddLocked(const std::u16string& path);
    bool RemoveLocked(const std::u16string& path);
    std::string StateFilePath() const;

    mutable std::mutex m_lock;
    std::unique_ptr<VDImageList> m_large;
    std::unique_ptr<VDImageList> m_small;
    std::map<std::u16string, int> m_index;
    std::string m_stateFile;
    FolderIconSource m_folderIcons;
};
