// The readers of folder and file entries and of the four listing replies, on reply fixtures the local
// cloud does not send: children in other orders, the parent's two spellings, blank-ended tag names,
// absent and repeated elements, numbers that are not numbers, system folders in the tree, trees deeper
// than the reader follows, and reply heads without a usable result code.
#include "inc/server/src/CatalogInfo.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IContent.h"
#include "platform/markup/Markup.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The children markup in the listed order and reversed.
const std::vector<std::pair<std::string, std::string>> kCatalogChildren = {
    {"catalogID", "00019700101000000043"},
    {"catalogName", "照片"},
    {"catalogType", "0"},
    {"createTime", "20240101120000"},
    {"updateTime", "20240102"},
    {"isShared", "1"},
    {"catalogLevel", "2"},
    {"shareDoneeCount", "3"},
    {"ETagOprType", "4"},
    {"shareFlag", "5"},
    {"readFlag", "6"},
    {"isCancel", "7"},
    {"openType", "8"},
    {"realCatalogID", "R9"},
    {"parentCatalogID", "P10"},
    {"dirEtag", "E11"},
    {"tombstoned", "0"},
    {"moved", "12"},
    {"proxyID", "X13"},
    {"isFixedDir", "1"},
    {"isSynced", "0"},
    {"owner", "o14"},
    {"modifier", "m15"},
    {"path", "/a/b"},
    {"shareType", "16"},
};

// Writes the pairs as sibling elements in the order given, so the same list can feed a reader
// forwards and reversed. Names and texts go in unescaped: a text holding < or & would change the
// markup instead of arriving as a value.
std::string Elements(const std::vector<std::pair<std::string, std::string>>& children)
{
    std::string out;
    for (const auto& [name, text] : children)
        out += "<" + name + ">" + text + "</" + name + ">";
    return out;
}

// Reads one folder entry the way a listing does: wrap the children, move onto the wrapper, hand
// the markup object to ParseCatalogInfo. SetDoc is checked with EXPECT because gtest's ASSERT
// macros need a function that returns void; a document that fails to load is reported and the
// parse still runs.
tagCatalogInfo ReadCatalog(const std::string& inner)
{
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc("<catalogInfo>" + inner + "</catalogInfo>"));
    xml.FindElem(); // the catalogInfo is the main position, as a caller that entered it leaves it
    tagCatalogInfo info;
    // The two seeds make clearing visible. A reader that skipped absent elements would return
    // "stale" and 99, which a default-built record could not show.
    info.owner = "stale";
    info.moved = 99;
    CICatalog::ParseCatalogInfo(xml, info);
    return info;
}

// Checks a selection of the fields against kCatalogChildren, so a change to that table must be
// repeated here. The flags moved, isFixedDir and isSynced are compared as numbers, while
// shareDoneeCount and shareType stay text even though their values are digits.
void ExpectFullCatalog(const tagCatalogInfo& info)
{
    EXPECT_EQ(info.catalogID, "00019700101000000043");
    EXPECT_EQ(info.catalogName, "照片");
    EXPECT_EQ(info.createTime, "20240101120000");
    EXPECT_EQ(info.shareDoneeCount, "3");
    EXPECT_EQ(info.realCatalogID, "R9");
    EXPECT_EQ(info.parentCatalogID, "P10");
    EXPECT_EQ(info.dirEtag, "E11");
    EXPECT_EQ(info.moved, 12);
    EXPECT_EQ(info.isFixedDir, 1);
    EXPECT_EQ(info.isSynced, 0);
    EXPECT_EQ(info.owner, "o14");
    EXPECT_EQ(info.path, "/a/b");
    EXPECT_EQ(info.shareType, "16");
}

