// Drops on the cloud drive without a cloud: local files checked and handed to a recording upload job,
// the "NSEDRAGDROP" block read with every bound checked, the format enumerator, the data object's file
// list (one download job per paste) and the copy hook's hand-over of the destination.
#include "vdrive/IVDDataObject.h"
#include "vdrive/IVDDropSource.h"
#include "vdrive/IVDEnumFmtEtc.h"
#include "vdrive/IVDShellFolder.h"
#include "vdrive/TCopyHook.h"
#include "vdrive/VDDownloadHandOver.h"
#include "vdrive/VDDropFolder.h"
#include "vdrive/VDDragDropBlock.h"
#include "vdrive/VDDropSeams.h"
#include "vdrive/VDModule.h"

#include "platform/core/TextCodec.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DropFiles.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <future>
#include <string>
#include <vector>

namespace {

// The fakes below are installed as plain function pointers and have no object to keep state in, so
// what they receive lands in one global. It outlives each test, so whoever counts entries must
// first reset it with g_recorded = {}.
struct Recorded
{
    std::vector<std::u16string> messages;
    std::vector<VDUploadHandOver> uploads;
    std::vector<VDDownloadStart> downloads;
};
Recorded g_recorded;

// Drops the caption and the error flag, so the tests can check only the text and the number of
// messages.
void RecordMessage(const std::u16string& text, const std::u16string& /*caption*/, bool /*error*/)
{
    g_recorded.messages.push_back(text);
}

// Stores a copy of the hand-over, which lets a test inspect the whole folder tree after the drop
// call has returned. Nothing is sent anywhere.
int RecordUpload(const VDUploadHandOver& handOver)
{
    g_recorded.uploads.push_back(handOver);
    return 0;
}

// Only compared as text: the recording starter returns it, and the paste test expects to find the
// same path in the file list.
constexpr char kFakePlaceholder[] = "/nowhere/$VD$SLDL$/1-1/$$LumenfoldDownload";

std::string RecordDownload(const VDDownloadStart& start)
{
    g_recorded.downloads.push_back(start);
    return kFakePlaceholder;
}

// The caller owns the returned list and has to free it with VDPidlMgr::Delete.
LPITEMIDLIST Catalog(std::u16string_view name, std::u16string_view id)
{
    VDItemFields f;
    f.kind = VDPIDL_CATALOG;
    f.name = name;
    f.id = id;
    return VDPidlMgr::Create(f);
}

LPITEMIDLIST Content(std::u16string_view name, std::u16string_view id)
{
    VDItemFields f;
    f.kind = VDPIDL_CONTENT;
    f.name = name;
    f.id = id;
    f.size = 10;
    return VDPidlMgr::Create(f);
}

// Runs a real folder object against real files in a temporary directory, with only the message box
// and the upload start replaced. The setters return the function that was installed before; it is
// kept in m_message and m_upload so that TearDown can put it back for the tests that follow.
class VdLocalDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_recorded = {};
        m_message = vddrop::SetMessage(&RecordMessage);
        m_upload = vddrop::SetUploadStarter(&RecordUpload);
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_folder)));
        m_target = Catalog(u"目标", u"11111111111111111111");
    }
    void TearDown() override
    {
        VDPidlMgr::Delete(m_target);
        m_folder->Release();
        vddrop::SetMessage(m_message);
        vddrop::SetUploadStarter(m_upload);
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_dir.File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Creates a file of the wanted length without writing data: ftruncate only extends it, so on a
    // file system with sparse files a length near 4 GB takes almost no disk space or time.
    std::string Sparse(const std::string& name, off_t size)
    {
        const std::string path = m_dir.File(name);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    // Sends the paths through the same block format a file manager would supply, converted to
    // UTF-16. The block remains the property of this helper, which frees it after the call
    // whatever the result, so _DoDrop_HDROP must only read it.
    HRESULT Drop(const std::vector<std::string>& paths, int mode = 1)
    {
        std::vector<std::u16string> wide;
        for (const std::string& path : paths)
            wide.push_back(plat::TextCodec::Utf8ToUtf16(path));
        HGLOBAL block = CDropFiles::Build(wide);
        const HRESULT hr = m_folder->_DoDrop_HDROP(block, mode, m_target);
        GlobalFree(block);
        return hr;
    }

    testsupport::TempDir m_dir;
    CIVDShellFolder* m_folder = nullptr;
    LPITEMIDLIST m_target = nullptr;
    VDDropMessageFn m_message = nullptr;
    VDUploadStarterFn m_upload = nullptr;
};

TEST_F(VdLocalDrop, OneRefusedItemStopsTheWholeDropWithItsMessage)
{
    const std::string a = Write("a.txt", "aaa");
    const std::string b = Write("b.txt", "bbbb");
    const std::string hidden = Write(".hidden", "h");
    const std::string empty = Write("empty.txt", "");
    // Opening a FIFO for reading normally blocks until a writer turns up, and none ever does here.
    // A drop that opened it, instead of judging it by its file type, would hang the test.
    const std::string fifo = m_dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        const char* what;
        std::vector<std::string> paths;
        int textId;
        HRESULT result;
    };
    // In the first case the hidden file stands between two acceptable ones, so neither an item
    // accepted before it nor one still to come may lead to a partial upload.
    const Case cases[] = {
        {"a hidden file among normal ones", {a, hidden, b}, 127, S_FALSE},
        {"a FIFO is a system item, never opened", {a, fifo}, 127, S_FALSE},
        {"only an empty file", {empty}, 133, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed for each case: without it the second case would see two messages and fail the
        // count of one.
        g_recorded = {};
        // S_FALSE counts as success for the SUCCEEDED macro, so the exact value has to be compared
        // to tell a refused drop from an accepted one.
        EXPECT_EQ(Drop(c.paths), c.result);
        ASSERT_EQ(g_recorded.messages.size(), 1u);
        EXPECT_EQ(g_recorded.messages[0], VDModule::LoadString(c.textId));
        EXPECT_TRUE(g_recorded.uploads.empty());
    }
}

TEST_F(VdLocalDrop, AGoneDroppedPathIsReportedAsUnopenableNotAsHidden)
{
    const std::string gone = m_dir.File("gone.txt");
    EXPECT_EQ(Drop({Write("a.txt", "a"), gone}), S_FALSE);
    ASSERT_EQ(g_recorded.messages.size(), 1u);
    // The message is put together from text 131, the path as dropped and text 130, so the user
    // learns which item is gone.
    EXPECT_EQ(g_recorded.messages[0],
              VDModule::LoadString(131) + plat::TextCodec::Utf8ToUtf16(gone) + VDModule::LoadString(130));
    EXPECT_TRUE(g_recorded.uploads.empty());
}

TEST_F(VdLocalDrop, TheSizeLimitIsFourGigabytesLessOneByte)
{
    // The two sizes sit on either side of the bound: 4294967295 (2^32 - 1) is already refused, and
    // 4294967294 is the largest size accepted.
    const std::string tooBig = Sparse("big", 4294967295LL);
    const std::string fits = Sparse("fits", 4294967294LL);
    EXPECT_EQ(Drop({tooBig}), S_FALSE);
    ASSERT_EQ(g_recorded.messages.size(), 1u);
    EXPECT_EQ(g_recorded.messages[0], VDModule::LoadString(134));
    g_recorded = {};
    EXPECT_EQ(Drop({fits}), S_OK);
    EXPECT_TRUE(g_recorded.messages.empty());
    ASSERT_EQ(g_recorded.uploads.size(), 1u);
    // This total is above 2147483647, so passing it through a signed 32-bit integer would turn it
    // into -2 and fail here.
    EXPECT_EQ(g_recorded.uploads[0].totalBytes, 4294967294LL);
    EXPECT_EQ(g_recorded.uploads[0].root.files, std::vector<std::string>{fits});
}

TEST_F(VdLocalDrop, AFolderIsWalkedWithoutDotNamesLoopsOrFifosAndItsPathsGoWhereTheJobReadsThem)
{
    const std::string top = m_dir.File("top");
    const std::string file = Write("top/one.txt", "1");
    Write("top/.dot.txt", "dot");
    const std::string inner = Write("top/sub/two.txt", "22");
    ASSERT_EQ(::mkfifo((top + "/sub/pipe").c_str(), 0600), 0);
    // A link back up the tree and a link to a file.
    ASSERT_EQ(::symlink(top.c_str(), (top + "/sub/loop").c_str()), 0);
    // The loop link leads back to top, so a walk that followed it would come round to the same
    // folders again and again. The file link is kept, and under its own path rather than that of
    // one.txt.
    ASSERT_EQ(::symlink(file.c_str(), (top + "/sub/link.txt").c_str()), 0);
    const std::string direct = Write(".direct.txt", "x");
    (void)direct;

    EXPECT_EQ(Drop({top}, 1), S_OK);
    EXPECT_TRUE(g_recorded.messages.empty());
    ASSERT_EQ(g_recorded.uploads.size(), 1u);
    const VDUploadHandOver& up = g_recorded.uploads[0];
    EXPECT_EQ(up.dropMode, 1);
    // The root stands for the drop target: it has the target's catalog id and no local path. The
    // dropped folder beneath it is the reverse, with a local path and an empty id.
    EXPECT_EQ(up.root.catalogId, "11111111111111111111");
    EXPECT_TRUE(up.root.localPath.empty());
    ASSERT_EQ(up.root.folders.size(), 1u);
    const FileTreeNode& node = up.root.folders[0];
    EXPECT_TRUE(node.catalogId.empty());
    EXPECT_EQ(node.localPath, top);
    EXPECT_EQ(node.files, std::vector<std::string>{file});
    ASSERT_EQ(node.folders.size(), 1u);
    EXPECT_EQ(node.folders[0].localPath, top + "/sub");
    std::vector<std::string> subFiles = node.folders[0].files;
    // A directory listing has no guaranteed order, so the names are sorted before the comparison;
    // link.txt then comes ahead of two.txt.
    std::sort(subFiles.begin(), subFiles.end());
    EXPECT_EQ(subFiles, (std::vector<std::string>{top + "/sub/link.txt", inner}));
    EXPECT_TRUE(node.folders[0].folders.empty());
    // Counts one.txt, two.txt and link.txt across both levels. The dot file, the FIFO and the loop
    // link add nothing.
    EXPECT_EQ(up.fileCount, 3);
}

TEST_F(VdLocalDrop, AnUnlistableSubFolderStopsTheDropAsAnUnopenableItem)
{
    // Permission bits do not stop root from listing a folder, so the refusal could not be
    // provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    const std::string top = m_dir.File("top");
    Write("top/one.txt", "1");
    Write("top/closed/two.txt", "2");
    // Mode 0 takes away the right to list the folder. The mode is restored straight after the
    // drop, ahead of the ASSERT that may leave the test early, because a closed folder could not
    // be emptied when the temporary tree is removed.
    ASSERT_EQ(::chmod((top + "/closed").c_str(), 0), 0);
    EXPECT_EQ(Drop({top}), S_FALSE);
    ::chmod((top + "/closed").c_str(), 0700);
    ASSERT_EQ(g_recorded.messages.size(), 1u);
    // Unlike the message for a vanished dropped path, this one has no path between the two texts.
    EXPECT_EQ(g_recorded.messages[0], VDModule::LoadString(131) + VDModule::LoadString(130));
    EXPECT_TRUE(g_recorded.uploads.empty());
}

TEST(VdDragBlock, MalformedBlocksAreRefusedWholeAndSendNothing)
{
    LPITEMIDLIST a = Catalog(u"甲", u"a1");
    LPITEMIDLIST b = Content(u"乙.txt", u"b1");
    // The nodes live on the stack and only point at the lists, which are freed at the end of the
    // test. The second is declared first because the first links to it; the block then holds a
    // followed by b.
    PidlListNode second{nullptr, b};
    PidlListNode first{&second, a};
    HGLOBAL block = vddrag::BuildBlock(&first);
    ASSERT_NE(block, nullptr);
    const size_t size = GlobalSize(block);
    std::vector<uint8_t> good(size);
    std::memcpy(good.data(), GlobalLock(block), size);
    GlobalUnlock(block);
    GlobalFree(block);
    std::vector<LPCITEMIDLIST> lists;
    ASSERT_EQ(vddrag::ParseBlock(good.data(), good.size(), lists), S_OK);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(lists[1])), u"b1");

    // Takes the bytes by value, so good stays intact for the other cases, and overwrites the
    // 4-byte total at the start of the block.
    const auto withTotal = [](std::vector<uint8_t> bytes, uint32_t total) {
        std::memcpy(bytes.data(), &total, 4);
        return bytes;
    };
    const size_t firstSize = VDPidlMgr::GetByteSize(a);
    // The lists follow the 4-byte total back to back, so offset 4 + firstSize is the 16-bit cb
    // that opens the second list. Zeroing both bytes makes that list end at once, although the
    // total still declares more data behind it.
    std::vector<uint8_t> zeroCb = good;
    zeroCb[4 + firstSize] = 0;
    zeroCb[4 + firstSize + 1] = 0;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The size reported to the parser, kept apart from the vector's own length so that the
        // last case can claim 3 bytes, too few even for the total.
        size_t medium;
    };
    // Taking 5 off the total puts the declared end inside the second list, which no longer fits,
    // although its bytes are all present in the medium.
    const Case cases[] = {
        {"a list crossing the declared end", withTotal(good, static_cast<uint32_t>(good.size() - 5)), good.size()},
        {"a total beyond the medium", withTotal(good, static_cast<uint32_t>(good.size() + 100)), good.size()},
        {"a cb of 0 before the end", zeroCb, zeroCb.size()},
        {"a total below its own 4 bytes", withTotal(good, 2), good.size()},
        {"a medium shorter than the count", good, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vddrag::ParseBlock(c.bytes.data(), c.medium, lists), E_INVALIDARG);
        // The vector still holds two lists from the good parse when the first case runs, so a
        // refusal has to clear earlier results as well as add none.
        EXPECT_TRUE(lists.empty());
    }

    // Through the folder's paste: refused before any message or request.
    g_recorded = {};
    // This test does not use the fixture, so it installs the recorder and restores the previous
    // function itself.
    const VDDropMessageFn message = vddrop::SetMessage(&RecordMessage);
    CIVDShellFolder* folder = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
    LPITEMIDLIST target = Catalog(u"目标", u"t1");
    HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, zeroCb.size());
    std::memcpy(GlobalLock(bad), zeroCb.data(), zeroCb.size());
    GlobalUnlock(bad);
    folder->m_bDragDrop = 0;
    EXPECT_EQ(folder->_DoDrop_NSEDRAGDROP(bad, 10, target), E_INVALIDARG);
    EXPECT_TRUE(g_recorded.messages.empty());
    GlobalFree(bad);
    VDPidlMgr::Delete(target);
    folder->Release();
    vddrop::SetMessage(message);
    VDPidlMgr::Delete(a);
    VDPidlMgr::Delete(b);
}

