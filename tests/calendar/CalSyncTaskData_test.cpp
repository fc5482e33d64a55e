// The calendar sync history's row: a record's four values in, a row's values copied without its rows,
// and the count of the rows a list holds.
#include "app/CalSyncTaskData.h"

#include <gtest/gtest.h>

namespace {

TEST(CalSyncTaskData, SetDataCopyFromAndGetCount)
{
    const tagCalSynRecRow records[] = {
        {7, "2024/01/05 09:00:00", 3, "成功2个，失败1个", "http://sync/7"},
        {0, "", 0, "成功0个，失败0个", ""},
    };
    CCalSyncTaskData list;
    EXPECT_EQ(list.GetCount(), 0);
    for (const tagCalSynRecRow& record : records) {
        CCalSyncTaskData row;
        row.SetData(record);
        EXPECT_EQ(row.GetSyncTime(), record.SYNTIME);
        EXPECT_EQ(row.GetSyncCount(), record.SYNCOUNT);
        EXPECT_EQ(row.GetResult(), record.SYNRESULT);
        EXPECT_EQ(row.GetToken(), record.SYNTOKEN);
        EXPECT_EQ(row.GetCount(), 0) << "a single row holds no rows";
        list.Add(row);
    }
    EXPECT_EQ(list.GetCount(), 2);

    CCalSyncTaskData copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.GetCount(), 0) << "the rows are not copied";
    copy.CopyFrom(*list.GetAt(0));
    EXPECT_EQ(copy.GetResult(), "成功2个，失败1个");
    EXPECT_EQ(copy.GetSyncCount(), 3);
    EXPECT_EQ(copy.GetToken(), "http://sync/7");
    EXPECT_EQ(list.GetAt(2), nullptr);
}

} // namespace