// One expectation serves three layouts: the listed order, the reverse, and a list with extra
// elements around it. The result must therefore depend on the names of the children and not on
// their positions.
TEST(CatalogInfoReader, AnyOrderAbsentAndRepeatedChildren)
{
    ExpectFullCatalog(ReadCatalog(Elements(kCatalogChildren)));
    // Reversing swaps whole pairs, so each name keeps its text and just the order changes:
    // shareType now comes first and catalogID last.
    auto reversed = kCatalogChildren;
    std::reverse(reversed.begin(), reversed.end());
    ExpectFullCatalog(ReadCatalog(Elements(reversed)));
    // Unknown children, a repeated name (the first counts), blank-ended tags and a nested name.
    ExpectFullCatalog(ReadCatalog("<unknown>u</unknown><catalogName >照片</catalogName >" +
                                  Elements(kCatalogChildren) +
                                  "<catalogID>second</catalogID><x><path>deep</path></x>"));

    // An entry without children still overwrites the record. The owner and moved checks below have
    // force because ReadCatalog seeded both fields before the parse.
    const tagCatalogInfo empty = ReadCatalog("");
    EXPECT_EQ(empty.catalogID, "");
    EXPECT_EQ(empty.owner, ""); // absent elements empty their fields
    EXPECT_EQ(empty.moved, 0);
    EXPECT_EQ(empty.isFixedDir, 0);
    EXPECT_EQ(empty.isSynced, 0);
}

// Covers two rules of the reader: which spelling of the parent's id wins, and what a number field
// becomes when its text is not a clean number. None of these inputs is reported as an error; the
// field takes the value in the table.
TEST(CatalogInfoReader, ParentSpellingsAndNumbers)
{
    struct tagCase
    {
        std::string inner;
        const char* parent;
        int moved;
    };
    // A filled parentCatalogID wins over parentCatalogId, but an empty one does not hide the
    // other, so the third row gives "low". Numbers are read from the front: "abc" has no digits
    // and gives 0, " -7x" skips the blank and stops at x for -7, and 99999999999999 is held at
    // 2147483647, the largest 32-bit signed value, instead of wrapping round.
    const tagCase cases[] = {
        {"<parentCatalogId>low</parentCatalogId>", "low", 0},
        {"<parentCatalogID>up</parentCatalogID><parentCatalogId>low</parentCatalogId>", "up", 0},
        {"<parentCatalogId>low</parentCatalogId><parentCatalogID></parentCatalogID>", "low", 0},
        {"<parentCatalogID>up</parentCatalogID><moved>abc</moved>", "up", 0},
        {"<moved> -7x</moved>", "", -7},
        {"<moved>99999999999999</moved>", "", 2147483647},
    };
    for (const tagCase& c : cases) {
        // Adds the row's markup to the message of a failing check, since the line number is the
        // same for all rows.
        SCOPED_TRACE(c.inner);
        const tagCatalogInfo info = ReadCatalog(c.inner);
        EXPECT_EQ(info.parentCatalogID, c.parent);
        EXPECT_EQ(info.moved, c.moved);
    }
}

// Parses one file entry into the record passed in and returns it. The default is a fresh record; a
// test that wants to see what a second parse keeps or clears passes the earlier result as info.
tagContentInfo ReadContent(const std::string& inner, tagContentInfo info = {})
{
    CMarkup xml;
    EXPECT_TRUE(xml.SetDoc("<contentInfo>" + inner + "</contentInfo>"));
    xml.FindElem();
    CIContent::ParseContentInfo(xml, info);
    return info;
}

