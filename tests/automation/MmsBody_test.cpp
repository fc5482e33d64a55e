// The MMS body and its attachment files: messages built octet by octet into a folder of their own,
// parsed as the message service does, and the folder compared with what the parts must become.
// Hostile messages (lengths past the end, names that climb out of the folder or take the MMS file's
// name, unknown types) must leave the MMS file and everything outside the folder as they were.
#include "automation/mms/CMMSPduParser.h"

#include "tests/support/TempDir.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Octets = std::vector<uint8_t>;
using testsupport::ReadFile;
using testsupport::Tree;

Octets Text(const std::string& text)
{
    Octets out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

Octets Cat(std::initializer_list<Octets> parts)
{
    Octets out;
    for (const Octets& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Octets Uintvar(uint32_t value)
{
    Octets out{static_cast<uint8_t>(value & 0x7F)};
    while (value >>= 7)
        out.insert(out.begin(), static_cast<uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

Octets Bytes(const std::string& text) { return Octets(text.begin(), text.end()); }

// A part's Content-Type: media (a well-known octet or a text) with a name parameter when one is given.
Octets PartType(const Octets& media, const std::string& name)
{
    if (name.empty() && media.size() == 1)
        return media;
    const Octets value = Cat({media, name.empty() ? Octets{} : Cat({{0x97}, Text(name)})});
    const Octets length = value.size() <= 30 ? Octets{static_cast<uint8_t>(value.size())}
                                             : Cat({{0x1F}, Uintvar(static_cast<uint32_t>(value.size()))});
    return Cat({length, value});
}

// One entry: its header area (content type and fields) and its data, with both lengths in front.
Octets Entry(const Octets& headers, const std::string& data)
{
    return Cat({Uintvar(static_cast<uint32_t>(headers.size())), Uintvar(static_cast<uint32_t>(data.size())), headers, Bytes(data)});
}

// An m-retrieve-conf with a multipart/related body whose root is named by start and type.
Octets Message(const std::vector<Octets>& entries, const std::string& start = "<smil>", const std::string& type = "")
{
    Octets params{0xB3};
    if (!type.empty())
        params = Cat({params, {0x89}, Text(type)});
    if (!start.empty())
        params = Cat({params, {0x8A}, Text(start)});
    Octets out = Cat({{0x8C, 0x84, 0x8D, 0x92, 0x85, 0x01, 0x2A, 0x84, static_cast<uint8_t>(params.size())}, params,
                      Uintvar(static_cast<uint32_t>(entries.size()))});
    for (const Octets& entry : entries)
        out = Cat({out, entry});
    return out;
}

// The same message with count and body octets as they are given, for bodies that lie about themselves.
Octets Counted(const Octets& count, const Octets& body)
{
    Octets out = Message({});
    out.pop_back();
    return Cat({out, count, body});
}

const Octets kTextPlain{0x83};
const Octets kOctetStream = Text("application/octet-stream");

// A message file in inbox/ of a folder of its own, and the parser's answer for it.
struct Mailbox
{
    testsupport::TempDir base;
    std::string folder = base.File("inbox");
    std::string mms = folder + "/msg.mms";
    std::vector<std::string> list;

    Mailbox() { ::mkdir(folder.c_str(), 0700); }
    bool Parse(const Octets& bytes)
    {
        testsupport::WriteFile(mms, std::string(bytes.begin(), bytes.end()));
        CMMSPduParser parser;
        return parser.Parse(mms.c_str(), list);
    }
    // The folder's files besides the MMS file.
    std::set<std::string> Files() const
    {
        std::set<std::string> files = Tree(folder);
        files.erase("msg.mms");
        return files;
    }
    std::string In(const std::string& name) const { return folder + "/" + name; }
};

TEST(MmsBody, FileNamesByContentType)
{
    struct Case
    {
        Octets media;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {kTextPlain, "note.doc", "note.txt"},
        {kTextPlain, "note", "note.txt"},
        {kTextPlain, ".profile", ".profile.txt"},
        {Text("text/html"), "page", "page.html"},
        {Text("application/smil"), "pres.smil", "pres.xml"},
        {kOctetStream, "data.bin", "data.bin"},
        {{0x80}, "any.dat", "any.dat"},          // "*/**"
        {Text("text/plain"), "a\\b", "a\\b.txt"}, // a backslash is an ordinary byte of a name
    };
    for (const Case& c : cases) {
        Mailbox box;
        ASSERT_TRUE(box.Parse(Message({Entry(PartType(c.media, c.name), "content")}))) << c.name;
        EXPECT_EQ(box.Files(), std::set<std::string>{c.file}) << c.name;
        EXPECT_EQ(box.list, std::vector<std::string>{box.In(c.file)}) << c.name;
        EXPECT_EQ(ReadFile(box.In(c.file)), "content") << c.name;
    }
}

std::string JpegBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes.toStdString();
}

TEST(MmsBody, PicturesBecomePngAndDamagedOnesKeepTheirBytes)
{
    Mailbox box;
    const std::string jpeg = JpegBytes();
    ASSERT_TRUE(box.Parse(Message({Entry(PartType({0x9E}, "photo.jpg"), jpeg),
                                   Entry(PartType({0x9D}, "broken.gif"), "GIF89a, then nothing of a picture")})));
    EXPECT_EQ(box.Files(), (std::set<std::string>{"photo.jpg.png", "broken.gif"})) << "no temporary file stays";
    EXPECT_EQ(box.list, (std::vector<std::string>{box.In("photo.jpg.png"), box.In("broken.gif")}));
    const std::string png = ReadFile(box.In("photo.jpg.png"));
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    const QImage read = QImage::fromData(QByteArray::fromStdString(png), "PNG");
    EXPECT_EQ(read.size(), QSize(8, 6));
    EXPECT_EQ(ReadFile(box.In("broken.gif")), "GIF89a, then nothing of a picture");
}

TEST(MmsBody, RootPartComesFirst)
{
    struct Case
    {
        const char* what;
        std::string start;
        std::string type;
        Octets smilFields;
    };
    const Case cases[] = {
        {"by its Content-ID", "<smil>", "", {0xC0, 0x22, 's', 'm', 'i', 'l', 0}},
        {"by its type", "", "application/smil", {}},
    };
    for (const Case& c : cases) {
        Mailbox box;
        ASSERT_TRUE(box.Parse(Message({Entry(PartType(kTextPlain, "a"), "A"), Entry(PartType(kOctetStream, "b.bin"), "B"),
                                       Entry(Cat({PartType(Text("application/smil"), "pres.smil"), c.smilFields}), "<smil/>")},
                                      c.start, c.type)))
            << c.what;
        EXPECT_EQ(box.list, (std::vector<std::string>{box.In("pres.xml"), box.In("a.txt"), box.In("b.bin")})) << c.what;
    }
}

TEST(MmsBody, NamelessPartsAndParsingAgainKeepEveryFile)
{
    Mailbox box;
    const Octets message = Message({Entry(kTextPlain, "one"), Entry(kTextPlain, "two")});
    ASSERT_TRUE(box.Parse(message));
    EXPECT_EQ(box.list, (std::vector<std::string>{box.In(".txt"), box.In("-2.txt")}));
    EXPECT_EQ(ReadFile(box.In(".txt")), "one");
    EXPECT_EQ(ReadFile(box.In("-2.txt")), "two");

    box.list.clear();
    ASSERT_TRUE(box.Parse(message));
    EXPECT_EQ(box.list, (std::vector<std::string>{box.In("-3.txt"), box.In("-4.txt")})) << "the first run's files stay";
    EXPECT_EQ(ReadFile(box.In(".txt")), "one");
}

TEST(MmsBody, PartHeaderFields)
{
    const Octets disposition = Cat({{0x81, 0x98}, Text("f.txt"), {0x85}, Text("more")}); // attachment; filename; a further parameter
    const Octets headers = Cat({PartType(kOctetStream, "x.bin"),
                                {0x8E}, Text("loc.bin"),
                                {0xC0}, Text("<id>"),
                                {0xC5, static_cast<uint8_t>(disposition.size())}, disposition,
                                Text("X-Field"), Text("value"),
                                {0xA0, 0x01, 0x02, 0x03}}); // an unknown well-known code: the rest of the area
    CMMSPduParser parser;
    CMMSPduParser::Cursor cursor = parser.LoadBuffer(Cat({{0x01}, Entry(headers, "DATA")}));
    const CPduBody body = parser.parseMultipartBody(cursor);
    ASSERT_EQ(body.partCount(), 1);
    const CPduPart& part = body.parts()[0];
    EXPECT_EQ(part.header(CPduPart::kContentLocation), "loc.bin");
    EXPECT_EQ(part.header(CPduPart::kContentId), "<id>");
    EXPECT_EQ(part.header(CPduPart::kDisposition), "attachment");
    EXPECT_EQ(part.header(CPduPart::kFilename), "f.txt");
    EXPECT_EQ(std::string(part.data().begin(), part.data().end()), "DATA");
    EXPECT_EQ(cursor, parser.End());

    // A disposition whose own length runs past the part's header area ends at the area's end.
    const Octets overlong = Cat({PartType(kOctetStream, "y.bin"), {0xC5, 0x1E, 0x82}});
    cursor = parser.LoadBuffer(Cat({{0x01}, Entry(overlong, "DATA")}));
    const CPduBody clamped = parser.parseMultipartBody(cursor);
    ASSERT_EQ(clamped.partCount(), 1);
    EXPECT_EQ(clamped.parts()[0].header(CPduPart::kDisposition), "inline");
    EXPECT_EQ(std::string(clamped.parts()[0].data().begin(), clamped.parts()[0].data().end()), "DATA");
}

TEST(MmsBody, HostileMessagesStayInTheirFolder)
{
    const Octets good = Entry(PartType(kOctetStream, "ok.bin"), "ok");
    struct Case
    {
        const char* what;
        Octets message;
        std::set<std::string> files;
        bool parsed = true;
    };
    const Case cases[] = {
        {"a name that climbs out", Message({Entry(PartType(kOctetStream, "../../x"), "x")}), {"x"}},
        {"the MMS file's own name", Message({Entry(PartType(kOctetStream, "msg.mms"), "not the message")}), {"msg-2.mms"}},
        {"a name that is no file", Message({Entry(PartType(kOctetStream, "a/.."), "x"), good}), {"ok.bin"}},
        {"data past the end", Counted({0x02}, Cat({good, {0x01, 0x64, 0x83}, Bytes("abc")})), {"ok.bin"}},
        {"headers past the end", Counted({0x02}, Cat({good, {0x7F, 0x01, 0x83}, Bytes("abc")})), {"ok.bin"}},
        {"more entries counted than held", Counted({0x03}, Cat({good, good})), {"ok.bin", "ok-2.bin"}},
        {"only the headers of an entry", Counted({0x01}, {0x01}), {}, false},
        {"an unreadable count", Counted({0xFF}, good), {}, false},
        {"a count of six octets", Counted({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, good), {}, false},
        // A constrained type past the table names no type; the part has no name, so it gets no file.
        {"type 0xD3 and no name", Message({Entry({0xD3}, "x"), good}), {"ok.bin"}},
        {"type 0xD3 swallowing its name", Message({Entry(PartType({0xD3}, "odd.bin"), "x")}), {}},
    };
    for (const Case& c : cases) {
        Mailbox box;
        const bool parsed = box.Parse(c.message);
        EXPECT_EQ(parsed, c.parsed) << c.what;
        EXPECT_EQ(box.Files(), c.files) << c.what;
        EXPECT_EQ(ReadFile(box.mms), std::string(c.message.begin(), c.message.end())) << c.what << ": the MMS file is intact";
        std::set<std::string> outside = Tree(box.base.Path());
        EXPECT_EQ(outside.size(), c.files.size() + 2) << c.what << ": only inbox/ and its files";
        EXPECT_EQ(box.list.size(), c.files.size()) << c.what;
    }
}

TEST(MmsParse, RefusedFilesLeaveTheListAsItWas)
{
    Mailbox box;
    box.list = {"kept"};
    CMMSPduParser parser;
    EXPECT_FALSE(parser.Parse(nullptr, box.list));
    EXPECT_FALSE(parser.Parse(box.In("missing.mms").c_str(), box.list));
    EXPECT_FALSE(box.Parse({})) << "an empty file";
    // m-delivery-ind with every field it needs passes the check, but has no parts.
    EXPECT_FALSE(box.Parse(Cat({{0x8C, 0x86, 0x8D, 0x92, 0x85, 0x01, 0x01, 0x8B}, Text("id"), {0x95, 0x81, 0x97}, Text("1")})));
    EXPECT_FALSE(box.Parse(Cat({{0x8C, 0x8A, 0x8D, 0x92}}))) << "m-forward-conf";
    EXPECT_FALSE(box.Parse(Cat({{0x8C, 0x84, 0x8D, 0x92, 0x84, 0x83, 0x01}, Entry(kTextPlain, "no date")})));
    EXPECT_EQ(box.list, std::vector<std::string>{"kept"});

    // A bare file name has no folder to write into: the body is read, nothing is written.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(box.folder.c_str()), 0);
    EXPECT_FALSE(parser.Parse("msg.mms", box.list));
    EXPECT_EQ(::chdir(cwd), 0);
    std::free(cwd);
    EXPECT_TRUE(box.Files().empty());
    EXPECT_EQ(box.list, std::vector<std::string>{"kept"});
}

} // namespace
