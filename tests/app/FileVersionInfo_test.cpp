// The file-version row and its list: rows are copies, found by index within bounds, and copying a list
// copies its rows.
#include "app/FileVersionInfo.h"

#include <gtest/gtest.h>

// One class is both the row and the list: the seven-string constructor fills a row's own fields,
// while Add, GetCount, GetAt and Clear work on the rows an object holds.
TEST(CFileVersionInfo, RowsAndTheirList)
{
    CFileVersionInfo list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetAt(0), nullptr);
    CFileVersionInfo current(L"c1", L"a.txt", L"13800000000", L"20261214120000", L"3", L"当前版本", L"1024");
    list.Add(current);
    list.Add(
        CFileVersionInfo(L"c1", L"a.txt", L"13800000000", L"20261213080000", L"2", L"Version 2", L"900"));
    ASSERT_EQ(list.GetCount(), 2);
    // Two rows make 0 and 1 the valid indexes, so -1 and 2 are the nearest misses at each end.
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(2), nullptr);
    const CFileVersionInfo* older = list.GetAt(1);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->GetVersionLabel(), L"Version 2");
    EXPECT_EQ(older->GetFileSize(), L"900");
    EXPECT_EQ(older->GetUpdateTime(), L"20261213080000");
    EXPECT_EQ(older->GetFileVersion(), L"2");
    EXPECT_EQ(older->GetFileName(), L"a.txt");
    EXPECT_EQ(older->GetOwner(), L"13800000000");
    EXPECT_EQ(older->GetContentId(), L"c1");

    CFileVersionInfo copy = list;
    // Emptying the source first makes the next checks depend on the copy's own rows.
    list.Clear();
    EXPECT_EQ(copy.GetCount(), 2) << "a copied list keeps its own rows";
    EXPECT_EQ(copy.GetAt(0)->GetVersionLabel(), L"当前版本");
}