// Shows that a file entry may list its children in another order, with one exception: commentCount
// is not found when it stands before a contentTAGList. In the first layout it follows the list and
// reads "5"; in the reversed one it precedes the list and stays empty; with no list at all its
// place does not matter.
TEST(ContentInfoReader, OrderTagsAndTheCommentCountException)
{
    const std::string tags = "<contentTAGList><item>a</item><other>no</other><item>b</item></contentTAGList>";
    const tagContentInfo listed = ReadContent(
        "<contentID>2001</contentID><contentName>报告.docx</contentName><contentSize>4294967296"
        "</contentSize>" +
        tags + "<commentCount>5</commentCount><digest>ABC</digest><moved>3</moved><shareType>1</shareType>");
    EXPECT_EQ(listed.contentID, "2001");
    EXPECT_EQ(listed.contentName, "报告.docx");
    // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number can hold, so a
    // detour through such a type would come back as 0.
    EXPECT_EQ(listed.contentSize, "4294967296"); // a text, never narrowed
    // Just the item children become tags, in document order; the element named other between them
    // is passed over.
    EXPECT_EQ(listed.contentTAGList, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listed.commentCount, "5");
    EXPECT_EQ(listed.digest, "ABC");
    EXPECT_EQ(listed.moved, 3);
    EXPECT_EQ(listed.shareType, "1");

    // Reversed: everything is found except a commentCount before a present tag list.
    const tagContentInfo reversed =
        ReadContent("<shareType>1</shareType><moved>12abc</moved><digest>ABC</digest>"
                    "<commentCount>5</commentCount>" +
                    tags + "<contentName>报告.docx</contentName><contentID>2001</contentID>");
    EXPECT_EQ(reversed.contentID, "2001");
    EXPECT_EQ(reversed.digest, "ABC");
    EXPECT_EQ(reversed.moved, 12);
    EXPECT_EQ(reversed.commentCount, "");
    // Without a tag list commentCount is found wherever it stands.
    EXPECT_EQ(ReadContent("<commentCount>5</commentCount><contentID>1</contentID>").commentCount, "5");
}

// Separates the two ways a reused record behaves. Plain fields are replaced, and emptied when the
// new entry lacks them, while tags are appended. Code that wants one entry's tags alone must
// therefore start from a fresh record or clear the list first.
TEST(ContentInfoReader, SecondElementIntoOneRecord)
{
    tagContentInfo info = ReadContent("<contentID>1</contentID><owner>me</owner><moved>2</moved>"
                                      "<contentTAGList><item>a</item></contentTAGList>");
    info = ReadContent("<contentID>2</contentID><contentName>x</contentName><contentName>y</contentName>"
                       "<contentTAGList><item>b</item></contentTAGList><z><owner>deep</owner></z>",
                       info);
    // The second entry has no owner or moved of its own, so "me" and 2 must go; the owner nested
    // in z is not a direct child and does not count. Of the two contentName elements the first
    // gives "x".
    EXPECT_EQ(info.contentID, "2");
    EXPECT_EQ(info.contentName, "x");
    EXPECT_EQ(info.owner, "");
    EXPECT_EQ(info.moved, 0);
    EXPECT_EQ(info.contentTAGList, (std::vector<std::string>{"a", "b"}));
    const tagContentInfo empty = ReadContent("", info);
    EXPECT_EQ(empty.contentID, "");
    EXPECT_EQ(empty.contentTAGList.size(), 2u); // no tag list: the tags stay
}

// Wraps the inner markup as a successful page reply with result code 0. Failing heads are written
// out in the tests themselves.
std::string Page(const std::string& inner)
{
    return "<result resultCode=\"0\"><getDiskResult>" + inner + "</getDiskResult></result>";
}

