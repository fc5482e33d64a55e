// CAnalyzeTask: the three-table analysis. It compares T_SYNC_BASE (what both sides last agreed on) with
// T_SYNC_REMOTE (the cloud, as the remote listing left it) and T_SYNC_LOCAL (the disk, as the local scan
// left it), turns every difference into a task row for the runner, and adopts items that are equal on
// both sides without a task. A cloud folder renamed or moved onto a place where a local folder exists is
// merged item by item (DownloadDirAndMergeLocal).
//
// The tables are read once per analysis, all three in one transaction (a task's commit lands wholly
// before or after the reads), into indexed working copies (CAnalyzeList), kept in step with the
// analysis's own writes, so an analysis of N items costs O(N log N). The rows of a binding whose bound
// folder is missing or unreadable are left out: an unmounted or unreadable folder must never read as
// "everything deleted locally".
#pragma once

#include "Public/inc/Database/BaseRow.h"
#include "Public/inc/Database/LocalRow.h"
#include "Public/inc/Database/RemoteRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "engine/AnalyzeList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plat {
class TimerQueue;
}

class CAnalyzeTask
{
public:
    // Where queued rows go; by default the runner (CRunTask::AddRunTaskItem with insert).
    using TaskSink = std::function<bool(const tagTaskTableRow&)>;
    // Type of the remote-side row of a cloud folder renamed or moved onto an existing local folder; it
    // never becomes a task.
    static constexpr int kMergeDir = 21;

    static CAnalyzeTask* GetInstance();

    // Runs one analysis over every binding; true when the three tables were loaded.
    bool AnalyzeTask();
    // Replaces where queued rows go (nullptr: the runner again).
    void SetTaskSink(TaskSink sink);
    // Rows handed to the sink by the last analysis.
    int GetTaskCount() const { return m_nTaskCount; }

private:
    CAnalyzeTask();
    ~CAnalyzeTask();

    bool LoadAllData();
    void ClearData();
    void CompareTables();
    void CompareBaseAndRemote(tagTaskTableRow& remoteTask, const tagBaseRow& base);
    void CompareBaseAndLocal(tagTaskTableRow& localTask, const tagBaseRow& base);
    void CompareToAddTaskItem(tagTaskTableRow& localTask, tagTaskTableRow& remoteTask,
                              const tagBaseRow& base);
    void CompareRemoteAndLocal();
    // Adoption of an item equal on both sides: its local and base rows are written from the remote row.
    void SyncThreeTable(const tagRemoteRow& remote, const tagLocalRow& local);
    bool AddTaskItem(const tagTaskTableRow& row);
    void DownloadDirAndMergeLocal(const tagBaseRow& base, tagTaskTableRow& remoteTask, int type);

    // Folder merge steps (AnalyzeMerge.cpp).
    void MergeRemoteItem(const tagRemoteRow& item, const tagTaskTableRow& merge, bool& keepOldFolder);
    bool CarryOverLocalWork(const tagTaskTableRow& merge);
    // Brings a file the cloud holds in the merged folder over from the old one, with its rows.
    bool CarryOverCloudFile(const tagLocalRow& row, tagRemoteRow live, const std::string& folder);
    void RecycleOldFolder(const tagTaskTableRow& merge, const tagLocalRow& source);

    // One base item: its cloud side, its local side and their combination into task rows.
    void CompareBase(const tagBaseRow& base);
    // Whether the cloud renamed or moved the base folder onto a place where a local item of another id
    // stands, one the cloud itself renamed or moved elsewhere (two folder renames in a row on the cloud,
    // "work" -> "docs" and then "old" -> "work"). Such a folder is compared after the other items: the
    // rename that clears its place is queued first, and the place is not taken for a folder to merge with.
    bool WaitsForItsPlace(const tagBaseRow& base) const;
    bool UnderMergedFolder(const tagBaseRow& base) const;
    // The local row of a base item: by its id, else by its folder path and name; npos when none.
    size_t LocalOfBase(const tagBaseRow& base) const;
    // Whether a live cloud item of another id, not yet settled, now lies at the base item's place.
    bool ReplacedOnCloud(const tagBaseRow& base) const;
    // Keeps the working copy of T_SYNC_LOCAL in step with a row the analysis wrote or deleted.
    void StoredLocal(const tagLocalRow& row);
    void DeleteLocalRow(const tagLocalRow& row);
    // Leaves out the rows of bindings whose bound folder cannot be read.
    void SkipUnreadableBindings(std::vector<tagBaseRow>& base, std::vector<tagRemoteRow>& remote,
                                std::vector<tagLocalRow>& local);

    std::mutex m_lock; // one analysis at a time
    int m_nTaskCount = 0;
    TaskSink m_sink;
    std::vector<tagBaseRow> m_base;
    CAnalyzeList<tagRemoteRow> m_remote;
    CAnalyzeList<tagLocalRow> m_local;
    bool m_bMerged = false;
    std::string m_strMergedDirId;
    // Old places of the folders merged by this analysis: the merge settled everything below them.
    std::vector<std::string> m_mergedFolders;
    // Places the local renames and moves queued by this analysis take an item away from.
    std::set<std::string> m_vacated;
    std::unique_ptr<plat::TimerQueue> m_pRetries; // retries of old folders that could not be trashed
};
