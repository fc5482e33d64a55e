// The addresses a share link is passed on with: the three share pages with and without an extraction
// code, a name and a link carrying URL characters, the mail address for an ordinary mail program and for
// the one that wants it encoded once more, and the settings that name the pages and the keys.
#include "support/TempDir.h"

#include "app/ShareLinkBuilders.h"
#include "app/Tansy.h"
#include "Public/inc/Untils/StringConvert.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>
#include <vector>

namespace {

// Compares built share page and mail addresses with expected strings, then passes one mail address
// through CTansyApp to see what reaches its web opener. Hosts() fills in only the hosts and the
// home page, so the app keys in the expected addresses come from the defaults of tagShareSettings.
// Expected titles and mail texts go through UrlEncode, while the encoded link is written out by
// hand and so pins the encoding itself. The opener is shared static state, which the last test
// replaces and must reset.
tagShareSettings Hosts()
{
    tagShareSettings settings;
    settings.operatorHost = "op.example";
    settings.sinaHost = "sina.example";
    settings.tencentHost = "qq.example";
    settings.homePage = "http://home.example/";
    return settings;
}

const std::string kLink = "http://s.example/l?id=7&k=a b";
// Written as a literal, not computed, so a change in UrlEncode shows here: the dot becomes %2E and
// the space %20, not a plus sign. Left raw, the link's own "&k=" would read as a further parameter
// of the share page.
const std::string kEncodedLink = "http%3A%2F%2Fs%2Eexample%2Fl%3Fid%3D7%26k%3Da%20b";

std::string Title(const std::string& name)
{
    return UrlEncode("我通过@BrindleNimbra 分享了“" + name + "”，赶快来下载吧 !");
}

TEST(ShareLinkBuilders, ThePagesCarryTheTextTheCodeAndTheLinkAsQueryValues)
{
    const tagShareSettings settings = Hosts();
    // The code follows the title with no separator and inside the same query value, so an empty
    // code must leave out the label as well.
    const std::string code = UrlEncode("提取码：x7Yk");
    struct
    {
        const char* name;
        std::string built;
        std::string expected;
    } const cases[] = {
        {"operator, no code", ShareLink::OperatorMicroblog(settings, "", "a.txt", kLink),
         "http://op.example/apps/share/share.php?app_key=9ead2233350496cc3390a8c3dee67c0a&app_text=" + Title("a.txt") +
             "&app_link=" + kEncodedLink + "&src=3498982718341"},
        {"operator, a code behind the title", ShareLink::OperatorMicroblog(settings, "x7Yk", "a.txt", kLink),
         "http://op.example/apps/share/share.php?app_key=9ead2233350496cc3390a8c3dee67c0a&app_text=" + Title("a.txt") +
             code + "&app_link=" + kEncodedLink + "&src=3498982718341"},
        {"sina", ShareLink::SinaMicroblog(settings, "x7Yk", "a.txt", kLink),
         "http://sina.example/share/share.php?title=" + Title("a.txt") + code + "&url=" + kEncodedLink +
             "&appkey=4638052973"},
        {"tencent, no code", ShareLink::TencentMicroblog(settings, "", "a.txt", kLink),
         "http://qq.example/index.php?c=share&a=index&title=" + Title("a.txt") + "&url=" + kEncodedLink +
             "&appkey=375904286"},
        {"no host, no address", ShareLink::SinaMicroblog(tagShareSettings(), "", "a.txt", kLink), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;

    // The panel shows "&" as "%26": encoded once more it reaches the page as "%2526".
    const std::string withAmpersand = ShareLink::TencentMicroblog(settings, "", "R%26D.doc", kLink);
    // The percent sign is itself encoded as %25, so "%26" turns into "%2526" and ".doc" into
    // "%2Edoc".
    EXPECT_NE(withAmpersand.find("R%2526D%2Edoc"), std::string::npos) << withAmpersand;
}

TEST(ShareLinkBuilders, TheMailAddressIsEncodedAndTheNetEaseClientGetsItEncodedOnceMore)
{
    const tagShareSettings settings = Hosts();
    // The link goes in unencoded because the whole body is encoded once afterwards; the CRLF line
    // ends are encoded with it.
    const std::string body = "我通过Brindle给你分享了【a&b.txt】，赶快来看看啊!\r\n下载地址为：" + kLink +
                             "\r\nBrindle是Quorlane为客户打造的跨平台、跨终端的一站式的云端数字生活中心，快来体验吧！"
                             "【QuorlaneBrindle】http://home.example/";
    const std::string plain = "mailto:?subject=" + UrlEncode("Brindle文件分享") + "&body=" + UrlEncode(body);
    for (const char* handler : {"", "thunderbird %u", "evolution %U"})
        EXPECT_EQ(ShareLink::Mailto(settings, "a&b.txt", kLink, handler), plain) << handler;
    // The handler differs from the ones above by the client's name in its path. The second pass
    // covers the complete address, scheme included, so "mailto:?" becomes "mailto%3A%3F".
    const std::string netEase = ShareLink::Mailto(settings, "a&b.txt", kLink, "/opt/网易闪电邮/mail %u");
    EXPECT_EQ(netEase, UrlEncode(plain));
    EXPECT_EQ(netEase.rfind("mailto%3A%3Fsubject%3D", 0), 0u) << netEase;
    // One "&" between subject and body: the name's own is encoded.
    EXPECT_EQ(plain.find('&'), plain.rfind('&'));
}

TEST(ShareLinkBuilders, ConfigIniNamesThePagesAndTheKeysAndMissingKeysKeepTheirValues)
{
    testsupport::TempDir dir;
    const std::string ini = dir.File("Config.ini");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Read opens it.
    std::ofstream(ini) << "[Tansy]\nSinaMicroblogHost=weibo.example\nSinaMicroblogAppKey=111\nServiceHomePage=http://h/\n";
    const tagShareSettings read = tagShareSettings::Read(ini);
    EXPECT_EQ(read.sinaHost, "weibo.example");
    EXPECT_EQ(read.sinaAppKey, "111");
    EXPECT_EQ(read.homePage, "http://h/");
    EXPECT_EQ(read.operatorAppKey, "9ead2233350496cc3390a8c3dee67c0a");
    EXPECT_EQ(read.operatorSrc, "3498982718341");
    EXPECT_EQ(read.tencentAppKey, "375904286");
    // Hosts have no built-in value, unlike the keys, so a host missing from the file stays empty.
    EXPECT_TRUE(read.operatorHost.empty());
    const tagShareSettings missing = tagShareSettings::Read(dir.File("none.ini"));
    EXPECT_EQ(missing.sinaAppKey, "4638052973");
}

} // namespace

TEST(ShareLinkBuilders, OnlyAMailtoAddressReachesTheMailProgram)
{
    std::vector<std::string> opened;
    // The opener holds a reference to the local vector, so it must not stay installed after this
    // test ends.
    CTansyApp::SetWebOpener([&](const QUrl& url) {
        opened.push_back(url.toString(QUrl::FullyEncoded).toStdString());
        return true;
    });
    const std::string mail = ShareLink::Mailto(Hosts(), "a&b.doc", kLink, "thunderbird %u");
    EXPECT_TRUE(CTansyApp::OpenMailto(mail));
    EXPECT_FALSE(CTansyApp::OpenMailto("http://op.example/apps/share/share.php"));
    EXPECT_FALSE(CTansyApp::OpenMailto("file:///etc/passwd"));
    EXPECT_FALSE(CTansyApp::OpenMailto(""));
    // Reset before the ASSERT below, which leaves the test at once when it fails and would skip a
    // later reset.
    CTansyApp::SetWebOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("mailto:?subject=", 0), 0u) << opened[0];
}