TEST(VdEnumFmtEtc, NextGivesOneFormatPerCallThenNone)
{
    CIVDEnumFmtEtc* formats = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&formats)));
    FORMATETC got[10] = {};
    // Starts at a value no call should return, which shows that Next really writes the count.
    ULONG fetched = 99;
    // Ten formats are asked for, yet one comes back with S_OK. A caller has to go by the fetched
    // count and keep calling until S_FALSE.
    EXPECT_EQ(formats->Next(10, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, vddrag::NseFormat());
    EXPECT_EQ(formats->Next(10, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].cfFormat, CF_HDROP);
    EXPECT_EQ(got[0].tymed, TYMED_HGLOBAL);
    EXPECT_EQ(got[0].lindex, -1);
    EXPECT_EQ(formats->Next(10, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // The enumerator stands at its end here, so the S_OK below is possible only if Reset moves it
    // back to the first format.
    formats->Reset();
    EXPECT_EQ(formats->Next(1, got, &fetched), S_OK);
    formats->Release();
}

TEST(VdDataObject, APasteStartsOneDownloadAndADragOverTheDriveNone)
{
    g_recorded = {};
    const VDDownloadStarter starter = vddownload::SetStarter(&RecordDownload);
    CIVDShellFolder* folder = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
    LPITEMIDLIST file = Content(u"a.txt", u"f1");
    PidlListNode items{nullptr, file};

    // A cut on the clipboard, asked twice by the paste target.
    IDataObject* cut = nullptr;
    ASSERT_EQ(VDMakeDataObject(folder, &items, 2, nullptr, &cut), S_OK);
    FORMATETC hdrop{static_cast<CLIPFORMAT>(CF_HDROP), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Both requests must yield the same placeholder, while the starter is called only for the
    // first. Each request fills a medium of its own, which is released here once the paths have
    // been parsed out of it.
    for (int ask = 0; ask < 2; ++ask) {
        STGMEDIUM medium{};
        ASSERT_EQ(cut->GetData(&hdrop, &medium), S_OK);
        std::vector<std::u16string> paths;
        ASSERT_TRUE(CDropFiles::Parse(GlobalLock(medium.hGlobal), GlobalSize(medium.hGlobal), paths));
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(plat::TextCodec::Utf16ToUtf8(paths[0]), kFakePlaceholder);
    }
    ASSERT_EQ(g_recorded.downloads.size(), 1u);
    EXPECT_EQ(g_recorded.downloads[0].mode, 2);
    EXPECT_TRUE(g_recorded.downloads[0].cutDownload);
    EXPECT_EQ(cut->QueryGetData(&hdrop), S_OK);
    FORMATETC text{static_cast<CLIPFORMAT>(CF_TEXT), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(cut->QueryGetData(&text), DV_E_FORMATETC);
    cut->Release();

    // A drag whose drop took the private block first: the file list asked afterwards starts nothing.
    CIVDDropSource* source = nullptr;
    // The drag differs from the cut in having a drop source, which is given to the data object and
    // also asked directly below.
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&source)));
    IDataObject* drag = nullptr;
    ASSERT_EQ(VDMakeDataObject(folder, &items, 0, source, &drag), S_OK);
    FORMATETC nse{static_cast<CLIPFORMAT>(vddrag::NseFormat()), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(drag->GetData(&nse, &medium), S_OK);
    ReleaseStgMedium(&medium);
    // No Escape and no mouse button held means that the button was let go, so the drag ends in a
    // drop.
    EXPECT_EQ(source->QueryContinueDrag(0, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(drag->GetData(&hdrop, &medium), E_UNEXPECTED);
    // The one entry is still the download started by the cut; the drag has added none.
    EXPECT_EQ(g_recorded.downloads.size(), 1u);
    // Escape wins even while the left button is still down; with the button down and no Escape,
    // the drag simply goes on.
    EXPECT_EQ(source->QueryContinueDrag(1, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(0, MK_LBUTTON), S_OK);
    drag->Release();
    source->Release();

    folder->Release();
    VDPidlMgr::Delete(file);
    vddownload::SetStarter(starter);
}

TEST(VdCopyHook, OnlyACopyOrMoveOfAPlaceholderIsRefusedAndHandsItsDestinationToItsJob)
{
    std::string firstPlaceholder;
    std::string secondPlaceholder;
    // Each slot gives a non-zero id for its job and a placeholder path of its own, by which the
    // hook later finds the slot again.
    const uint64_t first = vddrop::OpenSlot(&firstPlaceholder);
    const uint64_t second = vddrop::OpenSlot(&secondPlaceholder);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    CTCopyHook* hook = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&hook)));
    const std::u16string source = plat::TextCodec::Utf8ToUtf16(firstPlaceholder);
    const std::u16string other = u"/home/someone/photos";
    const std::u16string dest = u"/home/someone/desk";
    // IDYES lets the shell carry on. The other path is no placeholder, and renaming or deleting a
    // placeholder is not a paste; a delete has no destination at all, hence the null.
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_COPY, 0, other.c_str(), 0, dest.c_str(), 0), IDYES);
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_RENAME, 0, source.c_str(), 0, dest.c_str(), 0), IDYES);
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_DELETE, 0, source.c_str(), 0, nullptr, 0), IDYES);
    // An empty string means that no destination has arrived, so none of the three calls above may
    // have stored one.
    EXPECT_EQ(vddrop::GetDownLoadDir(first), "");

    // Two drags ending together: each job gets the destination of its own placeholder.
    const std::u16string elsewhere = u"/home/someone/other";
    // The second placeholder is reported before the first, so matching by order of opening would
    // swap the two destinations. IDNO keeps the shell from copying the placeholder itself.
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_MOVE, 0, plat::TextCodec::Utf8ToUtf16(secondPlaceholder).c_str(), 0,
                                 elsewhere.c_str(), 0),
              IDNO);
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_COPY, 0, source.c_str(), 0, dest.c_str(), 0), IDNO);
    EXPECT_EQ(vddrop::GetDownLoadDir(first), "/home/someone/desk");
    EXPECT_EQ(vddrop::GetDownLoadDir(second), "/home/someone/other");

    // A job that gave up: its placeholder's copy is still refused, and the destination goes nowhere.
    vddrop::CloseSlot(first);
    EXPECT_EQ(hook->CopyCallback(nullptr, FO_COPY, 0, source.c_str(), 0, dest.c_str(), 0), IDNO);
    // Closing the slot also discards the destination stored earlier, and the late copy must not
    // bring it back.
    EXPECT_EQ(vddrop::GetDownLoadDir(first), "");
    vddrop::CloseSlot(second);
    hook->Release();
}

} // namespace
