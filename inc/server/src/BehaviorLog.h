// CBehaviorLog: the behaviour log file "Behavior.log" of CILog, one record line per user action, each
// line ended by CR LF. Every process that loads the service library (the GUI and the virtual drive)
// appends to the same file, so every step runs under a process-wide mutex (created once, for the life
// of the process) and an flock on a lock file beside the log (".Behavior.log.lock").
//
// A flush does not delete the file before its records are safe:
//   Claim:  the log is moved aside to "Behavior.log.pending" (a leftover pending file of a flush whose
//           process died is taken over, the log's lines appended to it), and the flush holds an flock on
//           ".Behavior.log.flush" until it settles, so only one flush runs at a time, in any process
//   upload: the caller sends the lines (not under the lock: appends go on into a new Behavior.log)
//   Settle: the lines that did not reach the server go back into Behavior.log, in front of the lines
//           appended meanwhile, so the log keeps the order the records were made in (they go out with
//           the next flush); then the pending file is removed. When they cannot be written back the
//           pending file stays whole, to be sent again: a record may arrive twice, never not at all.
#pragma once

#include <string>
#include <vector>

// A claimed flush: the pending file and the flush lock held until Settle.
struct tagBehaviorPending
{
    std::string strPath;
    int hFlushLock = -1;
};

class CBehaviorLog
{
public:
    // folder holds Behavior.log; it is created when missing (a failure shows in the results).
    explicit CBehaviorLog(std::string folder);

    // Documents/Tansy, the folder of the user's behaviour log.
    static std::string DefaultFolder();
    const std::string& Path() const { return m_path; }

    // Appends line and CR LF: the file's size afterwards, or -1 when it cannot be written (a line
    // written in part is cut off again, so no line is ever torn).
    long long Append(const std::string& line);

    // Sets the log aside for a flush: true with the lines to send (possibly none: Settle anyway); false
    // when another flush runs or the log cannot be set aside (nothing changed then).
    bool Claim(tagBehaviorPending& pending, std::vector<std::string>& lines);
    // Ends a claimed flush: failed lines back into the log (in front), then the pending file removed
    // (kept whole when the lines cannot be written back); the flush lock is released either way.
    void Settle(tagBehaviorPending& pending, const std::vector<std::string>& failed);
    // Ends a claimed flush that sent nothing: the pending file stays, and the next flush takes it over.
    static void Release(tagBehaviorPending& pending);

    // The lines of a log text: split at each CR LF; text after the last CR LF (a line still being
    // written when the file was read) is not a line.
    static std::vector<std::string> SplitLines(const std::string& text);

private:
    bool PutBack(const std::string& lines);

    std::string m_folder;
    std::string m_path;
};
