// The task-type filter (TaskFilter.h).
#include "engine/TaskFilter.h"

#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"

#include <algorithm>
#include <sys/stat.h>

CTaskFilter* CTaskFilter::GetInstance()
{
    static CTaskFilter* const filter = new CTaskFilter();
    return filter;
}

CTaskFilter::CTaskFilter()
    : m_types{DOWNLOAD,  DCREATE, DRENAMED, FRENAMED, INCDOWNLOAD, CLASH,
              INCUPLOAD, DMOVED,  FMOVED,   FDEL,     DDEL}
{
    // The local deletions are listed too: their echo, late behind a busy folder, would otherwise come
    // back as the user's deletion and take from the cloud an item of that name made since.
}

void CTaskFilter::ForEachPath(const tagTaskTableRow& row, void (*change)(const std::string& path)) const
{
    if (std::find(m_types.begin(), m_types.end(), row.TYPE) == m_types.end())
        return;
    // A local deletion writes only where the item is: its NEW_DIR names where the cloud had it last.
    const bool deletion = row.TYPE == FDEL || row.TYPE == DDEL;
    for (const std::string* relPath : {&row.REL_DIR, deletion ? nullptr : &row.NEW_DIR}) {
        if (!relPath)
            continue;
        const std::string path = relPath->empty() ? std::string() : CTask::GetSyncDir(*relPath);
        if (!path.empty())
            change(path);
    }
}

void CTaskFilter::AddFilter(const tagTaskTableRow& row)
{
    const bool deletion = row.TYPE == FDEL || row.TYPE == DDEL;
    ForEachPath(row, deletion ? &TrackFilter::AddRemovalFilterPath : &TrackFilter::AddFileFilterPath);
}

void CTaskFilter::UndoFilter(const tagTaskTableRow& row)
{
    ForEachPath(row, &TrackFilter::UndoFileFilterPath);
}

void CTaskFilter::RemoveFilter(const tagTaskTableRow& row)
{
    if (row.TYPE == DOWNLOAD || row.TYPE == INCDOWNLOAD) {
        // A download that ended without putting its file in place or moving what stood there aside (a
        // failed try, a pause, one handed over to a full transfer, left for its folder's change or
        // brought where the cloud lists the file) wrote nothing there: a change of the place, made
        // before or after, is the user's, also a deletion told there through a folder renamed since.
        ForEachPath(row, [](const std::string& path) {
            if (TrackFilter::ItemWasPlaced(path))
                TrackFilter::RemoveFileFilterPath(path);
            else
                TrackFilter::UndoFileFilterPath(path);
        });
        return;
    }
    if (row.TYPE != FDEL && row.TYPE != DDEL) {
        ForEachPath(row, &TrackFilter::RemoveFileFilterPath);
        return;
    }
    // A deletion that kept the item (changed here since the sync) wrote nothing: a change of it, made
    // before or after, is the user's.
    ForEachPath(row, [](const std::string& path) {
        struct stat st = {};
        if (::lstat(path.c_str(), &st) == 0)
            TrackFilter::UndoFileFilterPath(path);
        else
            TrackFilter::RemoveFileFilterPath(path);
    });
}
