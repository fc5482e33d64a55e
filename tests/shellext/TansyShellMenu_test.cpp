// The "Brindle" submenu through the shell layer's menus, as the file manager asks for it: the shape
// for each relation of the selection to the bound sync folders, what a drive root or a missing GUI
// program takes away, the flags, an earlier copy of the submenu; and the verb documents a chosen item
// sends to the command window, byte for byte.
#include "support/QtApp.h"
#include "support/ShellExStore.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "shellext/ShellStateClient.h"
#include "shellext/TansyShellExApp.h"
#include "shellext/TansyShellMenu.h"
#include "shellext/VerbDocument.h"

#include "platform/com/ComPtr.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shell/ShellPath.h"
#include "platform/shellqt/MimeDataObject.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace {

// Base command id handed to QueryContextMenu. Show subtracts it again, so the expected shapes hold
// offsets: an item with id 0x108 is listed as "8". An item inserted with its bare offset would
// wrap around to a huge unsigned number and fail the comparison.
constexpr UINT kFirst = 0x100;

// Puts a real menu object between a registry and folder tree of the test's own and a recorded
// command window. Menu() hands a selection to Initialize, Show() runs QueryContextMenu and
// flattens the result to text, and Choose() runs InvokeCommand and returns what reached m_window.
// The steps are independent: a choice can be made on a menu that was never shown.
class TansyShellMenuTest : public shellextest::ShellExStore
{
protected:
    // The base SetUp comes first because it supplies the store and names this process as the file
    // manager. Registry values and folders are then in place before InitInstance. If an ASSERT
    // here fails, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        apptest::QtApp();
        ShellExStore::SetUp();
        SetSetup(m_store.Path());
        m_sync = m_dir.File("Sync");
        std::filesystem::create_directories(m_sync + "/sub");
        std::filesystem::create_directories(m_dir.File("Out"));
        std::ofstream(m_sync + "/a.txt") << "a";
        // The ampersand gives the verb documents a path that has to be escaped.
        std::ofstream(m_sync + "/b&c.txt") << "b";
        std::ofstream(m_dir.File("o.txt")) << "o";
        // The list is written with a trailing semicolon, and the folder before it must still be
        // recognised as the root.
        SetSyncDirPath(m_sync + ";");
        CTansyShellExApp::InitInstance();
        ASSERT_NE(CTansyShellExApp::Client(), nullptr);
        // The window has to be open before a menu is shown, since without it QueryContextMenu adds
        // nothing.
        ASSERT_EQ(m_window.Open(), 0);
    }
    // Some tests have already closed the window or called ExitInstance themselves, so both calls
    // must bear being repeated here. The base TearDown comes last, once the module no longer runs
    // on the store.
    void TearDown() override
    {
        m_window.Close();
        CTansyShellExApp::ExitInstance();
        ShellExStore::TearDown();
    }

    // A menu object initialised with the selection (and the folder of a background click).
    CComPtr<CTansyShellMenu> Menu(const std::vector<std::string>& paths, const std::string& folder = {},
                                  HRESULT expected = S_OK)
    {
        CComPtr<IContextMenu> made;
        EXPECT_EQ(CreateComObject<CTansyShellMenu>(IID_IContextMenu, made.PutVoid()), S_OK);
        // The cast down is valid because the object was created as a CTansyShellMenu just above;
        // the tests need the class itself for Items(), Folder() and Suppressed().
        CComPtr<CTansyShellMenu> menu(static_cast<CTansyShellMenu*>(made.Get()));
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime.setUrls(urls);
        // Stays null for an empty selection, which is how a background click arrives: no data
        // object, just the folder's id list.
        CComPtr<IDataObject> data;
        if (!paths.empty())
            EXPECT_EQ(CMimeDataObject::FromMimeData(&mime, &data), S_OK);
        PIDLIST_ABSOLUTE pidl = folder.empty() ? nullptr : ILCreateFromPath(folder);
        EXPECT_EQ(menu->Initialize(pidl, data.Get(), nullptr), expected);
        // The id list is freed while the menu lives on, so Initialize must have taken the folder
        // out of it and kept no pointer into it.
        ILFree(pidl);
        return menu;
    }

    // The host menu's items after QueryContextMenu ("-" a separator, "Brindle>" the submenu) and the
    // submenu's ("<offset> <text>", " (grayed)" when so; "-<offset>" a separator).
    struct SShown
    {
        HRESULT result;
        std::vector<std::string> host;
        std::vector<std::string> submenu;
    };
    static SShown Show(CTansyShellMenu& menu, UINT flags = CMF_NORMAL, HMENU host = nullptr)
    {
        // A menu passed in stays with the caller, who destroys it; one created here is destroyed
        // before returning.
        const bool own = !host;
        if (own)
            host = CreatePopupMenu();
        SShown shown;
        // Position 0 puts the new entries at the top of the host menu, ahead of whatever it
        // already holds.
        shown.result = menu.QueryContextMenu(host, 0, kFirst, 0x7FFF, flags);
        for (size_t i = 0; i < host->Count(); ++i) {
            const CShellMenu::Item& item = *host->At(i);
            const std::string text = plat::TextCodec::Utf16ToUtf8(item.text);
            shown.host.push_back(item.separator ? "-" : item.submenu ? text + ">" : text);
            if (!item.submenu)
                continue;
            for (size_t j = 0; j < item.submenu->Count(); ++j) {
                const CShellMenu::Item& sub = *item.submenu->At(j);
                // Worked out before the separator test because the submenu's separators carry ids
                // too: one with id 0x103 becomes "-3".
                const std::string offset = std::to_string(sub.id - kFirst);
                shown.submenu.push_back(sub.separator ? "-" + offset
                                                      : offset + " " + plat::TextCodec::Utf16ToUtf8(sub.text) +
                                                            (sub.grayed ? " (grayed)" : ""));
            }
        }
        // Everything in shown is a copied string, so nothing refers to the menu once it is
        // destroyed.
        if (own)
            DestroyMenu(host);
        return shown;
    }

    // What choosing the offset sends: the documents the window received.
    std::vector<std::string> Choose(CTansyShellMenu& menu, UINT offset, HRESULT expected = S_OK)
    {
        // Earlier choices stay in the recorder, so this count marks where the new messages start.
        const size_t before = m_window.Messages().size();
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.lpVerb = MakeVerbOffset(offset);
        EXPECT_EQ(menu.InvokeCommand(&info), expected) << "offset " << offset;
        std::vector<std::string> documents;
        // Read without waiting: the recorder stores a message before it answers, and InvokeCommand
        // reports success for an answered send.
        const auto messages = m_window.Messages();
        for (size_t i = before; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].dwData, 2u);
            // Despite its name, PathOfRequest just turns UTF-16LE bytes into UTF-8, so it decodes
            // whole documents as well.
            documents.push_back(shellextest::PathOfRequest(messages[i].bytes));
        }
        return documents;
    }

    // Holds Sync, Out and o.txt side by side, which makes its own path the "container" of the sync
    // folder.
    testsupport::TempDir m_dir;
    std::string m_sync;
    shellextest::CommandRecorder m_window;
};

