// The blocks a data object hands out: file lists (CF_HDROP), shell item lists (CIDA) and STRRET names;
// each written and read back, and each refused when a length or offset runs past its block.
#include "platform/com/TaskMem.h"
#include "platform/shell/DropFiles.h"
#include "platform/shell/IdListArray.h"
#include "platform/shell/StrRet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds each kind of block, compares its raw bytes with the expected layout, parses it back, and
// then damages copies of it to see them refused. BlockBytes copies a block into a string, so a
// test can free the block and still cut or alter its bytes. ListOf makes the item lists that go
// into the shell item list. Output variables often start with stale contents, because a parse must
// also clear what it was given.
std::string BlockBytes(HGLOBAL block)
{
    return std::string(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
}

TEST(DropFiles, FileListRoundTripsInTheSystemsLayout)
{
    const std::vector<std::u16string> paths = {u"/home/u/a.txt", u"/home/u/文件夹"};
    HGLOBAL block = CDropFiles::Build(paths);
    ASSERT_NE(block, nullptr);
    const std::string bytes = BlockBytes(block);
    // The header takes 20 bytes. The paths have 13 and 11 characters, each with a terminator, and
    // one more terminator ends the list: 27 characters of two bytes, so 74 bytes in all.
    ASSERT_EQ(bytes.size(), 20 + (13 + 1 + 11 + 1 + 1) * 2u);
    DROPFILES header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The offset counts from the start of the block, so 20 puts the first path right behind the
    // header.
    EXPECT_EQ(header.pFiles, 20u);
    EXPECT_EQ(header.fWide, 1);
    std::vector<std::u16string> read;
    ASSERT_TRUE(CDropFiles::Parse(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read, paths);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileW(block, 0xFFFFFFFFu, nullptr, 0), 2u);
    char16_t buffer[8];
    // Eight characters hold seven of the name and the terminator, so the eleven-character path is
    // cut to "/home/u".
    EXPECT_EQ(DragQueryFileW(block, 1, buffer, 8), 7u) << "cut to the buffer";
    EXPECT_EQ(std::u16string(buffer), u"/home/u");
    // The indexes are 0 and 1, so 2 is past the last file and yields 0.
    EXPECT_EQ(DragQueryFileW(block, 2, buffer, 8), 0u);
    GlobalFree(block);

    HGLOBAL none = CDropFiles::Build({});
    // An empty list is valid and must parse, but the parse has to drop the entry already in the
    // vector.
    std::vector<std::u16string> nothing{u"x"};
    EXPECT_TRUE(CDropFiles::Parse(GlobalLock(none), GlobalSize(none), nothing));
    EXPECT_TRUE(nothing.empty());
    GlobalFree(none);
}

TEST(DropFiles, MalformedFileListsAreRefused)
{
    // This block has 34 bytes: the 20-byte header, two paths of three characters with their
    // terminators, and the final terminator.
    HGLOBAL block = CDropFiles::Build({u"/a", u"/b"});
    const std::string good = BlockBytes(block);
    GlobalFree(block);
    std::string offsetPast = good;
    // The first byte is the low byte of pFiles, so the offset goes from 20 to 240, far past the 34
    // bytes.
    offsetPast[0] = static_cast<char>(0xF0);
    std::string offsetInHeader = good;
    offsetInHeader[0] = 4;
    // Cutting at 24 leaves "/a" without its terminator. Cutting two bytes off the end leaves both
    // paths whole and drops just the terminator that closes the list.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no final terminator", good.substr(0, good.size() - 2)},
        {"a path cut off", good.substr(0, 24)},
        {"header only, short", good.substr(0, 19)},
        {"offset past the block", offsetPast},
        {"offset inside the header", offsetInHeader},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> paths{u"stale"};
        EXPECT_FALSE(CDropFiles::Parse(c.bytes.data(), c.bytes.size(), paths)) << c.name;
        EXPECT_TRUE(paths.empty()) << c.name;
    }
}

std::string ListOf(const std::vector<std::string>& payloads)
{
    std::string bytes;
    for (const std::string& p : payloads) {
        // The size counts its own two bytes, so "root" gives 6. The high byte is written as zero,
        // which limits a payload to 253 bytes.
        bytes.push_back(static_cast<char>(p.size() + 2));
        bytes.push_back('\0');
        bytes += p;
    }
    return bytes.append(2, '\0');
}

