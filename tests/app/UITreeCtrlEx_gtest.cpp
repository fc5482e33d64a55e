// The cloud folder tree: the name it proposes for a new folder, the editor's commit, cancel and the
// taken-name round (6452 to the window, the editor open again), the creation callback, two trees at
// once, ExpandToItem and the phone folders' pictures.
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"

#include "app/UIEditEx.h"
#include "app/UITreeCtrlEx.h"

#include "platform/core/Folders.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using apptest::QtApp;

namespace {

// The proposed name for a first new folder; later proposals add a number, beginning with 2.
constexpr char kBase[] = "新建文件夹";

// The window a tree lives in: counts the taken-name messages it gets.
class CTreeHost : public QWidget
{
public:
    CTreeHost()
    {
        resize(300, 300);
        // The tree is a child of the host, which makes the host the window it reports to and also
        // its owner: Qt deletes it along with the host.
        m_pTree = new CUITreeCtrlEx(this);
        m_pTree->setGeometry(0, 0, 300, 300);
    }
    CUITreeCtrlEx& Tree() { return *m_pTree; }
    int m_nTaken = 0;
    // What the editor showed while the window was told.
    bool m_bEditorShownWhenTold = true;

protected:
    // Other custom events give a null message or another number and are ignored, so the count
    // holds taken-name messages only.
    void customEvent(QEvent* event) override
    {
        const CUIMsgEvent* msg = CUIMsgEvent::From(event);
        if (msg && msg->Msg() == WM_TREE_NAME_EXISTS) {
            ++m_nTaken;
            m_bEditorShownWhenTold = m_pTree->Editor()->isVisible();
        }
    }

private:
    CUITreeCtrlEx* m_pTree;
};

// The event is handled before this returns, so callers can check the outcome on the next line. No
// release is sent.
void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// The editor must already be open. setText replaces the proposed name as a whole, and the key then
// commits or cancels it.
void TypeAndPress(CUITreeCtrlEx& tree, const QString& text, int key)
{
    tree.Editor()->setText(text);
    Key(tree.Editor(), key);
}

// Direct children only, in tree order; a pending node would be listed too, which is how the tests
// notice one left behind.
std::vector<std::string> ChildNames(CUITreeCtrlEx& tree, QTreeWidgetItem* parent)
{
    std::vector<std::string> names;
    for (int i = 0; i < parent->childCount(); ++i)
        names.push_back(tree.GetItemName(parent->child(i)));
    return names;
}

// Numbered(2) gives the base name, a space and "(2)", the first numbered form the tree proposes.
std::string Numbered(int n)
{
    return std::string(kBase) + " (" + std::to_string(n) + ")";
}

} // namespace

TEST(CUITreeCtrlEx, ProposesTheFirstFreeNewFolderName)
{
    QtApp();
    // The base name comes first, then the lowest free number from 2 up. A sibling counts only if
    // its whole name matches, so the base with an extra letter takes nothing.
    struct
    {
        const char* name;
        std::vector<std::string> siblings;
        std::string expected;
    } cases[] = {
        {"no sibling", {}, kBase},
        {"the base and (2) taken", {kBase, Numbered(2)}, Numbered(3)},
        {"a gap is filled", {kBase, Numbered(3)}, Numbered(2)},
        {"(2) alone does not take the base", {Numbered(2)}, kBase},
        {"other letters", {std::string(kBase) + "x"}, kBase},
    };
    for (auto& c : cases) {
        CUITreeCtrlEx tree;
        QTreeWidgetItem* root = tree.InsertFolderItem(nullptr, "1", "root");
        // All siblings share one id, so only their names can affect the proposal.
        for (const std::string& sibling : c.siblings)
            tree.InsertFolderItem(root, "s", sibling);
        // A folder of that name elsewhere is no sibling.
        tree.InsertFolderItem(nullptr, "2", Numbered(4));
        EXPECT_EQ(tree.MakeNewFolderName(root), c.expected) << c.name;
    }
    // Every number taken: the base name again.
    CUITreeCtrlEx full;
    // With no parent the siblings are the top-level items. The base and 2 to 99 are all taken, and
    // the search stops there: no (100) is proposed.
    full.InsertFolderItem(nullptr, "b", kBase);
    for (int n = 2; n <= 99; ++n)
        full.InsertFolderItem(nullptr, "n", Numbered(n));
    EXPECT_EQ(full.MakeNewFolderName(nullptr), kBase);
}

