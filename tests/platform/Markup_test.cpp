// The XML kit CMarkup: the forward-search cursor the reply readers depend on, data and attributes as
// peers send them, the exact bytes of request bodies, and what malformed input leaves behind.
#include "platform/markup/Markup.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A typical reply envelope: the children stand in a fixed order that the readers rely on.
const char* const kReply = "<result resultCode=\"0\" desc=\"ok\">"
                           "<a>1</a><b>2</b><c>3</c><b>second</b>"
                           "</result>";

CMarkup Parsed(const std::string& text)
{
    CMarkup xml;
    xml.SetDoc(text);
    return xml;
}

} // namespace

TEST(Markup, ChildSearchRunsForwardAndResetRestartsIt)
{
    CMarkup xml = Parsed(kReply);
    ASSERT_TRUE(xml.FindElem("result"));
    EXPECT_EQ(xml.GetAttrib("resultCode"), "0");

    // One reader's sequence of lookups: {name, found, data of the child position afterwards}.
    const struct
    {
        const char* name;
        bool reset;
        bool found;
        const char* childData;
    } steps[] = {
        {"b", false, true, "2"},
        {"a", false, false, "2"}, // stands before the element found last: not seen,
                                  // position kept
        {"c", false, true, "3"},
        {"b", false, true, "second"},
        {"b", false, false, "second"},
        {"a", true, true, "1"}, // after a reset the search starts at the first child again
        {"", false, true, "2"}, // an empty name takes the next element
        {"zz", true, false, ""},
    };
    for (const auto& s : steps) {
        if (s.reset)
            xml.ResetChildPos();
        EXPECT_EQ(xml.FindChildElem(s.name), s.found) << s.name;
        EXPECT_EQ(xml.GetChildData(), s.childData) << s.name;
    }
}

TEST(Markup, SiblingSearchResetsChildPositionAndKeepsOrder)
{
    CMarkup xml = Parsed("<r><x>1</x><y>2</y><x>3</x></r>");
    ASSERT_TRUE(xml.FindElem("r"));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.FindElem("y"));
    EXPECT_FALSE(xml.FindElem("y"));
    EXPECT_EQ(xml.GetData(), "2");
    EXPECT_TRUE(xml.FindElem("x"));
    EXPECT_EQ(xml.GetData(), "3");
    xml.ResetMainPos();
    EXPECT_TRUE(xml.FindElem("x"));
    EXPECT_EQ(xml.GetData(), "1");

    // FindElem after FindChildElem: the new main element has no child position.
    CMarkup nested = Parsed("<r><p><q>in p</q></p><p><q>in second p</q></p></r>");
    ASSERT_TRUE(nested.FindElem("r"));
    ASSERT_TRUE(nested.IntoElem());
    ASSERT_TRUE(nested.FindElem("p"));
    ASSERT_TRUE(nested.FindChildElem("q"));
    ASSERT_TRUE(nested.FindElem("p"));
    EXPECT_EQ(nested.GetChildTagName(), "");
    ASSERT_TRUE(nested.FindChildElem("q"));
    EXPECT_EQ(nested.GetChildData(), "in second p");
}

TEST(Markup, IntoAndOutOfElemNest)
{
    CMarkup xml = Parsed("<result><list><item>a</item><item>b</item></list><after>z</after></result>");
    EXPECT_FALSE(xml.IntoElem()); // nothing to enter yet
    EXPECT_FALSE(xml.OutOfElem());

    ASSERT_TRUE(xml.FindElem("result"));
    ASSERT_TRUE(xml.FindChildElem("list"));
    ASSERT_TRUE(xml.IntoElem()); // the child becomes the main position
    EXPECT_EQ(xml.GetTagName(), "list");
    std::vector<std::string> items;
    while (xml.FindChildElem("item"))
        items.push_back(xml.GetChildData());
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));

    ASSERT_TRUE(xml.OutOfElem()); // back on result, with list as the child position
    EXPECT_EQ(xml.GetTagName(), "result");
    EXPECT_EQ(xml.GetChildTagName(), "list");
    EXPECT_TRUE(xml.FindChildElem("after")); // goes on after list
    EXPECT_FALSE(xml.OutOfElem());           // result is at the top

    // Entering without a child position: the next FindElem searches the entered element's children.
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem("result"));
    ASSERT_TRUE(xml.IntoElem());
    EXPECT_EQ(xml.GetTagName(), "");
    ASSERT_TRUE(xml.FindElem("after"));
    EXPECT_EQ(xml.GetData(), "z");
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(xml.GetChildTagName(), "after");
}

