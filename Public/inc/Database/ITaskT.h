// ITaskT: the operations of the task table T_TASK, in their fixed order (the GUI's task lists reach
// them through the UI database object).
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include <string>
#include <vector>

// Offers the task rows as lists picked by a condition, as single rows looked up through a mutable
// record, and as bulk changes that take no row at all. Results come back through the reference
// parameters and a bool reports the outcome; the exception is the count, which is itself the
// return value.
class ITaskT
{
public:
    virtual bool CreateTable() = 0;
    // The row is mutable here, unlike in UpdateTaskTable, so an implementation can write values
    // back into it.
    virtual bool InsertTaskTable(tagTaskTableRow& row) = 0;
    virtual bool SelectTaskByRelDir(tagTaskTableRow& row) = 0;
    virtual bool SelectAllTaskTable(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool UpdateTaskTable(const tagTaskTableRow& row) = 0;
    virtual bool SelectUnfinishedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool SelectFinishedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool SelectTasksByState(std::vector<tagTaskTableRow>& rows, tagTaskTableRow& templ) = 0;
    virtual bool SelectTaskByTaskId(tagTaskTableRow& row) = 0;
    virtual bool SelectUnfinishedTasksWithLocal(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool SelectRecentTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool FinishTasksByRelDir(const tagTaskTableRow& row) = 0;
    virtual bool StopWaitingTasks() = 0;
    virtual bool ClearTaskTable() = 0;
    // No bool accompanies the number, so a failure can be told only through the int itself.
    virtual int CountUnfinishedTasks(const std::string& root) = 0;
    virtual bool SelectMaxTaskId(tagTaskTableRow& row) = 0;
    virtual ~ITaskT() = default;
    virtual bool SelectFailedTasks(std::vector<tagTaskTableRow>& rows) = 0;
    virtual bool SelectLastEndTime(tagTaskTableRow& row) = 0;
    virtual bool SelectLiveTaskByRelDir(tagTaskTableRow& row) = 0;
    virtual bool DeleteFinishedTasks() = 0;
    virtual bool DeleteFailedTasks() = 0;
    virtual bool DeleteTaskById(const tagTaskTableRow& row) = 0;
    virtual bool SelectTaskByNewDir(tagTaskTableRow& row) = 0;
    virtual bool WaitStoppedTasks() = 0;
};
