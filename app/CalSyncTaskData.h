// CCalSyncTaskData: one row of the settings window's calendar sync history (a record of T_CAL_SYNREC:
// the run's local start time, its number of tasks, "成功N个，失败M个" and the sync token it ended with),
// and through its base the window's list of such rows.
#pragma once

#include "app/DataBase.h"
#include "Public/inc/Database/CalSynRecRow.h"

#include <string>

class CCalSyncTaskData : public CDataBase<CCalSyncTaskData>
{
public:
    CCalSyncTaskData() = default;

    // The four values of the record.
    void SetData(tagCalSynRecRow record);
    // The other row's four values; its rows are not copied.
    void CopyFrom(CCalSyncTaskData other);

    const std::string& GetSyncTime() const { return m_strSyncTime; }
    int GetSyncCount() const { return m_nCount; }
    const std::string& GetResult() const { return m_strResult; }
    const std::string& GetToken() const { return m_strToken; }

private:
    std::string m_strSyncTime;
    int m_nCount = 0;
    std::string m_strResult;
    std::string m_strToken;
};