TEST(Markup, ChildSearchWithoutMainPositionTakesTheRoot)
{
    // The upgrader's way: load a file, then look for children of its root straight away.
    CMarkup xml = Parsed("<versioninfo><version>4.6</version><url>u</url><md5>m</md5></versioninfo>");
    EXPECT_TRUE(xml.FindChildElem("url"));
    EXPECT_EQ(xml.GetTagName(), "versioninfo");
    EXPECT_FALSE(xml.FindChildElem("version")); // before url
    EXPECT_TRUE(xml.FindChildElem("md5"));
    EXPECT_EQ(xml.GetChildData(), "m");
}

TEST(Markup, ReaderThatResetsAfterEachLookupTakesAnyOrder)
{
    // The file-record reader: every field from the first child, except the one looked for right after
    // the tag list, which only sees what follows it.
    CMarkup xml = Parsed("<contentInfo><commentCount>7</commentCount><moved>3</moved>"
                         "<contentTAGList><item>t1</item><x/><item>t2</item></contentTAGList>"
                         "<contentName>n</contentName></contentInfo>");
    ASSERT_TRUE(xml.FindElem("contentInfo"));
    std::string fields;
    for (const char* name : {"contentName", "moved", "missing"}) {
        fields += xml.FindChildElem(name) ? xml.GetChildData() : "-";
        fields += ',';
        xml.ResetChildPos();
    }
    EXPECT_EQ(fields, "n,3,-,");

    ASSERT_TRUE(xml.FindChildElem("contentTAGList"));
    ASSERT_TRUE(xml.IntoElem());
    std::string tags;
    while (xml.FindChildElem("item"))
        tags += xml.GetChildData();
    ASSERT_TRUE(xml.OutOfElem());
    EXPECT_EQ(tags, "t1t2");
    EXPECT_FALSE(xml.FindChildElem("commentCount")); // stands before contentTAGList
}

TEST(Markup, SeveralTopLevelElementsStayNavigable)
{
    // A push text can carry more than one stanza; it is not a well-formed document, but readable.
    CMarkup xml;
    EXPECT_FALSE(xml.SetDoc("<iq type='result' id='2'/><message><event>e</event></message>"));
    EXPECT_FALSE(xml.IsWellFormed());
    EXPECT_FALSE(xml.FindElem("success"));
    EXPECT_TRUE(xml.FindElem("message"));
    EXPECT_TRUE(xml.FindChildElem("event"));
    xml.ResetPos();
    EXPECT_TRUE(xml.FindElem("iq"));
    EXPECT_EQ(xml.GetAttrib("id"), "2");

    // A top-level lookup sees top-level elements only, never one nested deeper.
    CMarkup upload = Parsed("<resultCode>0</resultCode><desc>d</desc>");
    ASSERT_TRUE(upload.FindElem("resultCode"));
    EXPECT_EQ(upload.GetData(), "0");
    EXPECT_FALSE(Parsed("<result><resultCode>0</resultCode></result>").FindElem("resultCode"));
}

