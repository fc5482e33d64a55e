// Saving the MMS parts of a fetched message (CIMsg::BeginParseAttachment and its helpers) with canned
// replies and a capture server for the parts fetched by address: blocks taken in order whatever lines
// precede them (MIME part headers with "<" included) and only from behind the message's XML, exact byte
// counts, whole-or-nothing files, the first failure ending the saving, and
// hostile names and ids that must not leave the account's MMS folder (also through a linked folder).
#include "CaptureServer.h"
#include "WireSuite.h"
#include "support/ServerTestEnv.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IMsg.h"
#include "inc/server/src/MmsFolder.h"
#include "inc/server/src/MmsReply.h"
#include "platform/core/Folders.h"
#include "support/Http.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

const char* const kToken = "0B8E6A4C2D1F3E5A7C9B8D6F4E2A1C3B";

using testsupport::Base64;

// Bytes of every value, so a text conversion anywhere would show.
std::string Binary(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

tagMsgCtn Part(const std::string& sn, const std::string& name, const std::string& url = {})
{
    tagMsgCtn part;
    part.sn = sn;
    part.name = name;
    part.url = url;
    return part;
}

const std::string kHead = "<?xml version=\"1.0\"?><result resultCode=\"0\"><uniMsgDtlWithAtt/></result>";

using testsupport::Tree;

class MmsSave : public servertest::WireSuite
{
protected:
    static void SetUpTestSuite() { StartClient({kToken}); }

    // Signs in as account (each test its own, so their folders never meet).
    void SignIn(const std::string& account)
    {
        m_account = account;
        CAas::SetTokenInfo(account, kToken, "PC-1");
        CIMsg::InitIMsg(account, m_server.Url(), kToken, "PC-1");
    }
    std::string Documents() const { return plat::Folders::DocumentsDir(); }
    std::string MmsRoot() const { return Documents() + "/Nimbra/" + m_account + "/MMS"; }

    servertest::CaptureServer m_server;
    std::string m_account;
};

TEST_F(MmsSave, MessageWithoutPartsMakesNoFolder)
{
    SignIn("13900000001");
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "M0";
    EXPECT_EQ(CIMsg::BeginParseAttachment(kHead + "\r\nx\r\n\r\nQUJD\r\n", ret), 0);
    EXPECT_FALSE(fs::exists(Documents() + "/Nimbra/13900000001"));
}

TEST_F(MmsSave, EmbeddedBlocksInOrderAndOnePartByAddress)
{
    SignIn("13900000002");
    const std::string first = Binary(1000, 1);
    const std::string fetched = Binary(70000, 2);
    const std::string second = Binary(4, 3);
    m_server.SetReply(Base64(fetched));
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "M1";
    ret.uniMsg.ctnLst = {Part("1", "first.bin"), Part("2", "fetched.jpg", m_server.Url() + "/mms/part/P2"),
                         Part("3", "second.txt")};
    // The first block right behind a header line, the second behind two lines of its own.
    const std::string reply = kHead + "\r\nContent-Type: a\r\n\r\n" + Base64(first) + "\r\n" +
                              "Content-Type: b\r\nX-Other: c\r\n\r\n" + Base64(second) + "\r\n";
    ASSERT_EQ(CIMsg::BeginParseAttachment(reply, ret), 0);
    const std::string folder = MmsRoot() + "/M1";
    EXPECT_EQ(testsupport::ReadFile(folder + "/first.bin"), first);
    EXPECT_EQ(testsupport::ReadFile(folder + "/fetched.jpg"), fetched);
    EXPECT_EQ(testsupport::ReadFile(folder + "/second.txt"), second);
    EXPECT_EQ(ret.uniMsg.ctnLst[0].localPath, folder + "/first.bin");
    EXPECT_EQ(ret.uniMsg.ctnLst[1].localPath, folder + "/fetched.jpg");
    EXPECT_EQ(ret.uniMsg.ctnLst[2].localPath, folder + "/second.txt");
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"first.bin", "fetched.jpg", "second.txt"}));

    // The saver logs sizes, never contents (the transport's own reply log aside).
    const std::string log = testsupport::ReadFile(servertest::Root() + "/SDK.log");
    const std::string unscrambled = servertest::Unscramble(log); // the log may be written scrambled
    int lines = 0;
    for (const std::string& text : {log, unscrambled}) {
        for (const char* mark : {"size = ", "DownloadToString strRet = "}) {
            for (size_t at = text.find(mark); at != std::string::npos;
                 at = text.find(mark, at + 1), ++lines) {
                const std::string rest = text.substr(at, text.find('\n', at) - at);
                EXPECT_EQ(rest.find(Base64(first).substr(0, 16)), std::string::npos) << rest.substr(0, 80);
                EXPECT_EQ(rest.find(Base64(fetched).substr(0, 16)), std::string::npos) << rest.substr(0, 80);
                EXPECT_LT(rest.size(), 80u) << rest.substr(0, 80);
            }
        }
    }
    EXPECT_GE(lines, 3); // two blocks and one fetch

    // The fetch is a GET with the session's header block.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "GET /mms/part/P2 HTTP/1.1");
    EXPECT_NE(requests[0].head.find("Authorization:Basic "), std::string::npos);
    EXPECT_NE(requests[0].head.find("x-deviceID: PC-1\r\n"), std::string::npos);
}

