// CTaskFilter: the task kinds that write into the sync folder themselves (downloads, local renames,
// moves and deletions, folder creations, conflicts). While such a task runs, its paths are on the file
// filter's write list, so that its own changes do not come back from the tracker as the user's. The runner
// adds them before the task and removes them after it; a pool job removes them after its task. A local
// deletion hides only the item's place, and of it only the removal (an item the user makes or edits there
// meanwhile is the user's), and not past its end when it kept the item (it wrote nothing). A task turned
// back by its check before it ran wrote nothing either: none of its paths is hidden past its end; nor
// is the place of a download that ended without putting its file there.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include <string>
#include <vector>

class CTaskFilter
{
public:
    static CTaskFilter* GetInstance();

    // Hides, respectively shows again, the local paths of REL_DIR and NEW_DIR when the row's kind is
    // one of the list.
    void AddFilter(const tagTaskTableRow& row);
    void RemoveFilter(const tagTaskTableRow& row);
    // Shows the paths again as if they had never been hidden: for a task its check turned back before
    // it wrote anything, so that what the user does there meanwhile is not taken for its echo.
    void UndoFilter(const tagTaskTableRow& row);

private:
    CTaskFilter();
    // Calls change with the local path of REL_DIR and of NEW_DIR (each when it has one) of a listed kind.
    void ForEachPath(const tagTaskTableRow& row, void (*change)(const std::string& path)) const;

    std::vector<int> m_types;
};