TEST(Markup, DataAndAttributesAsSent)
{
    const struct
    {
        const char* doc;
        const char* data;
        const char* attrib; // value of attribute v
    } cases[] = {
        {"<e v=\"&lt;&amp;&gt;&quot;&apos;\">&lt;&amp;&gt;&quot;&apos;</e>", "<&>\"'", "<&>\"'"},
        {"<e v='&#x4E2D;'>&#x4E2D;&#20013;\xE6\x96\x87</e>", "\xE4\xB8\xAD\xE4\xB8\xAD\xE6\x96\x87",
         "\xE4\xB8\xAD"},
        {"<e>&nbsp;a</e>", "&nbsp;a", ""}, // unknown entities stay as written
        {"<e><![CDATA[<pid>abc</pid>]]></e>", "<pid>abc</pid>", ""},
        {"<e>x<![CDATA[ & ]]>y<!-- note -->z</e>", "x & yz", ""},
        {"<e> <![CDATA[a]]> <![CDATA[b]]> </e>", "ab", ""}, // blanks between sections do not count
        {"<e>  two  blanks\r\nCR LF\t</e>", "  two  blanks\r\nCR LF\t", ""},
        {"<e v='a\tb\r\nc'/>", "", "a\tb\r\nc"},
        {"<e>text<child/></e>", "", ""}, // an element with child elements has no data
        {"<e></e>", "", ""},
    };
    for (const auto& c : cases) {
        CMarkup xml = Parsed(c.doc);
        ASSERT_TRUE(xml.FindElem("e")) << c.doc;
        EXPECT_EQ(xml.GetData(), c.data) << c.doc;
        EXPECT_EQ(xml.GetAttrib("v"), c.attrib) << c.doc;
        EXPECT_EQ(xml.GetAttrib("missing"), "") << c.doc;
    }
}

TEST(Markup, NamesWithTrailingBlanks)
{
    // Requests hand some names over with a blank behind them: start and end tag for an element written
    // with its data, the start tag only for a list that is filled afterwards.
    CMarkup xml;
    ASSERT_TRUE(xml.AddElem("leaveShare"));
    ASSERT_TRUE(xml.AddChildElem("ownerMSISDN ", "13800000000"));
    ASSERT_TRUE(xml.AddChildElem("MSISDN "));
    ASSERT_TRUE(xml.AddChildElem("catalogIDList "));
    ASSERT_TRUE(xml.SetChildAttrib("length", 2));
    ASSERT_TRUE(xml.IntoElem());
    ASSERT_TRUE(xml.AddChildElem("String", "c1"));
    ASSERT_TRUE(xml.AddChildElem("String", "c2"));
    ASSERT_TRUE(xml.OutOfElem());
    ASSERT_TRUE(xml.AddChildElem("msgID "));
    ASSERT_TRUE(xml.SetChildAttrib("length", 0));
    const std::string doc = "<leaveShare>\r\n"
                            "<ownerMSISDN >13800000000</ownerMSISDN >\r\n"
                            "<MSISDN />\r\n"
                            "<catalogIDList  length=\"2\">\r\n<String>c1</String>\r\n<String>c2</String>\r\n"
                            "</catalogIDList>\r\n"
                            "<msgID  length=\"0\"/>\r\n"
                            "</leaveShare>\r\n";
    EXPECT_EQ(xml.GetDoc(), doc);

    // Still XML: a reader sees the names without the blank, whichever way it spells them.
    CMarkup reader = Parsed(doc);
    EXPECT_TRUE(reader.IsWellFormed());
    ASSERT_TRUE(reader.FindChildElem("catalogIDList"));
    EXPECT_EQ(reader.GetChildTagName(), "catalogIDList");
    EXPECT_EQ(reader.GetChildAttrib("length"), "2");
    reader.ResetChildPos();
    ASSERT_TRUE(reader.FindChildElem("ownerMSISDN "));
    EXPECT_EQ(reader.GetChildData(), "13800000000");
    // And the writer's own cursor matches them the same way.
    xml.ResetPos();
    EXPECT_TRUE(xml.FindChildElem("msgID"));
    EXPECT_EQ(xml.GetChildTagName(), "msgID");

    // Whitespace before '>' in both tags, as peers may send it.
    CMarkup spaced = Parsed("<a  x='1' ><b >v</b\t>\n</a >");
    ASSERT_TRUE(spaced.FindChildElem("b"));
    EXPECT_EQ(spaced.GetChildData(), "v");
    EXPECT_EQ(spaced.GetAttrib("x"), "1");
}