TEST_F(MmsSave, BlocksDecodeToExactByteCounts)
{
    testsupport::TempDir dir;
    struct tagCase
    {
        const char* block;
        int result;
        const char* bytes; // nullptr: no file
    } cases[] = {
        {"QUJD", 0, "ABC"},   {"QUI=", 0, "AB"},     {"QQ==", 0, "A"},          {"", 0, ""},
        {"QUJ", -1, nullptr}, {"QU*D", -1, nullptr}, {"QQ==QUJD", -1, nullptr},
    };
    int n = 0;
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.block);
        const std::string path = dir.File("part" + std::to_string(n++));
        int position = 0;
        EXPECT_EQ(CIMsg::parseMsgAttachMent(kHead + "\r\nh\r\n\r\n" + c.block + "\r\n", path, position),
                  c.result);
        EXPECT_EQ(fs::exists(path), c.bytes != nullptr);
        if (c.bytes) {
            EXPECT_EQ(testsupport::ReadFile(path), c.bytes);
        }
        EXPECT_EQ(position == 0, c.result != 0);
    }
    // Only what the saver wrote is there: no temporary files are left behind.
    for (const std::string& entry : Tree(dir.Path()))
        EXPECT_EQ(entry.rfind("part", 0), 0u) << entry;

    // The position moves behind each block; without a further block, or without the XML's end, -1.
    int position = 0;
    const std::string two = kHead + "\r\nh\r\n\r\nQUJD\r\nh\r\n\r\nREVG\r\n";
    EXPECT_EQ(CIMsg::parseMsgAttachMent(two, dir.File("a"), position), 0);
    EXPECT_EQ(CIMsg::parseMsgAttachMent(two, dir.File("b"), position), 0);
    EXPECT_EQ(testsupport::ReadFile(dir.File("b")), "DEF");
    const int end = position;
    EXPECT_EQ(CIMsg::parseMsgAttachMent(two, dir.File("c"), position), -1);
    EXPECT_EQ(position, end);
    position = 0;
    EXPECT_EQ(
        CIMsg::parseMsgAttachMent("<result resultCode=\"0\">\r\nh\r\n\r\nQUJD\r\n", dir.File("d"), position),
        -1);
    EXPECT_EQ(CIMsg::parseMsgAttachMent(kHead + "\r\nh\r\n\r\nQUJD", dir.File("e"), position), -1);
    EXPECT_FALSE(fs::exists(dir.File("c")));
    EXPECT_FALSE(fs::exists(dir.File("d")));
    EXPECT_FALSE(fs::exists(dir.File("e")));
}