using Lines = std::vector<std::string>;

// The numbers are command offsets, not positions: 8 is the same item in each shape that has it,
// and the separators use up 3, 5, 7 and 9.
const Lines kRootShape{"2 上传到Brindle", "-3", "4 设为同步文件夹 (grayed)", "-5", "6 取消同步", "-7", "8 管理同步文件夹"};
const Lines kContainerShape{"2 上传到Brindle", "-3", "4 设为同步文件夹 (grayed)", "-5", "6 取消同步 (grayed)",
                            "-7", "8 管理同步文件夹"};
// Of these shapes, this one alone leaves item 4 enabled: a folder that neither is, holds nor lies
// in a sync folder.
const Lines kOutsideFolderShape{"2 上传到Brindle", "-3", "4 设为同步文件夹", "-5", "6 取消同步 (grayed)", "-7",
                                "8 管理同步文件夹"};
// Upload is offset 1 here and 2 for folders and multiple selections. The text is the same, but the
// two send different verbs.
const Lines kOutsideFileShape{"1 上传到Brindle", "-5", "15 文件共享", "-7", "14 链接分享"};
// The three shapes for items inside a sync folder have the same entries and differ just in what is
// grayed.
const Lines kSyncedFileShape{"13 文件共享", "-5", "12 链接分享", "-7", "8 管理同步文件夹", "-9", "17 查看历史版本"};
const Lines kSyncedFolderShape{"13 文件共享", "-5", "12 链接分享", "-7", "8 管理同步文件夹", "-9",
                               "17 查看历史版本 (grayed)"};
