// CCalSyncTaskData (see CalSyncTaskData.h).
#include "app/CalSyncTaskData.h"

#include <utility>

// Fills a history row from a database record or from another row; both arguments come by value, so
// moving their strings out leaves a copied source unchanged.
void CCalSyncTaskData::SetData(tagCalSynRecRow record)
{
    m_strSyncTime = std::move(record.SYNTIME);
    m_nCount = record.SYNCOUNT;
    m_strResult = std::move(record.SYNRESULT);
    m_strToken = std::move(record.SYNTOKEN);
}

void CCalSyncTaskData::CopyFrom(CCalSyncTaskData other)
{
    m_strSyncTime = std::move(other.m_strSyncTime);
    m_nCount = other.m_nCount;
    m_strResult = std::move(other.m_strResult);
    m_strToken = std::move(other.m_strToken);
}