TEST(CUITreeCtrlEx, ATakenNameTellsTheWindowAndReopensTheEditorThenTheCallbackMakesTheFolder)
{
    QtApp();
    CTreeHost host;
    // isVisible on the editor is true only when the window around it is shown as well.
    host.show();
    CUITreeCtrlEx& tree = host.Tree();
    QTreeWidgetItem* root = tree.InsertFolderItem(nullptr, "P1", "root");
    tree.InsertFolderItem(root, "c1", kBase);
    tree.InsertFolderItem(root, "c2", Numbered(2));
    std::vector<std::string> calls;
    // Returning true accepts the folder, and the id written to newId becomes the node's id. Each
    // call is logged as parent id, slash, name, so both arguments are checked in one string.
    tree.SetCreateFolderCallback([&](std::string parentId, std::string* name, std::string* newId) {
        calls.push_back(parentId + "/" + *name);
        *newId = "NEW";
        return true;
    });

    // The base and (2) are taken under root, so the node opens with (3) proposed.
    QTreeWidgetItem* pending = tree.InsertNewFolderItem(root);
    ASSERT_EQ(pending, tree.PendingItem());
    EXPECT_TRUE(tree.Editor()->isVisible());
    EXPECT_EQ(tree.Editor()->text().toStdString(), Numbered(3));
    EXPECT_EQ(tree.currentItem(), pending);

    // A sibling's name, blanks around it: refused, the editor back with the trimmed text.
    TypeAndPress(tree, QStringLiteral("  新建文件夹 (2) "), Qt::Key_Return);
    // No event loop runs between the key and this line, so the message must reach the window while
    // the key is being handled.
    EXPECT_EQ(host.m_nTaken, 1);
    EXPECT_TRUE(tree.Editor()->isVisible());
    EXPECT_TRUE(tree.IsEditing());
    EXPECT_EQ(tree.Editor()->text().toStdString(), Numbered(2));
    EXPECT_EQ(tree.PendingItem(), pending);
    // The two existing folders and the one pending node: reopening the editor must reuse that
    // node, not add another.
    EXPECT_EQ(root->childCount(), 3) << "one pending node";
    // A taken name is caught in the tree itself; the callback is asked only about names that are
    // free.
    EXPECT_TRUE(calls.empty());

    // Key_Enter is the keypad key; it has to commit just as Key_Return does above.
    TypeAndPress(tree, QStringLiteral("Docs"), Qt::Key_Enter);
    EXPECT_EQ(calls, std::vector<std::string>{"P1/Docs"});
    EXPECT_EQ(tree.PendingItem(), nullptr);
    EXPECT_FALSE(tree.IsEditing());
    // The pending node itself becomes the folder, so the old pointer stays valid and now carries
    // the new id and name.
    EXPECT_EQ(tree.GetItemId(pending), "NEW");
    EXPECT_EQ(tree.GetItemName(pending), "Docs");
    EXPECT_EQ(pending->text(0), "Docs");
    std::string path;
    std::string topId;
    // The path runs from the top-level item down with a backslash after each name, the last one
    // included; topId is the id of that top-level item.
    tree.GetItemPath(pending, path, topId);
    EXPECT_EQ(path, "root\\Docs\\");
    EXPECT_EQ(topId, "P1");
}

TEST(CUITreeCtrlEx, PendingNodeGoesOnCancelBlankNameRefusalAndWithoutAParentId)
{
    QtApp();
    // Each row but the last has one reason to drop the node. Escape, for instance, comes with a
    // good name and a willing callback, so only the key can be the cause.
    struct
    {
        const char* name;
        QString typed;
        int key;
        const char* parentId;
        bool made; // what the callback answers
        bool stays;
    } const cases[] = {
        {"Escape", QStringLiteral("Docs"), Qt::Key_Escape, "P", true, false},
        {"blanks only", QStringLiteral("   "), Qt::Key_Return, "P", true, false},
        {"the callback refuses", QStringLiteral("Docs"), Qt::Key_Return, "P", false, false},
        {"a parent without an id", QStringLiteral("Docs"), Qt::Key_Return, "", true, false},
        {"made", QStringLiteral("Docs"), Qt::Key_Return, "P", true, true},
    };
    for (const auto& c : cases) {
        CTreeHost host;
        host.show();
        CUITreeCtrlEx& tree = host.Tree();
        QTreeWidgetItem* root = tree.InsertFolderItem(nullptr, c.parentId, "root");
        int calls = 0;
        tree.SetCreateFolderCallback([&](std::string, std::string*, std::string* newId) {
            ++calls;
            *newId = "NEW";
            return c.made;
        });
        tree.InsertNewFolderItem(root);
        TypeAndPress(tree, c.typed, c.key);
        // Root starts empty, so its only possible child is the node that was pending.
        EXPECT_EQ(root->childCount(), c.stays ? 1 : 0) << c.name;
        EXPECT_EQ(tree.PendingItem(), nullptr) << c.name;
        EXPECT_FALSE(tree.IsEditing()) << c.name;
        EXPECT_FALSE(tree.Editor()->isVisible()) << c.name;
        // The window is told about taken names only; a cancel, a blank name or a refusal ends the
        // edit without a message.
        EXPECT_EQ(host.m_nTaken, 0) << c.name;
    }
}

