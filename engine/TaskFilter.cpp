// The task-type filter (TaskFilter.h).
#include "engine/TaskFilter.h"

#include "engine/Task/Task.h"
#include "engine/TrackFilter.h"

#include <algorithm>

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
    for (const std::string* relPath : {&row.REL_DIR, &row.NEW_DIR}) {
        const std::string path = relPath->empty() ? std::string() : CTask::GetSyncDir(*relPath);
        if (!path.empty())
            change(path);
    }
}

void CTaskFilter::AddFilter(const tagTaskTableRow& row)
{
    ForEachPath(row, &TrackFilter::AddFileFilterPath);
}

void CTaskFilter::RemoveFilter(const tagTaskTableRow& row)
{
    ForEachPath(row, &TrackFilter::RemoveFileFilterPath);
}