const Lines kUnsyncedShape{"13 文件共享 (grayed)", "-5", "12 链接分享 (grayed)", "-7", "8 管理同步文件夹", "-9",
                           "17 查看历史版本 (grayed)"};
const Lines kSeveralShape{"2 上传到Brindle"};
const Lines kBackgroundShape{"4 设为同步文件夹 (grayed)", "-5", "6 取消同步 (grayed)", "-7", "8 管理同步文件夹", "-9",
                             "10 新建同步文件夹"};

} // namespace

TEST_F(TansyShellMenuTest, EachRelationOfTheSelectionGetsItsShape)
{
    // States are set straight into the client, as no state server runs in this test. "b&c.txt"
    // gets none and so counts as unsynced.
    CShellStateClient& client = *CTansyShellExApp::Client();
    client.SetSynced(m_sync + "/a.txt", true);
    client.SetSynced(m_sync + "/sub", true);
    // The first path picks the shape of a multiple selection, so swapping a.txt and o.txt changes
    // the result. A synced first file does not enable the items when several are selected.
    const struct
    {
        const char* name;
        std::vector<std::string> items;
        std::string folder;
        Lines shape;
    } cases[] = {
        {"root", {m_sync}, {}, kRootShape},
        {"synced file", {m_sync + "/a.txt"}, {}, kSyncedFileShape},
        {"synced folder: no history", {m_sync + "/sub"}, {}, kSyncedFolderShape},
        {"unsynced item", {m_sync + "/b&c.txt"}, {}, kUnsyncedShape},
        {"container", {m_dir.Path()}, {}, kContainerShape},
        {"outside folder", {m_dir.File("Out")}, {}, kOutsideFolderShape},
        {"outside file", {m_dir.File("o.txt")}, {}, kOutsideFileShape},
        {"a path that cannot be read counts as a folder", {m_dir.File("gone")}, {}, kOutsideFolderShape},
        {"several, the first inside", {m_sync + "/a.txt", m_dir.File("o.txt")}, {}, kUnsyncedShape},
        {"several, the first outside", {m_dir.File("o.txt"), m_sync + "/a.txt"}, {}, kSeveralShape},
        {"several, the first the root", {m_sync, m_dir.File("o.txt")}, {}, kSeveralShape},
        {"background of the root", {}, m_sync, kUnsyncedShape},
        {"background inside", {}, m_sync + "/sub", kUnsyncedShape},
        {"background outside", {}, m_dir.File("Out"), kBackgroundShape},
        {"background of a container", {}, m_dir.Path(), kBackgroundShape},
    };
    for (const auto& c : cases) {
        auto menu = Menu(c.items, c.folder);
        const SShown shown = Show(*menu);
        // By the shell's convention the code is the highest offset used plus one, so 19 claims
        // offsets 0 to 18, whichever shape is shown.
        EXPECT_EQ(shown.result, MakeHResult(19)) << c.name;
        EXPECT_EQ(shown.host, (Lines{"-", "Brindle>", "-"})) << c.name;
        EXPECT_EQ(shown.submenu, c.shape) << c.name;
    }
    // No "SyncDirPath": every relation is 0.
    SetSyncDirPath("");
    // With no bound folder the former root is an ordinary outside folder, so item 4 becomes
    // available for it.
    EXPECT_EQ(Show(*Menu({m_sync})).submenu, kOutsideFolderShape);
    EXPECT_EQ(Show(*Menu({}, m_sync)).submenu, kBackgroundShape);
}

TEST_F(TansyShellMenuTest, NoSubmenuForARootInTheSelectionForFlagsOrWithoutTheGuiProgram)
{
    // "/" and any mount point are drive roots: the whole selection is refused.
    auto rooted = Menu({m_dir.File("o.txt"), "/", m_sync}, {}, S_OK);
    EXPECT_TRUE(rooted->Suppressed());
    EXPECT_EQ(rooted->Items(), (Lines{m_dir.File("o.txt")})) << "paths after a root are not collected";
    EXPECT_EQ(Show(*rooted).result, MakeHResult(0));
    EXPECT_TRUE(Show(*rooted).host.empty());
    EXPECT_TRUE(Menu({"/"}, {}, S_FALSE)->Suppressed());
    EXPECT_TRUE(Menu({"/proc"}, {}, S_FALSE)->Suppressed()) << "a mount point";

    // The flags are bits.
    auto menu = Menu({m_dir.File("o.txt")});
    // The combined values matter: a comparison for equality would pass the single flags and miss
    // CMF_DEFAULTONLY | CMF_EXPLORE.
    for (const UINT flags : {CMF_DEFAULTONLY, CMF_DEFAULTONLY | CMF_EXPLORE, CMF_OPTIMIZEFORINVOKE,
                             CMF_OPTIMIZEFORINVOKE | CMF_CANRENAME})
        EXPECT_EQ(Show(*menu, flags).result, MakeHResult(0)) << flags;
    EXPECT_EQ(Show(*menu, CMF_EXPLORE | CMF_CANRENAME).result, MakeHResult(19));

    // The GUI program's window is gone.
    m_window.Close();
    // The same object answered 19 a moment ago, so the window is looked for at each query and not
    // once in Initialize.
    EXPECT_EQ(Show(*menu).result, MakeHResult(0));
}