TEST(CUITreeCtrlEx, TwoTreesOpenAtOnceNeverAlterEachOther)
{
    QtApp();
    CTreeHost first;
    first.show();
    QTreeWidgetItem* firstRoot = first.Tree().InsertFolderItem(nullptr, "A", "a");
    // The first tree's editor stays open while the second tree is built and used, so any state
    // shared between them would show.
    QTreeWidgetItem* firstPending = first.Tree().InsertNewFolderItem(firstRoot);
    // A second tree made later takes nothing from the first.
    CTreeHost second;
    second.show();
    QTreeWidgetItem* secondRoot = second.Tree().InsertFolderItem(nullptr, "B", "b");
    second.Tree().InsertFolderItem(secondRoot, "b1", "kept");
    // A node of another tree is passed on purpose: the call must leave it alone, as the first tree
    // still points to it as its pending node.
    second.Tree().DeleteItem(firstPending);
    EXPECT_EQ(first.Tree().PendingItem(), firstPending) << "another tree's node is not deleted";
    EXPECT_EQ(firstRoot->childCount(), 1);

    int firstCalls = 0;
    first.Tree().SetCreateFolderCallback([&](std::string, std::string*, std::string* newId) {
        ++firstCalls;
        *newId = "A1";
        return true;
    });
    // "kept" is taken in the second tree but free in the first, so it must be accepted here
    // without a taken-name round.
    TypeAndPress(first.Tree(), QStringLiteral("kept"), Qt::Key_Return);
    EXPECT_EQ(firstCalls, 1) << "the name is checked against the first tree's own siblings";
    EXPECT_EQ(first.Tree().GetItemId(firstPending), "A1");
    EXPECT_EQ(ChildNames(second.Tree(), secondRoot), std::vector<std::string>{"kept"});

    // Escape in the second tree removes only its own pending node.
    second.Tree().InsertNewFolderItem(secondRoot);
    Key(second.Tree().Editor(), Qt::Key_Escape);
    EXPECT_EQ(ChildNames(second.Tree(), secondRoot), std::vector<std::string>{"kept"});
    // The first tree's "kept" is the folder just made there, which the Escape in the second tree
    // must not touch.
    EXPECT_EQ(ChildNames(first.Tree(), firstRoot), std::vector<std::string>{"kept"});
}

TEST(CUITreeCtrlEx, ExpandToItemOpensTheAncestorsAndSelects)
{
    QtApp();
    CUITreeCtrlEx tree;
    QTreeWidgetItem* top = tree.InsertFolderItem(nullptr, "T", "top");
    QTreeWidgetItem* middle = tree.InsertFolderItem(top, "M", "middle");
    QTreeWidgetItem* leaf = tree.InsertFolderItem(middle, "L", "leaf");
    QTreeWidgetItem* other = tree.InsertFolderItem(nullptr, "O", "other");
    // Gives the unrelated branch a child, so that it could be opened too if the search expanded
    // more than the leaf's ancestors.
    tree.InsertFolderItem(other, "O1", "o1");

    // An empty id selects the first top-level item instead of searching for a match.
    tree.ExpandToItem("");
    EXPECT_EQ(tree.currentItem(), top);
    EXPECT_FALSE(top->isExpanded()) << "an empty id expands nothing";

    tree.ExpandToItem("L");
    EXPECT_EQ(tree.currentItem(), leaf);
    EXPECT_TRUE(top->isExpanded());
    EXPECT_TRUE(middle->isExpanded());
    // Only the chain above the leaf, top and middle, is opened.
    EXPECT_FALSE(other->isExpanded());

    // A null item is accepted: it has an empty id, and updating it reports false.
    EXPECT_EQ(tree.GetItemId(nullptr), "");
    EXPECT_FALSE(tree.UpdateItem(nullptr, "x", "y"));
}

TEST(CUITreeCtrlEx, PhoneFoldersGetTheirPicturesOnlyForIdsThatHoldTheFixedOneAfterTheStart)
{
    QtApp();
    // The program's pictures, linked beside the test program as they lie beside the program.
    const std::string images = plat::Folders::Join(plat::Folders::InstallDir(), "images/common/");
    auto path = [&](const char* name) { return QString::fromStdString(images + name); };
    CUITreeCtrlEx tree;
    tree.SetFolderImages(path("folder_open.png"), path("folder_close.png"));
    tree.SetUnsyncFolderImages(path("pic_file.png"), path("video_file.png"), path("doc_file.png"));
    const QImage folder = QPixmap(path("folder_close.png")).toImage();
    // If the pictures were not found, every image below would be null and equal to every other,
    // and the comparisons would prove nothing.
    ASSERT_FALSE(folder.isNull());
    // The first two ids differ only by a leading "1": with the fixed id at position 0 the plain
    // folder picture stays, with it at position 1 the phone picture is used. The last id holds
    // none of the fixed ones.
    struct
    {
        const char* id;
        const char* picture;
    } const cases[] = {
        {"00019700101000000043", "folder_close.png"},  {"100019700101000000043", "pic_file.png"},
        {"x00019700101000000044", "video_file.png"},   {"x00019700101000000046", "doc_file.png"},
        {"100020141010000000012", "folder_close.png"},
    };
    for (const auto& c : cases) {
        QTreeWidgetItem* item = tree.InsertFolderItem(nullptr, c.id, "f");
        // QPixmap has no comparison by content, so both sides are turned into images and compared
        // pixel by pixel.
        EXPECT_EQ(tree.FolderPixmap(item).toImage(), QPixmap(path(c.picture)).toImage()) << c.id;
    }
}
