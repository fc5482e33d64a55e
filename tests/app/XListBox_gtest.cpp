// The coloured list box, the enter-forwarding edit and the contact tree: colours from the table (an
// unknown one black), a full list dropping its oldest lines, the copied text, the delete command, the
// Enter key handed to the parent, the space key dropped and the tooltips of contact rows.
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"

#include "app/UserInfoTable.h"
#include "app/XEdit.h"
#include "app/XListBox.h"
#include "app/XTreeCtrl.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using apptest::QtApp;

namespace {

// Records the key presses and window messages it receives.
class Recorder : public QWidget
{
public:
    std::vector<int> keys;
    std::vector<unsigned> messages;

protected:
    // The base handler is not called, so the key stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    void customEvent(QEvent* event) override
    {
        // From gives null for an event of another kind, which is passed over without a record.
        if (const CUIMsgEvent* message = CUIMsgEvent::From(event))
            messages.push_back(message->Msg());
    }
};

} // namespace

// One list serves all the cases, so each new line must also land at the end. QtApp comes first, as
// in the other tests here, because Qt cannot build a widget without a QApplication.
TEST(CXListBox, LinesTakeTheirColourFromTheTable)
{
    QtApp();
    CXListBox list;
    const struct
    {
        int color;
        // The table's values hold red in the lowest byte while QColor takes red first, so 0xFF0000
        // for colour 13 becomes QColor(0, 0, 0xFF).
        QColor expected;
    } cases[] = {
        {0, QColor(0, 0, 0)},           {2, QColor(0x80, 0, 0)}, // 0x000080 is a red
        {13, QColor(0, 0, 0xFF)},                                // 0xFF0000 a blue
        {15, QColor(0xFE, 0xEB, 0xDD)}, {16, QColor(0, 0, 0)},   // not in the table: black
        {20, QColor(0, 0, 0)},          {-1, QColor(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        const int index = list.AddLine(c.color, "x");
        // Fatal, because item() gives null for a row outside the list and the checks below
        // dereference it.
        ASSERT_EQ(index, list.count() - 1);
        EXPECT_EQ(list.item(index)->foreground().color(), c.expected);
        EXPECT_EQ(list.item(index)->background().color(), QColor(0xFF, 0xFF, 0xFF));
    }
    // Colour 2 gave a dark red above; with colours off the same number must give black.
    list.SetUseColors(false);
    EXPECT_EQ(list.item(list.AddLine(2, "x"))->foreground().color(), QColor(0, 0, 0));

    // Each break character becomes one space, so "\r\n" leaves two and "\n" one, and the text
    // stays in a single row.
    const int broken = list.AddLine(3, "one\r\ntwo\nthree");
    EXPECT_EQ(list.item(broken)->text(), "one  two three");
}

TEST(CXListBox, AFullListDropsItsOldestLines)
{
    QtApp();
    const struct
    {
        int limit, lines;
        int result; // index of the added line, -1 when none
        int kept;
        QString first; // the oldest line kept
    } cases[] = {
        {100, 100, 80, 81, "line 20"}, // 20 dropped, one added
        {100, 50, 50, 51, "line 0"},   // room left: nothing dropped
        {10, 10, 1, 2, "line 9"},      // fewer than 20: all but one dropped
        {1, 1, -1, 1, "line 0"},       // fewer than two lines: given up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.lines);
        CXListBox list;
        list.SetLineLimit(c.limit);
        // Only an add that finds the list full drops lines, so filling it exactly to the limit
        // loses none.
        for (int i = 0; i < c.lines; ++i)
            list.AddLine(0, QStringLiteral("line %1").arg(i));
        EXPECT_EQ(list.AddLine(0, "new"), c.result);
        EXPECT_EQ(list.count(), c.kept);
        EXPECT_EQ(list.item(0)->text(), c.first);
        if (c.result >= 0) {
            EXPECT_EQ(list.item(c.result)->text(), "new");
        }
    }
}

TEST(CXListBox, CopyClearSelectAllAndDelete)
{
    QtApp();
    Recorder owner;
    // The owner deletes the list as its Qt child, so the test must not.
    auto* list = new CXListBox(&owner);
    list->AddLine(0, "a");
    list->AddLine(0, "skipped");
    list->AddLine(0, "b");
    list->AddLine(0, "c\td");
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    // Emptied first, so the text checked below can only come from the copy.
    QApplication::clipboard()->clear();
    list->OnCommand(CXListBox::CmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "a\nb\n");

    list->OnCommand(CXListBox::CmdSelectAll);
    // The tab in "c\td" comes back as a space, and the last line ends with "\n" too.
    EXPECT_EQ(list->SelectedText(), "a\nskipped\nb\nc d\n");

    list->OnCommand(CXListBox::CmdDelete);
    // The event loop is not run in between, so the message must have arrived by the time OnCommand
    // returns. Comparing the whole vector also shows that copy and select-all sent none.
    EXPECT_EQ(owner.messages, std::vector<unsigned>{CXListBox::kDeleteMessage});

    list->OnCommand(CXListBox::CmdClear);
    EXPECT_EQ(list->count(), 0);
    QApplication::clipboard()->setText("kept");
    list->OnCommand(CXListBox::CmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "kept") << "nothing selected copies nothing";
}

TEST(CXEdit, EnterReachesTheParent)
{
    QApplication& app = QtApp();
    Recorder owner;
    auto* edit = new CXEdit(&owner);
    for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? "a" : "\r");
        app.sendEvent(edit, &press);
    }
    // Lets a key that was posted to the parent, not sent at once, arrive before the checks.
    QApplication::processEvents();
    EXPECT_EQ(owner.keys, (std::vector<int>{Qt::Key_Return, Qt::Key_Enter}));
    // The "\r" carried by both Enter presses must not end up in the text.
    EXPECT_EQ(edit->text(), "a");
}