// Unlike the children of one entry, the parts of a page are read forwards: parentCatalogID,
// nodeCount, catalogList, contentList. A part that stands before one already read is missed
// without an error, and the call still returns 0.
TEST(ListingReaders, PageReplies)
{
    const std::string folders =
        "<catalogList><catalogInfo><catalogID>F1</catalogID></catalogInfo>"
        "<catalogInfo><catalogName>n2</catalogName><catalogID>F2</catalogID></catalogInfo>"
        "</catalogList>";
    const std::string files =
        "<contentList><contentInfo><contentID>C1</contentID></contentInfo></contentList>";
    struct tagCase
    {
        std::string reply;
        int result;
        const char* parent;
        const char* count;
        size_t folders;
        size_t files;
    };
    // In the second row nodeCount precedes the parent and reads as empty, while the lists behind
    // both are found. In the third the files precede the folders, so 2 folders and 0 files arrive.
    // An empty getDiskResult counts as a page and empties the texts, whereas a reply without one
    // gives -50. A non-zero server code is returned as it is, and a missing or non-numeric code,
    // another root or broken markup gives -50.
    const tagCase cases[] = {
        {Page("<parentCatalogID>P</parentCatalogID><nodeCount>3</nodeCount>" + folders + files), 0, "P", "3",
         2, 1},
        {Page("<nodeCount>3</nodeCount><parentCatalogID>P</parentCatalogID>" + folders + files), 0, "P", "",
         2, 1},
        {Page("<parentCatalogID>P</parentCatalogID><nodeCount>3</nodeCount>" + files + folders), 0, "P", "3",
         2, 0},
        {Page(""), 0, "", "", 0, 0},
        {"<result resultCode=\"0\"/>", -50, "old", "old", 0, 0},
        {"<result resultCode=\"204009406\">" + folders + "</result>", 204009406, "old", "old", 0, 0},
        {"<result>" + Page(folders) + "</result>", -50, "old", "old", 0, 0},
        {"<result resultCode=\"x1\"/>", -50, "old", "old", 0, 0},
        {"<getDiskResult/>", -50, "old", "old", 0, 0},
        {"not xml <", -50, "old", "old", 0, 0},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.reply);
        tagGetDiskRet ret;
        // Both texts start as "old" so that a field emptied by the parse differs from one never
        // touched: accepted pages replace them, refused replies must leave them.
        ret.parentCatalogID = ret.nodeCount = "old";
        EXPECT_EQ(CICatalog::ParseGetDiskRet(c.reply, ret), c.result);
        EXPECT_EQ(ret.parentCatalogID, c.parent);
        EXPECT_EQ(ret.nodeCount, c.count);
        EXPECT_EQ(ret.catalogList.size(), c.folders);
        EXPECT_EQ(ret.contentList.size(), c.files);
    }

    // The same page is parsed twice on purpose. The lists become F1, F2, F1, F2 and C1, C1:
    // entries are appended without a check for duplicates, so index 3 is the second copy of F2.
    tagGetDiskRet pages; // pages collect into one record
    const std::string page = Page("<parentCatalogID>P</parentCatalogID>" + folders + files);
    ASSERT_EQ(CICatalog::ParseGetDiskRet(page, pages), 0);
    ASSERT_EQ(CICatalog::ParseGetDiskRet(page, pages), 0);
    ASSERT_EQ(pages.catalogList.size(), 4u);
    EXPECT_EQ(pages.catalogList[1].catalogName, "n2");
    EXPECT_EQ(pages.catalogList[3].catalogID, "F2");
    EXPECT_EQ(pages.contentList.size(), 2u);
}

// A recursive reply carries a row of getDiskResult blocks, one for each folder listed, and each
// must land in its own record. The second block has no nodeCount or catalogList, which must not
// disturb its files or the block before it.
TEST(ListingReaders, RecursiveReplies)
{
    const std::string one = "<getDiskResult><parentCatalogID>A</parentCatalogID><nodeCount>1</nodeCount>"
                            "<catalogList><catalogInfo><catalogID>B</catalogID></catalogInfo></catalogList>"
                            "</getDiskResult>";
    const std::string two = "<getDiskResult><parentCatalogID>B</parentCatalogID><contentList><contentInfo>"
                            "<contentID>C</contentID></contentInfo></contentList></getDiskResult>";
    tagGetRecursiveDiskRet ret;
    ASSERT_EQ(CICatalog::ParseGetRecursiveDiskRet(
                  "<result resultCode=\"0\"><getRecursiveDiskRes><completion>1"
                  "</completion><getDiskResults>" +
                      one + two + "</getDiskResults></getRecursiveDiskRes></result>",
                  ret),
              0);
    EXPECT_EQ(ret.completion, "1");
    // The count is asserted before the indexing below, since operator[] beyond the end of a vector
    // is undefined. The inner lists use at(0), which throws instead.
    ASSERT_EQ(ret.getDiskResults.size(), 2u);
    EXPECT_EQ(ret.getDiskResults[0].catalogList.at(0).catalogID, "B");
    EXPECT_EQ(ret.getDiskResults[1].parentCatalogID, "B");
    EXPECT_EQ(ret.getDiskResults[1].contentList.at(0).contentID, "C");

    // A failing call may leave the record partly filled: without getDiskResults the result is -50,
    // yet completion already holds "0". Callers have to go by the return value and not by the
    // fields.
    tagGetRecursiveDiskRet missing;
    EXPECT_EQ(
        CICatalog::ParseGetRecursiveDiskRet("<result resultCode=\"0\"><getRecursiveDiskRes><completion>0"
                                            "</completion></getRecursiveDiskRes></result>",
                                            missing),
        -50);
    EXPECT_EQ(missing.completion, "0"); // read before the missing part stays
    EXPECT_EQ(CICatalog::ParseGetRecursiveDiskRet("<result resultCode=\"0\"/>", missing), -50);
}