TEST(Markup, RequestBodiesByteForByte)
{
    // Verb document of the context menu, with a path that needs escaping, and without paths.
    CMarkup verb;
    ASSERT_TRUE(verb.AddElem("SyncSet"));
    for (const char* path : {"D:\\Sync\\a.txt", "D:\\Sync\\b&c.txt"})
        ASSERT_TRUE(verb.AddChildElem("SyncSet", path));
    EXPECT_EQ(verb.GetDoc(), "<SyncSet>\r\n<SyncSet>D:\\Sync\\a.txt</SyncSet>\r\n"
                             "<SyncSet>D:\\Sync\\b&amp;c.txt</SyncSet>\r\n</SyncSet>\r\n");
    CMarkup empty;
    ASSERT_TRUE(empty.AddElem("SyncSet"));
    EXPECT_EQ(empty.GetDoc(), "<SyncSet/>\r\n");

    // Push ping: attributes in the order set, one child; text escapes three characters, values five.
    CMarkup ping;
    ASSERT_TRUE(ping.AddElem("iq"));
    ASSERT_TRUE(ping.SetAttrib("from", "u@d/r"));
    ASSERT_TRUE(ping.SetAttrib("to", "d"));
    ASSERT_TRUE(ping.SetAttrib("id", 2));
    ASSERT_TRUE(ping.SetAttrib("type", "get"));
    ASSERT_TRUE(ping.AddChildElem("ping"));
    ASSERT_TRUE(ping.SetChildAttrib("xmlns", "urn:xmpp:ping"));
    EXPECT_EQ(ping.GetDoc(), "<iq from=\"u@d/r\" to=\"d\" id=\"2\" type=\"get\">\r\n"
                             "<ping xmlns=\"urn:xmpp:ping\"/>\r\n</iq>\r\n");
    ASSERT_TRUE(ping.SetAttrib("to", "<&>\"'")); // replaced in place
    EXPECT_FALSE(ping.SetData("ignored"));       // refused: iq has a child element
    EXPECT_EQ(ping.GetDoc(), "<iq from=\"u@d/r\" to=\"&lt;&amp;&gt;&quot;&apos;\" id=\"2\" type=\"get\">\r\n"
                             "<ping xmlns=\"urn:xmpp:ping\"/>\r\n</iq>\r\n");

    // Sign-in body: nested levels, a CDATA child, text escaping.
    CMarkup login;
    ASSERT_TRUE(login.AddElem("root"));
    ASSERT_TRUE(login.AddChildElem("msisdn", "a<b>'\""));
    ASSERT_TRUE(login.AddChildElem("extInfo", "<pid>abc</pid>", CMarkup::MNF_WITHCDATA));
    ASSERT_TRUE(login.AddChildElem("empty", "", CMarkup::MNF_WITHCDATA));
    ASSERT_TRUE(login.AddChildElem("sub"));
    ASSERT_TRUE(login.IntoElem());
    ASSERT_TRUE(login.AddChildElem("leaf", "1"));
    ASSERT_TRUE(login.OutOfElem());
    ASSERT_TRUE(login.AddChildElem("last"));
    ASSERT_TRUE(login.SetChildData("x]]>y", CMarkup::MNF_WITHCDATA));
    const std::string body = "<root>\r\n<msisdn>a&lt;b&gt;'\"</msisdn>\r\n"
                             "<extInfo><![CDATA[<pid>abc</pid>]]></extInfo>\r\n<empty/>\r\n"
                             "<sub>\r\n<leaf>1</leaf>\r\n</sub>\r\n"
                             "<last><![CDATA[x]]]]><![CDATA[>y]]></last>\r\n</root>\r\n";
    EXPECT_EQ(login.GetDoc(), body);
    CMarkup back = Parsed(body);
    ASSERT_TRUE(back.FindChildElem("last"));
    EXPECT_EQ(back.GetChildData(), "x]]>y");

    // Behaviour-log upload: item content given as raw markup.
    CMarkup upload;
    ASSERT_TRUE(upload.AddElem("recordOprLogEx"));
    ASSERT_TRUE(upload.AddChildElem("userBehaviorLog"));
    ASSERT_TRUE(upload.SetChildAttrib("length", 2));
    ASSERT_TRUE(upload.IntoElem());
    for (const char* line : {"<key>k&1</key>", "<key>k2</key>"}) {
        ASSERT_TRUE(upload.AddChildElem("item"));
        ASSERT_TRUE(upload.IntoElem());
        ASSERT_TRUE(upload.SetElemContent(std::string("<![CDATA[") + line + "]]>"));
        ASSERT_TRUE(upload.OutOfElem());
    }
    EXPECT_EQ(upload.GetDoc(), "<recordOprLogEx>\r\n<userBehaviorLog length=\"2\">\r\n"
                               "<item><![CDATA[<key>k&1</key>]]></item>\r\n"
                               "<item><![CDATA[<key>k2</key>]]></item>\r\n"
                               "</userBehaviorLog>\r\n</recordOprLogEx>\r\n");
}

