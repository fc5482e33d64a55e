// The cloud disk's use as the tray and the settings show it: the used share in whole per cent and the
// sizes in the tray's format; sizes that would divide by zero or make no sense give "unknown". And the
// request source of the command line, as the account server is told it.
#include "app/Tansy.h"

#include <gtest/gtest.h>

#include <vector>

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

// The request source of the command line goes to the account server as one header line: whatever
// control characters the command line carries, no second header line can come of it.
TEST(SourceHeader, OneLineWhateverTheCommandLineCarries)
{
    const struct
    {
        const wchar_t* source;
        const char* line;
    } cases[] = {
        {L"tray", "x-Source: tray\r\n"},
        {L"tray\r\nx-Evil: 1", "x-Source: trayx-Evil: 1\r\n"},
        {L"tray\nx-Evil: 1", "x-Source: trayx-Evil: 1\r\n"},
        {L"tray\rx-Evil: 1", "x-Source: trayx-Evil: 1\r\n"},
        {L"a\tb\x7F" L"c\x85" L"d\x2028" L"e", "x-Source: abcde\r\n"},
        {L"消息", "x-Source: \xE6\xB6\x88\xE6\x81\xAF\r\n"},
        {L"", ""},
        {L"\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTansyApp::SourceHeader(c.source), c.line);
        const std::string line = CTansyApp::SourceHeader(c.source);
        if (!line.empty())
            EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << "one line only";
    }
}

TEST(SourceHeader, TheValueIsTheFromParameterOfTheCommandLine)
{
    const struct
    {
        std::vector<const char*> args;
        const wchar_t* source;
    } cases[] = {
        {{"Nimbra", "&c=cred&p=pw&from=tray"}, L"tray"},
        {{"Nimbra", "&from=menu&c=cred&p=pw"}, L"menu"},
        {{"Nimbra", "&from=a\r\nx-Evil: 1&c=x"}, L"a\r\nx-Evil: 1"},
        {{"Nimbra", "&from="}, L""},
        {{"Nimbra", "/AUTORUN"}, L""},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        theApp.SetCommandLine(CCommandLine(static_cast<int>(argv.size()), argv.data()));
        EXPECT_EQ(theApp.GetSourceFrom(), c.source) << c.args.back();
    }
    theApp.SetCommandLine(CCommandLine());
}