// Builds one tree node, named "n" plus its id. The children argument is ready markup, so siblings
// are joined with + and deeper levels by nesting calls. With no children the childNodeList element
// is left out altogether, which differs from an empty list.
std::string Node(const std::string& id, const std::string& children = {})
{
    return "<catalogNode><catalogID>" + id + "</catalogID><catalogName>n" + id + "</catalogName>" +
           (children.empty() ? std::string() : "<childNodeList>" + children + "</childNodeList>") +
           "</catalogNode>";
}

std::string Tree(const std::string& root)
{
    return "<result resultCode=\"0\">" + root + "</result>";
}

// The whole-tree reader drops system folders below the root together with everything under them,
// and keeps the order of the remaining folders. It also tells an absent tree from a refused reply.
TEST(ListingReaders, WholeTreeLeavesOutSystemFolders)
{
    // Of the five children two remain, those ending in 043 and 045. The ones ending in 502 and 503
    // go and take 600 and 044 with them. The id with an X at both ends goes too, so the match is
    // wider than plain equality. The nested node without a catalogID stays, because an empty id is
    // not a system folder.
    const std::string reply = Tree(
        Node("00019700101000000001",
             Node("00019700101000000502", Node("00019700101000000600")) + Node("00019700101000000043") +
                 Node("X00019700101000000500X") + Node("00019700101000000503", Node("00019700101000000044")) +
                 Node("00019700101000000045",
                      "<catalogNode><catalogName>only a name</catalogName></catalogNode>")));
    tagGetWholeCatalogRet tree;
    ASSERT_EQ(CICatalog::ParseGetWholeCatalogRet(reply, tree), 0);
    EXPECT_EQ(tree.catalogID, "00019700101000000001");
    EXPECT_EQ(tree.catalogName, "n00019700101000000001");
    ASSERT_EQ(tree.childNodeList.size(), 2u);
    EXPECT_EQ(tree.childNodeList[0].catalogID, "00019700101000000043");
    EXPECT_TRUE(tree.childNodeList[0].childNodeList.empty());
    EXPECT_EQ(tree.childNodeList[1].catalogID, "00019700101000000045");
    ASSERT_EQ(tree.childNodeList[1].childNodeList.size(), 1u);
    EXPECT_EQ(tree.childNodeList[1].childNodeList[0].catalogName, "only a name");

    tagGetWholeCatalogRet systemRoot; // the root itself is never left out
    ASSERT_EQ(CICatalog::ParseGetWholeCatalogRet(Tree(Node("00019700101000000500", "")), systemRoot), 0);
    EXPECT_EQ(systemRoot.catalogID, "00019700101000000500");

    tagGetWholeCatalogRet emptyList;
    ASSERT_EQ(CICatalog::ParseGetWholeCatalogRet(
                  Tree("<catalogNode><catalogID>R</catalogID><childNodeList></childNodeList></catalogNode>"),
                  emptyList),
              0);
    EXPECT_TRUE(emptyList.childNodeList.empty());

    // Result code 0 without a catalogNode counts as success here and leaves the record alone,
    // whereas the page reader answers -50 when its body is missing. A caller must not take 0 as
    // proof that a tree was filled in.
    tagGetWholeCatalogRet untouched;
    untouched.catalogID = "kept";
    EXPECT_EQ(CICatalog::ParseGetWholeCatalogRet("<result resultCode=\"0\"/>", untouched), 0);
    EXPECT_EQ(
        CICatalog::ParseGetWholeCatalogRet("<result resultCode=\"3\">" + Node("R") + "</result>", untouched),
        3);
    EXPECT_EQ(CICatalog::ParseGetWholeCatalogRet("<tree/>", untouched), -50);
    EXPECT_EQ(untouched.catalogID, "kept");
}

