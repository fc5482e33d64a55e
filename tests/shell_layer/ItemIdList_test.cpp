// Item-ID lists: the walkers over lists a folder made, and the bounded walk that bytes from outside go
// through (a cb running past its buffer, a cb of 1 or a missing terminator refuses the list).
#include "platform/shell/ItemIdList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A list from item payloads: each item is cb (2 bytes) + payload, then the terminator.
std::string ListOf(const std::vector<std::string>& payloads)
{
    std::string bytes;
    for (const std::string& p : payloads) {
        // The size counts its own two bytes, so "bcd" gives 5. It is stored low byte first.
        const size_t cb = p.size() + 2;
        bytes.push_back(static_cast<char>(cb & 0xFF));
        bytes.push_back(static_cast<char>(cb >> 8));
        bytes += p;
    }
    // A size of zero ends the list.
    bytes.append(2, '\0');
    return bytes;
}

// The result points into the string's own buffer, so the string must outlive it and stay
// unchanged.
PCUIDLIST_RELATIVE AsList(const std::string& bytes)
{
    return reinterpret_cast<PCUIDLIST_RELATIVE>(bytes.data());
}

// Copies a whole list with its terminator, so the result can be compared directly with what ListOf
// makes.
std::string Bytes(PCUIDLIST_RELATIVE pidl)
{
    return std::string(reinterpret_cast<const char*>(pidl), ILGetSize(pidl));
}

// Lets a unique_ptr free the lists that the IL functions allocate through ILFree.
struct ListDeleter
{
    void operator()(ITEMIDLIST* p) const { ILFree(p); }
};
using ListPtr = std::unique_ptr<ITEMIDLIST, ListDeleter>;

TEST(ItemIdList, WalksTheItemsOfAList)
{
    const std::string list = ListOf({"a", "bcd", "ef"});
    PCUIDLIST_RELATIVE pidl = AsList(list);
    EXPECT_EQ(ILGetSize(pidl), list.size());
    EXPECT_EQ(ILCount(pidl), 3u);
    EXPECT_FALSE(ILIsEmpty(pidl));
    PCUIDLIST_RELATIVE second = ILGetNext(pidl);
    // The items are 3, 5 and 4 bytes long, so they start at 0, 3 and 8. The terminator is at 12
    // and the list's size is 14.
    EXPECT_EQ(reinterpret_cast<const char*>(second), list.data() + 3);
    EXPECT_EQ(reinterpret_cast<const char*>(ILFindLastID(pidl)), list.data() + 3 + 5);
    EXPECT_TRUE(ILIsEmpty(ILGetNext(ILFindLastID(pidl))));
    EXPECT_EQ(ILGetNext(ILGetNext(ILFindLastID(pidl))), nullptr) << "no step past the terminator";

    const std::string empty = ListOf({});
    EXPECT_TRUE(ILIsEmpty(AsList(empty)));
    EXPECT_EQ(ILGetSize(AsList(empty)), 2u);
    // With no item to find, the result is the start of the list, which is its terminator.
    EXPECT_EQ(ILFindLastID(AsList(empty)), AsList(empty));
    EXPECT_EQ(ILGetSize(nullptr), 0u);
    EXPECT_TRUE(ILIsEmpty(nullptr));
    EXPECT_EQ(ILFindLastID(nullptr), nullptr);
}

