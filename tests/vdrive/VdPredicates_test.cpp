// The drive's item-ID predicates: where an item lies relative to the received shares, limited items,
// system selections, the root prefix and drops onto the item's own folder. Lists are built from
// small items: R the cloud root, S the received shares, and folders by name.
#include "vdrive/Util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The name is also used as the item's id, so two parts with the same letter and name make equal
// items in different lists.
struct Part
{
    char what; // 'R' root, 'S' shares, 'F' folder, 'L' limited folder, 'f' file
    const char16_t* name = u"";
};

// Returns a list the caller must free, or null when there are no parts.
LPITEMIDLIST Build(std::initializer_list<Part> parts)
{
    LPITEMIDLIST list = nullptr;
    for (const Part& p : parts) {
        VDItemFields f;
        f.name = p.name;
        f.id = p.name;
        switch (p.what) {
        case 'R':
            f.kind = VDPIDL_SPECIAL;
            f.name = u"Brindle云盘";
            f.specialIndex = VDSPECIAL_CLOUD_ROOT;
            break;
        case 'S':
            f.kind = VDPIDL_SPECIAL;
            f.name = u"收到的分享";
            f.specialIndex = VDSPECIAL_RECEIVED_SHARES;
            break;
        case 'L':
            f.kind = VDPIDL_CATALOG;
            f.limited = 1;
            break;
        case 'f':
            f.kind = VDPIDL_CONTENT;
            break;
        default:
            f.kind = VDPIDL_CATALOG;
        }
        LPITEMIDLIST item = VDPidlMgr::Create(f);
        // Concatenate makes a new list, so the item and the old list are both freed afterwards. On
        // the first round list is null, and Delete is called with it.
        LPITEMIDLIST joined = VDPidlMgr::Concatenate(list, item);
        VDPidlMgr::Delete(item);
        VDPidlMgr::Delete(list);
        list = joined;
    }
    return list;
}

// Frees every list it built when the test ends, so tests use the pointers without deleting them.
// It must not be copied: both copies would free the same lists.
struct Lists
{
    std::vector<LPITEMIDLIST> owned;
    LPITEMIDLIST operator()(std::initializer_list<Part> parts)
    {
        // Null lists from empty braces are kept too, and the destructor passes them on to Delete.
        owned.push_back(Build(parts));
        return owned.back();
    }
    ~Lists()
    {
        for (LPITEMIDLIST l : owned)
            VDPidlMgr::Delete(l);
    }
};