// Builds a single line of nested nodes with the ids 0 to levels - 1, the outermost being 0.
// Chain(2) is node 0 holding node 1, whose childNodeList is empty. Openers and closers are
// appended separately, so the cost grows evenly even for very long chains.
std::string Chain(int levels)
{
    std::string open;
    std::string close;
    for (int i = 0; i < levels; ++i) {
        open += "<catalogNode><catalogID>" + std::to_string(i) +
                "</catalogID><dirEtag>e</dirEtag><childNodeList>";
        close += "</childNodeList></catalogNode>"; // every closer is the same
    }
    return open + close;
}

// Counts the levels along the first child, the node itself being level 1. That is enough for
// Chain, where a node has at most one child; in a branching tree it would measure just the
// leftmost path.
size_t Depth(const tagGetWholeCatalogRet& node)
{
    return node.childNodeList.empty() ? 1 : 1 + Depth(node.childNodeList[0]);
}

// The bound counts the root: CATALOG_TREE_MAX_DEPTH levels are read in full and one more makes the
// whole reply fail with -50, so a tree is not silently cut off at the bound.
TEST(ListingReaders, TreeDepthIsBounded)
{
    tagGetWholeCatalogRet deepest;
    ASSERT_EQ(CICatalog::ParseGetWholeCatalogRet(Tree(Chain(CATALOG_TREE_MAX_DEPTH)), deepest), 0);
    EXPECT_EQ(Depth(deepest), static_cast<size_t>(CATALOG_TREE_MAX_DEPTH));

    tagGetWholeCatalogRet tooDeep;
    EXPECT_EQ(CICatalog::ParseGetWholeCatalogRet(Tree(Chain(CATALOG_TREE_MAX_DEPTH + 1)), tooDeep), -50);
    // A reader that called itself for each level without a bound would exhaust the call stack
    // here. The expected answer is the same -50 as for one level too many.
    tagGetWholeCatalogRet hostile;
    EXPECT_EQ(CICatalog::ParseGetWholeCatalogRet(Tree(Chain(200000)), hostile), -50);

    // The multi-create trees: every node kept, entity tags read, the same bound.
    for (const int levels : {3, CATALOG_TREE_MAX_DEPTH + 1}) {
        // parseCatalogNode works from the markup position, so the test first steps onto the root
        // and then onto the catalogNode child. With three levels the ids are 0, 1 and 2, and the
        // grandchild reached below must be "2".
        CMarkup xml;
        ASSERT_TRUE(xml.SetDoc("<ctlgNodeList>" + Chain(levels) + "</ctlgNodeList>"));
        xml.FindElem();
        ASSERT_TRUE(xml.FindChildElem("catalogNode"));
        tagCatalogNode node;
        const int result = parseCatalogNode(xml, node);
        if (levels == 3) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(node.dirEtag, "e");
            ASSERT_EQ(node.childNodeList.size(), 1u);
            EXPECT_EQ(node.childNodeList[0].childNodeList.at(0).catalogID, "2");
            EXPECT_FALSE(xml.FindChildElem("catalogNode")); // left where it stood, behind the node read
        } else {
            EXPECT_EQ(result, -50);
        }
    }
    // The same kind of child that ParseGetWholeCatalogRet drops is read through parseCatalogNode,
    // which shows that the filter belongs to the whole-tree reader and not to node parsing.
    CMarkup system;
    ASSERT_TRUE(system.SetDoc("<l>" + Node("R", Node("00019700101000000502")) + "</l>"));
    system.FindElem();
    system.FindChildElem("catalogNode");
    tagCatalogNode kept;
    ASSERT_EQ(parseCatalogNode(system, kept), 0);
    EXPECT_EQ(kept.childNodeList.size(), 1u); // no system folder is left out here
}