TEST(ItemIdList, CopiesCombinesAndCutsLists)
{
    const std::string folder = ListOf({"root", "dir"});
    const std::string item = ListOf({"file"});
    ListPtr combined(ILCombine(AsList(folder), AsList(item)));
    EXPECT_EQ(Bytes(combined.get()), ListOf({"root", "dir", "file"}));
    // The temporary ListPtr lives until the whole statement ends, so Bytes has copied the list
    // before it is freed.
    EXPECT_EQ(Bytes(ListPtr(ILCombine(nullptr, AsList(item))).get()), item);
    EXPECT_EQ(Bytes(ListPtr(ILCombine(AsList(folder), nullptr)).get()), folder);
    EXPECT_EQ(ILCombine(nullptr, nullptr), nullptr);
    EXPECT_EQ(Bytes(ListPtr(ILClone(AsList(folder))).get()), folder);
    EXPECT_EQ(Bytes(ListPtr(ILCloneFirst(AsList(folder))).get()), ListOf({"root"}));
    EXPECT_EQ(Bytes(ListPtr(ILCreateItem("xyz", 3)).get()), ListOf({"xyz"}));
    // The size would be 0xFFFE + 2 = 0x10000. The refusal must come before the payload is read, as
    // the literal is far shorter than the length given.
    EXPECT_EQ(ILCreateItem("x", 0xFFFE), nullptr) << "cb would not fit in 16 bits";

    // With true, the parent must be exactly one item above the child. The folder is, while "root"
    // alone, two items above, is not.
    EXPECT_TRUE(ILIsParent(AsList(folder), combined.get(), true));
    EXPECT_TRUE(ILIsParent(AsList(folder), combined.get(), false));
    EXPECT_FALSE(ILIsParent(AsList(ListOf({"root"})), combined.get(), true));
    // "dix" has the same length as "dir", so the items' bytes must be compared and not just their
    // sizes.
    EXPECT_FALSE(ILIsParent(AsList(ListOf({"root", "dix"})), combined.get(), false));
    // The child found lies inside the combined list, so it is not freed by itself.
    EXPECT_EQ(Bytes(ILFindChild(AsList(folder), combined.get())), item);

    // The list is cut in place. It has three items, so three removals succeed and a fourth has
    // nothing left to remove.
    ASSERT_TRUE(ILRemoveLastID(combined.get()));
    EXPECT_TRUE(ILIsEqual(combined.get(), AsList(folder)));
    ASSERT_TRUE(ILRemoveLastID(combined.get()));
    ASSERT_TRUE(ILRemoveLastID(combined.get()));
    EXPECT_FALSE(ILRemoveLastID(combined.get()));
    EXPECT_TRUE(ILIsEmpty(combined.get()));
}

TEST(ItemIdList, BoundedWalkRefusesAListThatRunsPastItsBuffer)
{
    const std::string good = ListOf({"one", "two"});
    // An expected size of 0 means refused. The byte strings carry explicit lengths because a zero
    // byte would otherwise end them. A size of 1 is less than the size field itself, and the
    // second item's size of 0x7FFF reaches far beyond the 9 bytes given.
    const struct
    {
        const char* name;
        std::string bytes;
        size_t expected;
    } cases[] = {
        {"well formed", good, good.size()},
        {"bytes after the terminator are not the list's", good + "tail", good.size()},
        {"empty list", ListOf({}), 2},
        {"cb past the end", std::string("\x09\x00" "abc", 5), 0},
        {"second cb past the end", std::string("\x03\x00" "a" "\xFF\x7F" "bb\x00\x00", 9), 0},
        {"cb of one", std::string("\x01\x00\x00\x00", 4), 0},
        {"no terminator", good.substr(0, good.size() - 2), 0},
        {"half a terminator", good.substr(0, good.size() - 1), 0},
        {"nothing", std::string(), 0},
        {"one byte", std::string("\x00", 1), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ILCheckSize(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
        // The checked copy must accept exactly the inputs that ILCheckSize accepts, and must leave
        // out bytes behind the terminator such as "tail".
        ListPtr copy(ILCloneChecked(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(copy != nullptr, c.expected != 0) << c.name;
        if (copy)
            EXPECT_EQ(Bytes(copy.get()), c.bytes.substr(0, c.expected)) << c.name;
    }
    EXPECT_EQ(ILCheckSize(nullptr, 10), 0u);
    // The list has two items, so a limit of one refuses it although it is well formed.
    EXPECT_EQ(ILCheckSize(good.data(), good.size(), 1), 0u) << "more items than the caller allows";
}

} // namespace
