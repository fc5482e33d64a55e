// The module as the file manager loads it (registered into the registry store, made by class id)
// against the GUI program's real overlay-state pipe server over a sync folder on disk: each item's
// overlay, the sync-folder mark, the finished list the menu reads, one connection per asking thread
// released when the thread ends, and the GUI program going away and coming back.
#include "support/GuiSide.h"
#include "support/ShellExStore.h"
#include "support/Waiting.h"

#include "shellext/TansyShellExClasses.h"

#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/shell/ShellExt.h"

#include <gtest/gtest.h>

#include <thread>

using testsupport::WaitUntil;

namespace {

class StateClientTest : public shellextest::ShellExStore
{
protected:
    void SetUp() override
    {
        ShellExStore::SetUp();
        SetSetup(m_dir.Path());
        RegisterModule(TANSYSHELLEX_MODULE);
        m_synced = m_gui.Tree().File("docs/a.txt");
        m_syncing = m_gui.Tree().File("docs/b.txt");
        m_gui.Tree().Row(m_gui.Tree().Folder("docs"), 1);
        m_gui.Tree().Row(m_synced, 2);
        m_gui.Tree().Row(m_syncing, 1);
        SetSyncDirPath(m_gui.Tree().Root() + ";");
        ASSERT_EQ(m_gui.Start(), 0);
    }

    static CComPtr<IShellIconOverlayIdentifier> Make(REFCLSID clsid)
    {
        CComPtr<IShellIconOverlayIdentifier> handler;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, 0, IID_IShellIconOverlayIdentifier, handler.PutVoid()), S_OK);
        return handler;
    }
    // The registered names of the overlays that claim the item.
    static std::vector<std::string> Claims(const std::string& path)
    {
        std::vector<std::string> names;
        const std::u16string wide = plat::TextCodec::Utf8ToUtf16(path);
        for (const CTansyShellExClass& cls : TansyShellExClasses())
            if (cls.overlayName && Make(*cls.clsid)->IsMemberOf(wide.c_str(), 0) == S_OK)
                names.push_back(std::string(cls.overlayName).substr(7));
        return names;
    }

    testsupport::TempDir m_dir;
    shellextest::GuiSide m_gui{m_dir.File("Sync")};
    std::string m_synced;
    std::string m_syncing;
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(StateClientTest, EachItemShowsTheStateTheGuiProgramServes)
{
    EXPECT_EQ(Claims(m_synced), (Names{"TansySynOk"}));
    EXPECT_EQ(Claims(m_syncing), (Names{"TansySyning"}));
    EXPECT_EQ(Claims(m_gui.Tree().Root() + "/docs"), (Names{"TansySyning"}));
    EXPECT_EQ(Claims(m_gui.Tree().Root()), (Names{"TansySynFlag"}));
    EXPECT_EQ(Claims(m_dir.File("outside.txt")), Names{});

    // The icon files lie under the installation folder.
    char16_t icon[512] = {};
    int index = 0;
    DWORD flags = 0;
    ASSERT_EQ(Make(CLSID_OverlayIconOK)->GetOverlayInfo(icon, 512, &index, &flags), S_OK);
    EXPECT_EQ(plat::TextCodec::Utf16ToUtf8(icon), m_dir.Path() + "/images/state/SynOK16.ico");

    // The file finishes syncing: its next question shows it.
    m_gui.Tree().Row(m_syncing, 2);
    m_gui.Republish();
    EXPECT_TRUE(WaitUntil([&] { return Claims(m_syncing) == Names{"TansySynOk"}; }));
}

TEST_F(StateClientTest, EveryAskingThreadHasItsOwnConnectionUntilItEnds)
{
    std::vector<std::thread> threads;
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 20; ++n)
                EXPECT_EQ(Claims(m_synced), (Names{"TansySynOk"}));
            ++finished;
            while (!release.load())
                std::this_thread::yield();
        });
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == 6; }));
    EXPECT_EQ(m_gui.Server().ClientCount(), 6u) << "one connection per thread, kept across its questions";
    release = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(WaitUntil([&] { return m_gui.Server().ClientCount() == 0; })) << "released as each thread ended";
}

TEST_F(StateClientTest, TheGuiProgramGoingAwayTakesEveryOverlayAndItsReturnBringsThemBack)
{
    ASSERT_EQ(Claims(m_synced), (Names{"TansySynOk"}));
    m_gui.Stop();
    EXPECT_EQ(Claims(m_synced), Names{});
    EXPECT_EQ(Claims(m_gui.Tree().Root()), Names{}) << "the mark needs the GUI program too";
    ASSERT_EQ(m_gui.Start(), 0);
    EXPECT_EQ(Claims(m_synced), (Names{"TansySynOk"}));
    EXPECT_EQ(Claims(m_gui.Tree().Root()), (Names{"TansySynFlag"}));
}