TEST(Markup, BuildersKeepPositionsAndRefuseWhatWouldBreakTheDocument)
{
    CMarkup xml;
    EXPECT_FALSE(xml.AddChildElem("child")); // no main element
    EXPECT_FALSE(xml.SetAttrib("a", "1"));
    EXPECT_FALSE(xml.SetData("d"));
    EXPECT_FALSE(xml.SetElemContent("<x/>"));
    ASSERT_TRUE(xml.AddElem("r"));
    EXPECT_FALSE(xml.AddElem("second")); // one root only
    EXPECT_EQ(xml.GetTagName(), "r");

    const char* const badNames[] = {"", " ", "a b", "a>", "<a", "1a", "a/", "a=b", "a\"", "\tname"};
    for (const char* name : badNames) {
        EXPECT_FALSE(xml.AddChildElem(name, "v")) << name;
        EXPECT_FALSE(xml.SetAttrib(name, "v")) << name;
    }
    EXPECT_FALSE(xml.SetElemContent("<unclosed>"));
    EXPECT_FALSE(xml.AddChildSubDoc("<a/><b/>"));
    EXPECT_FALSE(xml.AddChildSubDoc("text"));
    EXPECT_EQ(xml.GetDoc(), "<r/>\r\n"); // nothing of the refused calls reached the document

    // Adding after a position in the middle, and a sub-document as a child.
    ASSERT_TRUE(xml.AddChildElem("a"));
    ASSERT_TRUE(xml.AddChildElem("c"));
    xml.ResetChildPos();
    ASSERT_TRUE(xml.FindChildElem("a"));
    ASSERT_TRUE(xml.AddChildSubDoc("<b k='v'>x<![CDATA[y]]></b>"));
    EXPECT_EQ(xml.GetChildSubDoc(), "<b k=\"v\">x<![CDATA[y]]></b>");
    EXPECT_EQ(xml.GetDoc(), "<r>\r\n<a/>\r\n<b k=\"v\">x<![CDATA[y]]></b>\r\n<c/>\r\n</r>\r\n");
    ASSERT_TRUE(xml.SetChildData("z"));
    EXPECT_EQ(xml.GetChildData(), "z");
    EXPECT_TRUE(xml.FindChildElem("c")); // positions moved with the additions
}

TEST(Markup, MalformedInputIsAClearFailure)
{
    const std::string bad[] = {
        "<a>",
        "<a></b>",
        "<a b=1/>",
        "</a>",
        "<<>>",
        "<result resultCode='0'><a>x</a>", // cut off
        "<a><b></a></b>",
        std::string("<a>x\0</a>", 9),
    };
    for (const auto& text : bad) {
        CMarkup xml = Parsed("<old>kept?</old>");
        EXPECT_FALSE(xml.SetDoc(text)) << text;
        EXPECT_FALSE(xml.IsWellFormed()) << text;
        EXPECT_FALSE(xml.FindElem()) << text; // the previous document is gone, nothing half-read
        EXPECT_FALSE(xml.FindChildElem()) << text;
        EXPECT_EQ(xml.GetDoc(), "") << text;
        EXPECT_TRUE(xml.AddElem("fresh")) << text; // the object stays usable
    }
}

