// CSyncFileHolder: the "Desktop.ini" marker each sync folder keeps open while the program runs, by
// local path (compared byte for byte). A marker this program created for a new binding is removed
// when it is released (or when the holder goes with the process); one the folder already had is only
// closed, so a file of the user's is never deleted. A failed open holds nothing. Any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

class CSyncFileHolder
{
public:
    static constexpr char kMarkerName[] = "Desktop.ini";

    CSyncFileHolder() = default;
    ~CSyncFileHolder() { CloseAll(); }
    CSyncFileHolder(const CSyncFileHolder&) = delete;
    CSyncFileHolder& operator=(const CSyncFileHolder&) = delete;

    // Opens (creating when missing) the folder's marker; an entry already held stays as it is.
    // removeIfCreated: the marker goes again on Close when this open created it. False when it cannot
    // be opened.
    bool Open(const std::string& folder, bool removeIfCreated);
    // True when a marker of the folder was held and is now closed.
    bool Close(const std::string& folder);
    bool IsHeld(const std::string& folder) const;
    void CloseAll();

private:
    struct Held
    {
        int fd = -1;
        bool removeOnClose = false;
    };
    static void Release(const std::string& folder, const Held& held);

    mutable std::mutex m_lock;
    std::map<std::string, Held> m_held;
};