TEST(IdListArray, ShellItemListRoundTripsAndRefusesBadOffsets)
{
    const std::string folder = ListOf({"root", "dir"});
    const std::string a = ListOf({"a"});
    const std::string b = ListOf({"bb", "c"});
    HGLOBAL block = CIdListArray::Build(reinterpret_cast<PCIDLIST_ABSOLUTE>(folder.data()),
                                        {reinterpret_cast<PCUIDLIST_RELATIVE>(a.data()),
                                         reinterpret_cast<PCUIDLIST_RELATIVE>(b.data())});
    ASSERT_NE(block, nullptr);
    const std::string bytes = BlockBytes(block);
    GlobalFree(block);
    const UINT* offsets = nullptr;
    // The header is copied into aligned integers: the item count, then the folder's offset, then
    // one offset for each of the two items.
    UINT header[4];
    std::memcpy(header, bytes.data(), sizeof header);
    offsets = header + 1;
    EXPECT_EQ(header[0], 2u);
    EXPECT_EQ(offsets[0], 16u);
    // The folder list is 6 + 5 + 2 = 13 bytes long, so the first item list starts at 29.
    EXPECT_EQ(offsets[1], 16u + folder.size());

    PIDLIST_ABSOLUTE readFolder = nullptr;
    std::vector<PIDLIST_RELATIVE> items;
    ASSERT_TRUE(CIdListArray::Parse(bytes.data(), bytes.size(), &readFolder, items));
    ASSERT_EQ(items.size(), 2u);
    // The parsed lists are copies that the caller owns, so they are freed below with ILFree.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readFolder), ILGetSize(readFolder)), folder);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[1]), ILGetSize(items[1])), b);
    ILFree(readFolder);
    for (PIDLIST_RELATIVE item : items)
        ILFree(item);

    std::string countTooBig = bytes;
    // Nine items would need a count and ten offsets, 44 bytes, one more than the block's 43.
    countTooBig[0] = 9;
    std::string offsetPast = bytes;
    // Byte 8 is the low byte of the first item's offset, which goes from 29 to 255.
    offsetPast[8] = static_cast<char>(0xFF);
    std::string listCut = bytes.substr(0, bytes.size() - 1);
    for (const std::string& bad : {countTooBig, offsetPast, listCut, bytes.substr(0, 3)}) {
        // A null entry makes the clearing visible without leaving anything to free.
        items.assign(1, nullptr);
        EXPECT_FALSE(CIdListArray::Parse(bad.data(), bad.size(), &readFolder, items));
        EXPECT_EQ(readFolder, nullptr);
        EXPECT_TRUE(items.empty());
    }
}

TEST(StrRet, NamesOfEachKindAreReadAndWideOnesFreed)
{
    STRRET wide{};
    wide.uType = STRRET_WSTR;
    wide.pOleStr = SHStrDupW(u"云盘");
    std::u16string out;
    ASSERT_EQ(StrRetToString(&wide, nullptr, out), S_OK);
    EXPECT_EQ(out, u"云盘");
    // Reading a wide name uses it up: its task memory is freed and the pointer is set to null, so
    // it cannot be freed twice.
    EXPECT_EQ(wide.pOleStr, nullptr);

    STRRET narrow{};
    narrow.uType = STRRET_CSTR;
    std::strcpy(narrow.cStr, "plain");
    char16_t buffer[4];
    // Four characters hold three of the name and the terminator, and the cut still counts as
    // success.
    ASSERT_EQ(StrRetToBufW(&narrow, nullptr, buffer, 4), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"pla");

    // The item's size is 8: two bytes of size, four of name and two zeros. The offset counts from
    // the item's start, so 2 is the first letter.
    const std::string item = std::string("\x08\x00", 2) + "name" + std::string("\x00\x00\x00", 3);
    STRRET offset{};
    offset.uType = STRRET_OFFSET;
    offset.uOffset = 2;
    ASSERT_EQ(StrRetToString(&offset, reinterpret_cast<PCUITEMID_CHILD>(item.data()), out), S_OK);
    EXPECT_EQ(out, u"name");
    // Offset 8 equals the item's size, so it is the first byte that no longer belongs to the item.
    offset.uOffset = 8;
    EXPECT_EQ(StrRetToString(&offset, reinterpret_cast<PCUITEMID_CHILD>(item.data()), out), E_FAIL)
        << "an offset outside the item";
    // Here the size is 6, so the item ends right after the last letter. The zeros that follow are
    // the list's terminator and must not be taken as the end of the name.
    const std::string unterminated = std::string("\x06\x00", 2) + "name" + std::string("\x00\x00", 2);
    offset.uOffset = 2;
    EXPECT_EQ(StrRetToString(&offset, reinterpret_cast<PCUITEMID_CHILD>(unterminated.data()), out), E_FAIL)
        << "a name that runs to the item's end";
}

} // namespace