TEST(CXTreeCtrl, TipsOfContactRowsAndTheSpaceKey)
{
    QApplication& app = QtApp();
    // Zeroed, so the second record keeps an empty name and its row has to fall back to the number.
    tagUserInfo users[2]{};
    std::strcpy(users[0].szNumber, "13800000001");
    std::strcpy(users[0].szName, "张三");
    std::strcpy(users[1].szNumber, "13800000002");
    // The global table borrows this local array, so it must be reset before the test returns.
    UserData = users;
    UserDataNum = 2;

    CXTreeCtrl tree;
    auto* results = new QTreeWidgetItem(&tree, QStringList{"搜索结果(2)"});
    auto* named = new QTreeWidgetItem(results, QStringList{"张三"});
    named->setData(0, CXTreeCtrl::kUserIndexRole, 0);
    auto* unnamed = new QTreeWidgetItem(results, QStringList{"13800000002"});
    unnamed->setData(0, CXTreeCtrl::kUserIndexRole, 1);
    auto* outside = new QTreeWidgetItem(results, QStringList{"?"});
    // Index 7 is past the two records: the tip must be empty, with nothing read beyond the array.
    outside->setData(0, CXTreeCtrl::kUserIndexRole, 7);
    auto* group = new QTreeWidgetItem(&tree, QStringList{"同事"});
    auto* member = new QTreeWidgetItem(group, QStringList{"李四"});
    // With both texts set the first one wins; the row below has only the second and shows that.
    member->setData(0, CXTreeCtrl::kFirstTextRole, "李四");
    member->setData(0, CXTreeCtrl::kSecondTextRole, "13900000000");
    auto* numberOnly = new QTreeWidgetItem(group, QStringList{"x"});
    numberOnly->setData(0, CXTreeCtrl::kSecondTextRole, "13900000001");

    EXPECT_EQ(CXTreeCtrl::TipOf(named), "张三");
    EXPECT_EQ(CXTreeCtrl::TipOf(unnamed), "13800000002");
    EXPECT_EQ(CXTreeCtrl::TipOf(outside), "");
    EXPECT_EQ(CXTreeCtrl::TipOf(member), "李四");
    EXPECT_EQ(CXTreeCtrl::TipOf(numberOnly), "13900000001");
    EXPECT_EQ(CXTreeCtrl::TipOf(group), "") << "a row with children";
    EXPECT_EQ(CXTreeCtrl::TipOf(results), "");
    UserData = nullptr;
    UserDataNum = 0;

    // Space would select the current row; here it does nothing.
    tree.selectionModel()->setCurrentIndex(tree.indexFromItem(group), QItemSelectionModel::NoUpdate);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    app.sendEvent(&tree, &space);
    // NoUpdate made the row current without selecting it, so a selection here could only come from
    // Space.
    EXPECT_FALSE(group->isSelected());
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    app.sendEvent(&tree, &up);
    // The group is the second top-level row, so Up has a row above to move to.
    EXPECT_NE(tree.currentItem(), group) << "other keys still work";
}