TEST_F(MmsSave, FirstFailureEndsTheSavingWithoutPartialFiles)
{
    SignIn("13900000003");
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "M3";
    ret.uniMsg.ctnLst = {Part("1", "good.bin"), Part("2", "bad.bin"), Part("3", "later.bin")};
    const std::string reply = kHead + "\r\nh\r\n\r\nQUJD\r\nh\r\n\r\nnot base64!\r\nh\r\n\r\nQUJD\r\n";
    EXPECT_EQ(CIMsg::BeginParseAttachment(reply, ret), -1);
    EXPECT_EQ(ret.uniMsg.ctnLst[0].localPath, MmsRoot() + "/M3/good.bin");
    EXPECT_TRUE(ret.uniMsg.ctnLst[1].localPath.empty());
    EXPECT_TRUE(ret.uniMsg.ctnLst[2].localPath.empty());
    EXPECT_EQ(Tree(MmsRoot() + "/M3"), (std::set<std::string>{"good.bin"}));

    // A part by address whose body is empty, or no Base64 (an error page), ends it with -50.
    for (const std::string& body : {std::string(), std::string("<result resultCode=\"200000401\"/>")}) {
        m_server.SetReply(body);
        tagGetUniMsgByIDRet fetched;
        fetched.uniMsg.msgID = "M4";
        fetched.uniMsg.ctnLst = {Part("1", "remote.bin", m_server.Url() + "/mms/part/P")};
        EXPECT_EQ(CIMsg::BeginParseAttachment(kHead, fetched), -50);
        EXPECT_TRUE(fetched.uniMsg.ctnLst[0].localPath.empty());
        EXPECT_TRUE(Tree(MmsRoot() + "/M4").empty());
    }
}

TEST_F(MmsSave, ExistingFilesAreReplacedAndLevelsReused)
{
    SignIn("13900000004");
    const std::string folder = MmsRoot() + "/M5";
    fs::create_directories(folder);
    testsupport::WriteFile(folder + "/keep.txt", "mine");
    testsupport::WriteFile(folder + "/same.bin", "an older, longer content");
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "M5";
    ret.uniMsg.ctnLst = {Part("1", "same.bin")};
    ASSERT_EQ(CIMsg::BeginParseAttachment(kHead + "\r\nh\r\n\r\nQUJD\r\n", ret), 0);
    EXPECT_EQ(testsupport::ReadFile(folder + "/same.bin"), "ABC");
    EXPECT_EQ(testsupport::ReadFile(folder + "/keep.txt"), "mine");

    // A level that cannot be made a folder ends the saving before anything is written.
    SignIn("13900000005");
    fs::create_directories(Documents() + "/Nimbra");
    testsupport::WriteFile(Documents() + "/Nimbra/13900000005", "a file, not a folder");
    tagGetUniMsgByIDRet blocked;
    blocked.uniMsg.msgID = "M6";
    blocked.uniMsg.ctnLst = {Part("1", "x.bin")};
    EXPECT_EQ(CIMsg::BeginParseAttachment(kHead + "\r\nh\r\n\r\nQUJD\r\n", blocked), -50);
    EXPECT_TRUE(blocked.uniMsg.ctnLst[0].localPath.empty());
}