// Wraps the inner markup as a successful change-feed reply with result code 0.
std::string Sync(const std::string& inner)
{
    return "<result resultCode=\"0\"><syncDirFileInfoRsp>" + inner + "</syncDirFileInfoRsp></result>";
}

// The feed is read forwards like a page: catalogInfoList, contentInfoList, syncToken, completed.
// It differs in what an absent part does: a missing syncToken or completed keeps the value the
// record already had.
TEST(ListingReaders, ChangeFeedReplies)
{
    const std::string folders =
        "<catalogInfoList><catalogInfo><catalogID>F</catalogID><tombstoned>1</tombstoned>"
        "</catalogInfo></catalogInfoList>";
    const std::string files = "<contentInfoList><contentInfo><contentID>C1</contentID></contentInfo>"
                              "<contentInfo><contentID>C2</contentID></contentInfo></contentInfoList>";
    struct tagCase
    {
        std::string reply;
        int result;
        size_t folders;
        size_t files;
        const char* token;
        int completed;
    };
    // In the third row the files precede the folders and are missed, and without a completed
    // element the seed -4 stays. In the fourth the token stands before the files, so it is passed
    // over and "old" remains although the call returns 0. The text "yes" is not a number and gives
    // 0. A blank result code is treated like a missing one, with -50.
    const tagCase cases[] = {
        {Sync(folders + files + "<syncToken>88</syncToken><completed>1</completed>"), 0, 1, 2, "88", 1},
        {Sync("<syncToken>7</syncToken><completed>1</completed>"), 0, 0, 0, "7", 1},
        {Sync(files + folders + "<syncToken>9</syncToken>"), 0, 1, 0, "9", -4},
        {Sync(folders + "<syncToken>9</syncToken>" + files + "<completed>0</completed>"), 0, 1, 2, "old", 0},
        {Sync("<completed>yes</completed>"), 0, 0, 0, "old", 0},
        {"<result resultCode=\"0\"/>", -50, 0, 0, "old", -4},
        {"<result resultCode=\"200000401\"><syncDirFileInfoRsp/></result>", 200000401, 0, 0, "old", -4},
        {"<result resultCode=\" \"><syncDirFileInfoRsp/></result>", -50, 0, 0, "old", -4},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.reply);
        tagSyncDirFileInfoRet ret;
        ret.syncToken = "old";
        // No reply in the table carries -4, so it marks "not written", which a starting value of 0
        // could not tell from a completed element that was read as 0.
        ret.completed = -4;
        EXPECT_EQ(CICatalog::ParseSyncDirInfo(c.reply, ret), c.result);
        EXPECT_EQ(ret.catalogInfoList.size(), c.folders);
        EXPECT_EQ(ret.contentInfoList.size(), c.files);
        EXPECT_EQ(ret.syncToken, c.token);
        EXPECT_EQ(ret.completed, c.completed);
    }
    tagSyncDirFileInfoRet one;
    ASSERT_EQ(CICatalog::ParseSyncDirInfo(Sync(folders + files), one), 0);
    EXPECT_EQ(one.catalogInfoList.at(0).tombstoned, "1");
    EXPECT_EQ(one.contentInfoList.at(1).contentID, "C2");
}

} // namespace
