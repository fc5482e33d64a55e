// The cloud disk's use as the tray and the settings show it: the used share in whole per cent and the
// sizes in the tray's format; sizes that would divide by zero or make no sense give "unknown".
#include "app/Tansy.h"

#include <gtest/gtest.h>

TEST(DiskUse, PercentAndTextFromTheServersSizes)
{
    const struct
    {
        const char* total;
        const char* free;
        int percent;
        const wchar_t* text;
    } cases[] = {
        {"10240", "2560", 75, L"已使用7.5G,共10G"},
        {"1000", "1000", 0, L"已使用0M,共1000M"},
        {"3145728", "1048576", 66, L"已使用2T,共3T"},
        // 64-bit sizes: a total beyond 4 GB of megabytes is neither cut nor overflowed.
        {"8589934592", "0", 100, L"已使用8192T,共8192T"},
        {"0", "0", 0, L"已使用未知"},
        {"100", "200", 0, L"已使用未知"},
        {"10240", "", 0, L"已使用未知"},
        {"1O24", "0", 0, L"已使用未知"},
    };
    for (const auto& c : cases) {
        g_nDiskUsePercent = -1;
        CTansyApp::SetDiskUse(c.total, c.free);
        EXPECT_EQ(g_nDiskUsePercent, c.percent) << c.total << "/" << c.free;
        EXPECT_EQ(g_strDiskUseInfo, c.text) << c.total << "/" << c.free;
    }
}