TEST_F(TansyShellMenuTest, AnEarlierSubmenuLeavesTheHostMenuBeforeTheNewOneGoesIn)
{
    HMENU host = CreatePopupMenu();
    AppendMenuW(host, MF_STRING, 1, u"打开");
    AppendMenuW(host, MF_STRING, 2, u"Brindle");
    AppendMenuW(host, MF_STRING, 3, u"属性");
    AppendMenuW(host, MF_STRING, 4, u"Brindle");
    AppendMenuW(host, MF_STRING, 5, u"Brindle");
    // Old copies are recognised by their text: these are plain items, not submenus, with ids
    // outside the range given to the query. The temporary menu object lives until Show returns,
    // and the host menu outlives it.
    const SShown shown = Show(*Menu({m_dir.File("o.txt")}), CMF_NORMAL, host);
    // Of two adjacent copies the second moves into the freed place and is not looked at.
    EXPECT_EQ(shown.host, (Lines{"-", "Brindle>", "-", "打开", "属性", "Brindle"}));
    DestroyMenu(host);
}

TEST_F(TansyShellMenuTest, TheVerbDocumentIsWrittenByteForByte)
{
    EXPECT_EQ(shellex::VerbDocumentBytes("SyncSet", {"/s/Sync/a.txt", "/s/Sync/b&c.txt"}),
              shellextest::Utf16Bytes("<SyncSet>\r\n<SyncSet>/s/Sync/a.txt</SyncSet>\r\n"
                                      "<SyncSet>/s/Sync/b&amp;c.txt</SyncSet>\r\n</SyncSet>\r\n"));
    EXPECT_EQ(shellex::VerbDocumentBytes("CantUploadSync", {}), shellextest::Utf16Bytes("<CantUploadSync/>\r\n"));
    EXPECT_EQ(shellex::VerbDocument("SyncAnnul", {"/a<b>\"c'"}),
              "<SyncAnnul>\r\n<SyncAnnul>/a&lt;b&gt;\"c'</SyncAnnul>\r\n</SyncAnnul>\r\n")
        << "quotes stay as they are";
    // The text is 11 + 25 + 12 = 48 UTF-16 units, so 96 bytes; a terminator would make 98. Each
    // Chinese character is one unit here, though three bytes in UTF-8.
    EXPECT_EQ(shellex::VerbDocumentBytes("SyncNew", {"/云/盘"}).size(), 2 * std::u16string_view(u"<SyncNew>\r\n<SyncNew>/云/盘</SyncNew>\r\n</SyncNew>\r\n").size())
        << "UTF-16LE without a terminator";
}