TEST(VdPredicates, WhereAListLiesUnderTheReceivedShares)
{
    Lists L;
    // The first three answers are the same with or without roots in front. The last one is not: a
    // limited item right below the shares counts as a top item only when the list begins with the
    // shares, so {S, L} is true and {R, S, L} false.
    const struct
    {
        LPITEMIDLIST list;
        bool in, cur, par, top;
    } cases[] = {
        {L({{'R'}, {'S'}}), true, true, false, false},
        {L({{'R'}, {'R'}, {'S'}}), true, true, false, false},
        {L({{'S'}, {'F', u"x"}}), true, false, true, false},
        {L({{'S'}, {'F', u"x"}, {'F', u"y"}}), true, false, false, false},
        {L({{'S'}, {'L', u"x"}}), true, false, true, true},
        {L({{'R'}, {'S'}, {'L', u"x"}}), true, false, true, false},
        {L({{'R'}, {'F', u"a"}}), false, false, false, false},
        {L({{'R'}}), false, false, false, false},
        {nullptr, false, false, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(Util::IsInRevShareDir(c.list), c.in) << i;
        EXPECT_EQ(Util::IsCurRevShareDir(c.list), c.cur) << i;
        EXPECT_EQ(Util::ParIsRevShareDir(c.list), c.par) << i;
        EXPECT_EQ(Util::IsRevShareTopItem(c.list), c.top) << i;
    }
}

TEST(VdPredicates, Selections)
{
    Lists L;
    // These nodes live on the stack and borrow their lists from L, so the chain must never go to
    // DeleteList. It is declared from the tail, as each node needs the address of the next.
    PidlListNode end{nullptr, nullptr};
    PidlListNode root{&end, L({{'R'}})};
    PidlListNode file{&root, L({{'F', u"a"}, {'f', u"b.txt"}})};
    EXPECT_TRUE(Util::IsCurVDsysFolder(&file)); // an ordinary file, then the cloud root
    // Contains the cloud root but ends in an ordinary folder, so it does not count as a system
    // folder.
    PidlListNode plain{nullptr, L({{'R'}, {'F', u"a"}})};
    EXPECT_FALSE(Util::IsCurVDsysFolder(&plain));
    PidlListNode special{nullptr, L({{'R'}, {'S'}})};
    EXPECT_TRUE(Util::IsCurVDsysFolder(&special));

    PidlListNode top{nullptr, L({{'S'}, {'L', u"x"}})};
    // The matching item is in the second node, so a check of the first node alone would not find
    // it.
    PidlListNode first{&top, L({{'F', u"a"}})};
    EXPECT_TRUE(Util::HasRevShareTopItem(&first));
    EXPECT_TRUE(Util::HasLimitedItem(&first));
    EXPECT_FALSE(Util::HasLimitedItem(&plain));
    // The chain ends at the first node without a list.
    PidlListNode stop{&top, nullptr};
    PidlListNode before{&stop, L({{'F', u"a"}})};
    EXPECT_FALSE(Util::HasLimitedItem(&before));
    EXPECT_EQ(Util::IsCurLimitedItem(L({})), 0);
}

TEST(VdPredicates, RootPrefixIsAddedOnce)
{
    Lists L;
    LPITEMIDLIST a = L({{'F', u"a"}});
    // AddMyFilePidl returns a list the caller owns even when the root is already there, so once
    // and twice are both freed below.
    LPITEMIDLIST once = Util::AddMyFilePidl(a);
    LPITEMIDLIST twice = Util::AddMyFilePidl(once);
    ASSERT_TRUE(once && twice);
    // The parent of root and folder is the root alone, which is what GetSpecialIndex needs to name
    // it.
    LPITEMIDLIST root = VDPidlMgr::CopyParent(once);
    EXPECT_EQ(VDPidlMgr::GetSpecialIndex(root), VDSPECIAL_CLOUD_ROOT);
    VDPidlMgr::Delete(root);
    EXPECT_EQ(VDPidlMgr::GetByteSize(twice), VDPidlMgr::GetByteSize(once));
    // Both sizes count a list end and the joined list has one: 240 + 256 - 3 = 493.
    EXPECT_EQ(VDPidlMgr::GetByteSize(once), VDPidlMgr::GetByteSize(a) + VDPidlMgr::GetByteSize(L({{'R'}})) - 3);
    EXPECT_EQ(Util::AddMyFilePidl(nullptr), nullptr);
    VDPidlMgr::Delete(once);
    VDPidlMgr::Delete(twice);
}

TEST(VdPredicates, DropsOntoTheItemsOwnPlace)
{
    Lists L;
    LPITEMIDLIST folder = L({{'F', u"a"}});
    // Built apart from folder, so the first check can hold only if the lists are compared by
    // content and not by address.
    LPITEMIDLIST child = L({{'F', u"a"}, {'F', u"b"}});
    LPITEMIDLIST sibling = L({{'F', u"c"}});
    EXPECT_TRUE(_DragDropInSamePath(child, folder));  // onto its own folder
    EXPECT_TRUE(_DragDropInSamePath(folder, folder)); // onto itself
    EXPECT_FALSE(_DragDropInSamePath(folder, sibling));
    EXPECT_FALSE(_DragDropInSamePath(child, sibling));
    EXPECT_FALSE(_DragDropInSamePath(nullptr, folder));
}

} // namespace