TEST_F(MmsSave, HostileNamesStayInsideTheMmsFolder)
{
    SignIn("13900000006");
    fs::create_directories(Documents());
    const std::set<std::string> before = Tree(Documents());
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "../y";
    ret.uniMsg.ctnLst = {Part("1", "../../x"),     Part("2", ".."),       Part("3", ""),
                         Part("4", "/etc/passwd"), Part("5", ".profile"), Part("../6", ".")};
    std::string reply = kHead;
    for (size_t i = 0; i < ret.uniMsg.ctnLst.size(); ++i)
        reply += "\r\nh\r\n\r\n" + Base64("part " + std::to_string(i)) + "\r\n";
    ASSERT_EQ(CIMsg::BeginParseAttachment(reply, ret), 0);

    const std::string folder = MmsRoot() + "/___y";
    EXPECT_EQ(Tree(folder), (std::set<std::string>{"___.._x", "attachment-2", "attachment-3", "_etc_passwd",
                                                   "_profile", "attachment-.._6"}));
    for (const tagMsgCtn& part : ret.uniMsg.ctnLst)
        EXPECT_EQ(part.localPath.rfind(folder + "/", 0), 0u) << part.localPath;
    // Nothing new outside the MMS folder (the trace's own folder aside).
    const std::string mms = fs::relative(MmsRoot(), Documents()).string();
    for (const std::string& entry : Tree(Documents())) {
        if (before.count(entry) || entry.rfind("Tansy", 0) == 0)
            continue;
        const bool level = mms.rfind(entry, 0) == 0; // Nimbra, Nimbra/<account>, Nimbra/<account>/MMS
        EXPECT_TRUE(level || entry.rfind(mms + "/", 0) == 0) << entry;
    }
    EXPECT_FALSE(fs::exists(Documents() + "/Nimbra/13900000006/x"));
    EXPECT_FALSE(fs::exists(Documents() + "/Nimbra/13900000006/y"));
}

// MIME part headers hold "<" ("Content-ID: <part1@x>"), and the XML itself may hold "</result>" (or
// what looks like a block) in a comment or a CDATA section: the message is read from its XML alone and
// the blocks are taken from behind it.
TEST_F(MmsSave, PartHeadersWithAngleBracketsLeaveTheMessageReadable)
{
    SignIn("13900000009");
    const std::string first = Binary(500, 4);
    const std::string second = Binary(7, 5);
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- </result> --><result resultCode=\"0\" "
        "desc=\"a /> b\"><uniMsgDtlWithAtt><uniMsgDtl><uniMsg><msgID>M10</msgID>"
        "<ttl><![CDATA[x</result>\r\n\r\nQUJD\r\n]]></ttl><ctnLst><msgCtn><sn>1</sn><name>one.bin</name>"
        "</msgCtn><msgCtn><sn>2</sn><name>two.bin</name></msgCtn></ctnLst></uniMsg><rcvRpt><msgRcvRpt>"
        "<rcv>r1</rcv></msgRcvRpt></rcvRpt></uniMsgDtl></uniMsgDtlWithAtt></result>\r\n"
        "Content-ID: <part1@x>\r\nContent-Type: image/jpeg; name=\"<one>\"\r\n\r\n" +
        Base64(first) + "\r\nContent-ID: <part2@x>\r\n\r\n" + Base64(second) + "\r\n";
    tagGetUniMsgByIDRet ret;
    ASSERT_EQ(CIMsg::ParseGetUniMsgByIDRet(reply, ret), 0);
    EXPECT_EQ(ret.uniMsg.msgID, "M10");
    EXPECT_EQ(ret.uniMsg.ttl, "x</result>\r\n\r\nQUJD\r\n");
    ASSERT_EQ(ret.rcvRpt.size(), 1u);
    EXPECT_EQ(ret.rcvRpt[0].rcv, "r1");
    ASSERT_EQ(ret.uniMsg.ctnLst.size(), 2u);
    EXPECT_EQ(testsupport::ReadFile(MmsRoot() + "/M10/one.bin"), first);
    EXPECT_EQ(testsupport::ReadFile(MmsRoot() + "/M10/two.bin"), second);
    EXPECT_EQ(ret.uniMsg.ctnLst[1].localPath, MmsRoot() + "/M10/two.bin");
}