TEST_F(TansyShellMenuTest, EachChosenItemSendsItsVerbWithItsPaths)
{
    const std::string a = m_sync + "/a.txt";
    const std::string bc = m_sync + "/b&c.txt";
    const std::string o = m_dir.File("o.txt");
    // Expected documents come from the product's own writer, whose layout the byte-for-byte test
    // pins down; what is checked here is the verb and the paths.
    const auto doc = [](const std::string& verb, const Lines& paths) { return shellex::VerbDocument(verb, paths); };
    // These pointers must outlive the table below, which holds raw pointers from Get().
    auto inside = Menu({a, bc});
    auto outside = Menu({o});
    auto rootAndOutside = Menu({o, m_sync});
    auto background = Menu({}, m_dir.File("Out"));
    auto container = Menu({m_dir.Path()});
    // Nothing is shown first, and some offsets are not in the selection's shape, such as 2 for an
    // outside file: InvokeCommand goes by offset and paths alone. Upload turns into CantUploadSync
    // even when the sync root is the second path, unlike the shape, which follows the first.
    const struct
    {
        CTansyShellMenu* menu;
        UINT offset;
        std::string document;
    } cases[] = {
        {outside.Get(), 1, doc("OneClickUpload", {o})},
        {outside.Get(), 2, doc("OneClickMultiUpload", {o})},
        {inside.Get(), 2, "<CantUploadSync/>\r\n"},
        {rootAndOutside.Get(), 2, "<CantUploadSync/>\r\n"},
        {container.Get(), 2, "<CantUploadSync/>\r\n"},
        {inside.Get(), 4, doc("SyncSet", {a, bc})},
        {inside.Get(), 6, doc("SyncAnnul", {a, bc})},
        {inside.Get(), 8, "<SyncManage/>\r\n"},
        {background.Get(), 10, doc("SyncNew", {m_dir.File("Out")})},
        {inside.Get(), 12, doc("SyncShareLink", {a, bc})},
        {inside.Get(), 13, doc("SyncShareFriends", {a, bc})},
        {outside.Get(), 14, doc("SyncShareOutsideLink", {o})},
        {outside.Get(), 15, doc("SyncShareOutsideFriends", {o})},
        {inside.Get(), 17, doc("SyncHistory", {a, bc})},
    };
    // Comparing with a one-element list also proves that a choice sends exactly one message.
    for (const auto& c : cases)
        EXPECT_EQ(Choose(*c.menu, c.offset), (Lines{c.document})) << "offset " << c.offset;

    // Offsets that name no command and a verb given as a text send nothing.
    for (const UINT offset : {0u, 3u, 5u, 7u, 9u, 11u, 16u, 18u, 100u})
        EXPECT_TRUE(Choose(*inside, offset, S_FALSE).empty()) << offset;
    CMINVOKECOMMANDINFO info{};
    // "SyncSet" is a real verb in the documents, yet it is refused when passed as a string instead
    // of an offset.
    info.lpVerb = "SyncSet";
    EXPECT_EQ(inside->InvokeCommand(&info), S_FALSE);
    // One message for each table row in total, so neither the unused offsets nor the text verb
    // sent anything.
    EXPECT_EQ(m_window.Messages().size(), std::size(cases));
    // Filled beforehand so that an untouched buffer can be told from an emptied one, since the
    // call returns S_OK.
    char name[8] = "x";
    EXPECT_EQ(inside->GetCommandString(4, GCS_VERBA, nullptr, name, 8), S_OK);
    EXPECT_STREQ(name, "x") << "no verb names";
}

TEST_F(TansyShellMenuTest, WithoutTheCommandWindowAChoiceIsNotDeliveredAndNothingStarts)
{
    auto menu = Menu({m_dir.File("o.txt")});
    // Closed after the menu was made, as when the program quits while the menu is open. It also
    // frees the window's name for the silent endpoint below.
    m_window.Close();
    EXPECT_TRUE(Choose(*menu, 1, S_FALSE).empty());
    // A window that never answers: the send gives up after its time-out and the command was not
    // delivered.
    plat::LocalEndpoint silent;
    std::promise<void> release;
    // Shared and captured by value, so the handler holds the state it waits on itself.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_EQ(silent.Open(shellex::kCommandWindowClass, "", [released](const plat::CopyData&) {
        released.wait();
        return 2;
    }), 0);
    CMINVOKECOMMANDINFO info{};
    info.lpVerb = MakeVerbOffset(1);
    EXPECT_EQ(menu->InvokeCommand(&info), S_FALSE);
    // Must come before Close: the handler is still blocked on the future and cannot return until
    // it is released.
    release.set_value();
    silent.Close();
}

TEST_F(TansyShellMenuTest, OutsideTheFileManagerOnlyTheBackgroundFolderIsTaken)
{
    // The module is shut down before the host's name changes, and the menu below is made without
    // another InitInstance. The base SetUp sets the name again for the next test.
    CTansyShellExApp::ExitInstance();
    setenv(shellex::kShellHostEnv, "SomeOtherProgram", 1);
    // Both a selection and a folder are passed. The selection is dropped, and S_OK comes from the
    // folder alone.
    auto menu = Menu({m_sync + "/a.txt"}, m_dir.File("Out"), S_OK);
    EXPECT_TRUE(menu->Items().empty());
    EXPECT_EQ(menu->Folder(), (Lines{m_dir.File("Out")}));
    EXPECT_EQ(Show(*menu).submenu, kBackgroundShape);
}