TEST(Markup, EmptyAndRootlessDocuments)
{
    for (const char* text : {"", "  \r\n", "<?xml version='1.0'?>", "<!-- only a comment -->", "just text"}) {
        CMarkup xml;
        EXPECT_FALSE(xml.SetDoc(text)) << text;
        EXPECT_FALSE(xml.FindElem()) << text;
        EXPECT_FALSE(xml.IntoElem()) << text;
        EXPECT_EQ(xml.GetData(), "") << text;
        EXPECT_EQ(xml.GetTagName(), "") << text;
        EXPECT_EQ(xml.GetSubDoc(), "") << text;
    }
    CMarkup fresh;
    EXPECT_EQ(fresh.GetDoc(), "");
    EXPECT_FALSE(fresh.IsWellFormed());

    // A declaration alone parses; the root added after it follows it.
    CMarkup declared;
    EXPECT_FALSE(declared.SetDoc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    ASSERT_TRUE(declared.AddElem("root", "v"));
    EXPECT_TRUE(declared.IsWellFormed());
    EXPECT_EQ(declared.GetDoc(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>v</root>\r\n");
}

TEST(Markup, CopyIsIndependentAndKeepsThePosition)
{
    CMarkup xml;
    ASSERT_TRUE(xml.AddElem("list"));
    ASSERT_TRUE(xml.AddChildElem("outLink", "first"));
    ASSERT_TRUE(xml.AddChildElem("outLink", "second"));
    ASSERT_TRUE(xml.AddChildElem("name ", "v"));
    xml.ResetChildPos();
    ASSERT_TRUE(xml.FindChildElem("outLink"));

    CMarkup copy(xml);
    EXPECT_EQ(copy.GetChildData(), "first");
    ASSERT_TRUE(copy.FindChildElem("outLink")); // moves the copy only
    EXPECT_EQ(copy.GetChildData(), "second");
    EXPECT_EQ(xml.GetChildData(), "first");
    ASSERT_TRUE(copy.SetChildData("changed"));
    EXPECT_EQ(copy.GetDoc(), "<list>\r\n<outLink>first</outLink>\r\n<outLink>changed</outLink>\r\n"
                             "<name >v</name >\r\n</list>\r\n");
    EXPECT_EQ(xml.GetDoc(), "<list>\r\n<outLink>first</outLink>\r\n<outLink>second</outLink>\r\n"
                            "<name >v</name >\r\n</list>\r\n");

    copy = xml;
    EXPECT_EQ(copy.GetDoc(), xml.GetDoc());
    EXPECT_EQ(copy.GetChildData(), "first");
}

TEST(Markup, DeepNestingNeedsNoDeepStack)
{
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<n>";
    text += "leaf";
    for (int i = 0; i < depth; ++i)
        text += "</n>";
    CMarkup xml;
    ASSERT_TRUE(xml.SetDoc(text));
    EXPECT_EQ(xml.GetDoc(), text);
    CMarkup copy(xml);
    int levels = 0;
    while (copy.FindElem("n") && copy.IntoElem())
        ++levels;
    EXPECT_EQ(levels, depth);
    ASSERT_TRUE(copy.OutOfElem());
    EXPECT_EQ(copy.GetData(), "leaf");
    copy.ResetPos();
    ASSERT_TRUE(copy.FindElem("n"));
    ASSERT_TRUE(copy.SetElemContent("")); // a deep subtree can be dropped too
    EXPECT_EQ(copy.GetDoc(), "<n/>");
    xml.ResetPos();
    ASSERT_TRUE(xml.FindElem("n"));
    ASSERT_TRUE(xml.SetElemContent("<m/>"));
    EXPECT_EQ(xml.GetDoc(), "<n><m/></n>");
}

TEST(Markup, LoadReadsFilesInTheirEncoding)
{
    testsupport::TempDir dir;
    const std::string utf8 = dir.File("versioninfo.xml");
    testsupport::WriteFile(
        utf8, "\xEF\xBB\xBF<versioninfo><version>4.6</version><url>\xE4\xB8\xAD</url></versioninfo>");
    // The same document in UTF-16LE with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("<v><url>x</url></v>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string wide = dir.File("wide.xml");
    testsupport::WriteFile(wide, utf16);

    CMarkup xml;
    ASSERT_TRUE(xml.Load(utf8));
    ASSERT_TRUE(xml.FindChildElem("url"));
    EXPECT_EQ(xml.GetChildData(), "\xE4\xB8\xAD");
    ASSERT_TRUE(xml.Load(wide));
    ASSERT_TRUE(xml.FindChildElem("url"));
    EXPECT_EQ(xml.GetChildData(), "x");
    EXPECT_FALSE(xml.Load(dir.File("missing.xml")));
    EXPECT_FALSE(xml.FindElem());
}