TEST(MmsReply, XmlPartEndsWhereItsRootCloses)
{
    const struct
    {
        std::string text;
        size_t length;
    } cases[] = {
        {"<result a=\"1\"><x/></result>\r\nContent-ID: <p@x>\r\n", 27},
        {"<?xml version=\"1.0\"?>\r\n<result/>\r\n<p@x>", 32},
        {"<result><result></result></result><p@x>", 34},   // an inner element of the root's name
        {"<result><!-- </result> --></result>x", 35},      // a comment
        {"<result><![CDATA[</result>]]></result>x", 38},   // a CDATA section
        {"<result a='</result>' b=\"/>\"></result>x", 38}, // quoted attribute values
        {"<!DOCTYPE result><result></result>x", 34},       // a document type
        {"<result>\r\nContent-ID: <p@x>\r\n", 29},         // the root never closes: all of it
        {"Content-ID: <p@x>", 17},                         // no root at all
        {"<result><x a=\"unclosed></result>", 32},         // a quote that never ends
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMmsReply::XmlLength(c.text), c.length) << c.text;
}

TEST_F(MmsSave, ConcurrentFetchesOfOneMessageEachLeaveWholeFiles)
{
    SignIn("13900000008");
    const std::string bytes = Binary(300000, 9);
    const std::string reply = kHead + "\r\nh\r\n\r\n" + Base64(bytes) + "\r\n";
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                tagGetUniMsgByIDRet ret;
                ret.uniMsg.msgID = "M9";
                ret.uniMsg.ctnLst = {Part("1", "big.bin")};
                if (CIMsg::BeginParseAttachment(reply, ret) != 0)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(testsupport::ReadFile(MmsRoot() + "/M9/big.bin"), bytes);
    EXPECT_EQ(Tree(MmsRoot() + "/M9"), (std::set<std::string>{"big.bin"}));
}

TEST_F(MmsSave, LinkedMessageFolderLeadingOutsideIsRefused)
{
    SignIn("13900000007");
    testsupport::TempDir outside;
    fs::create_directories(MmsRoot());
    fs::create_directory_symlink(outside.Path(), MmsRoot() + "/M8");
    tagGetUniMsgByIDRet ret;
    ret.uniMsg.msgID = "M8";
    ret.uniMsg.ctnLst = {Part("1", "a.bin"), Part("2", "b.bin", m_server.Url() + "/p")};
    EXPECT_EQ(CIMsg::BeginParseAttachment(kHead + "\r\nh\r\n\r\nQUJD\r\n", ret), -1);
    EXPECT_TRUE(Tree(outside.Path()).empty());
    EXPECT_TRUE(ret.uniMsg.ctnLst[0].localPath.empty());
}

TEST(MmsFolder, SafeNames)
{
    const std::string longName = std::string(300, 'a') + ".jpg";
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9";
    struct tagCase
    {
        std::string name;
        std::string safe;
    } cases[] = {
        {"photo.jpg", "photo.jpg"},
        {"\xE5\x9B\xBE.png", "\xE5\x9B\xBE.png"},
        {"../../x", "___.._x"},
        {"a/b\\c", "a_b_c"},
        {"..", "FALLBACK"},
        {".", "FALLBACK"},
        {"", "FALLBACK"},
        {"...", "___"},
        {".hidden", "_hidden"},
        {std::string("nul\0x", 5), "nul_x"},
        {"tab\tdel\x7f", "tab_del_"},
        {"a..b", "a..b"},
    };
    for (const tagCase& c : cases)
        EXPECT_EQ(CMmsFolder::SafeName(c.name, "FALLBACK"), c.safe) << c.name;
    const std::string cut = CMmsFolder::SafeName(longName, "F");
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 4), ".jpg");
    const std::string cutAccents = CMmsFolder::SafeName(accents, "F");
    EXPECT_LE(cutAccents.size(), 255u);
    EXPECT_EQ(cutAccents.size() % 2, 0u); // never inside a two-byte character
}

} // namespace
