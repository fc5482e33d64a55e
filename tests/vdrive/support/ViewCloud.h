// The cloud view's fixture: the drive signed in to the local cloud in this process (the module's
// classes linked in, the program's sign-in lock stood in for by a hook), a browser of the test's own
// that hosts views in a widget, and waits that keep the GUI thread serving events.
//
//   class MyViewTest : public vdrivetest::ViewCloud {};
//   TEST_F(MyViewTest, ...) { CIVDShellView* view = OpenView(FolderItem(id, u"name")); ... }
#pragma once

#include "DriveCloud.h"

#include "vdrive/IVDShellFolder.h"
#include "vdrive/IVDShellView.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/VDViewMessages.h"

#include "platform/com/ComObject.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/MemStream.h"
#include "platform/shell/ShellPath.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"
#include "support/QtApp.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vdrivetest {

// A browser hosting views in a widget of its own; keeps the view-state stream and records where the
// views send it.
class CTestBrowser : public CComObject<CTestBrowser, IShellBrowser>
{
public:
    explicit CTestBrowser(QWidget* window) : m_window(window) {}

    HRESULT GetWindow(HWND* hwnd) override
    {
        *hwnd = HwndOf(m_window);
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InsertMenusSB(HMENU, OLEMENUGROUPWIDTHS*) override { return S_OK; }
    HRESULT SetMenuSB(HMENU menu, HOLEMENU, HWND) override
    {
        sharedMenu = menu;
        return S_OK;
    }
    HRESULT RemoveMenusSB(HMENU) override { return S_OK; }
    HRESULT SetStatusTextSB(LPCWSTR) override { return S_OK; }
    HRESULT EnableModelessSB(BOOL) override { return S_OK; }
    HRESULT TranslateAcceleratorSB(MSG*, uint16_t) override { return S_FALSE; }
    HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT) override
    {
        std::string path;
        browsed.push_back(ILPathOf(pidl, path) ? path : std::string("?"));
        return S_OK;
    }
    HRESULT GetViewStateStream(DWORD mode, IStream** stream) override
    {
        *stream = nullptr;
        if (mode == STGM_READ && state.empty())
            return E_FAIL;
        CMemStream* memory = nullptr;
        if (FAILED(CreateComObjectRaw(&memory)))
            return E_FAIL;
        if (mode == STGM_READ)
            memory->Assign(state.data(), state.size());
        else
            m_written.emplace_back(memory);
        *stream = memory;
        if (mode != STGM_READ)
            memory->AddRef();
        return S_OK;
    }
    HRESULT GetControlWindow(UINT, HWND* hwnd) override
    {
        *hwnd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (result)
            *result = 0;
        // The toolbar's hidden buttons and the status text, as the views set them.
        if (id == FCW_TOOLBAR && message == TB_HIDEBUTTON)
            hiddenButtons[static_cast<UINT>(wParam)] = lParam != 0;
        if (id == FCW_STATUS && message == SB_SETTEXTW && lParam)
            statusText = reinterpret_cast<const char16_t*>(lParam);
        return S_OK;
    }
    HRESULT QueryActiveShellView(IShellView** view) override
    {
        *view = nullptr;
        return E_NOTIMPL;
    }
    HRESULT OnViewWindowActive(IShellView*) override { return S_OK; }
    HRESULT SetToolbarItems(void*, UINT, UINT) override { return S_OK; }

    // The bytes the views wrote into their state streams, one entry per stream, in order.
    std::vector<std::vector<uint8_t>> Written() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (CMemStream* stream : m_written)
            out.push_back(stream->Bytes());
        return out;
    }
    void FinalRelease()
    {
        for (CMemStream* stream : m_written)
            stream->Release();
    }

    std::vector<uint8_t> state;
    std::vector<std::string> browsed;
    std::map<UINT, bool> hiddenButtons;
    std::u16string statusText;
    HMENU sharedMenu = nullptr;

private:
    QWidget* m_window;
    std::vector<CMemStream*> m_written;
};

class ViewCloud : public DriveCloud
{
protected:
    static constexpr char kRootId[] = "00019700101000000001";

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DriveCloud::SetUp());
        apptest::QtApp();
        CVDSignIn::Instance().ResetForTest();
        CVDSignIn::Hooks hooks;
        hooks.signedIn = [] { return true; };
        hooks.launch = [](const std::string&, const std::vector<std::string>&) { return true; };
        CVDSignIn::Instance().SetHooks(hooks);
        CIVDShellView::Install();
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("RCSLoginInfo", m_cloud.Account() + ";" + Token() + ";PC-VIEW;x;y"),
                  plat::kErrorSuccess);
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_browser, m_window.get())));
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_root)));
        ASSERT_EQ(m_root->_Login(), S_OK);
    }

    void TearDown() override
    {
        for (auto& [folder, view] : m_views) {
            view->DestroyViewWindow();
            view->Release();
            folder->Release();
        }
        m_views.clear();
        if (m_browser)
            m_browser->Release();
        if (m_root)
            m_root->Release();
        m_window.reset();
        EXPECT_TRUE(testsupport::WaitUntil([] {
            QApplication::processEvents();
            return CVDCache::RequestsOutstanding() == 0 && CVDShareFileCache::RequestsOutstanding() == 0;
        }));
        CVDCache::GetInstance()->Destroy();
        CVDShareFileCache::GetInstance()->Destroy();
        CVDSignIn::Instance().SetHooks({});
        CVDSignIn::Instance().ResetForTest();
        DriveCloud::TearDown();
    }

    // A cloud folder's one-item list (the caller frees it).
    static LPITEMIDLIST FolderItem(const std::string& id, const std::u16string& name)
    {
        const std::u16string wide(id.begin(), id.end());
        return VDPidlMgr::Create(VDItemFields{1, name, wide});
    }

    // Lists the folder once and waits until the catalog cache holds its listing, as an earlier visit
    // would have left it.
    void Preload(const std::string& id, const std::u16string& name)
    {
        LPITEMIDLIST list = FolderItem(id, name);
        CIVDShellFolder* folder = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
        folder->SetFolderList(list);
        VDPidlMgr::Delete(list);
        IEnumIDList* e = nullptr;
        ASSERT_EQ(folder->EnumObjects(reinterpret_cast<HWND>(1), 0x60, &e), S_OK);
        e->Release();
        folder->Release();
        ASSERT_TRUE(Pump([&] { return CVDCache::GetInstance()->IsLoaded(id) && CVDCache::RequestsOutstanding() == 0; }));
    }

    // A view of the folder list (null: the root), its window made in the test's browser window.
    CIVDShellView* MakeView(LPCITEMIDLIST list)
    {
        CIVDShellFolder* folder = nullptr;
        EXPECT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
        if (list)
            folder->SetFolderList(list);
        IShellView* shell = nullptr;
        EXPECT_EQ(CIVDShellView::Make(folder, list, &shell), S_OK);
        auto* view = static_cast<CIVDShellView*>(shell);
        m_views.emplace_back(folder, view);
        return view;
    }
    HRESULT ShowView(CIVDShellView* view, UINT mode = FVM_DETAILS)
    {
        const FOLDERSETTINGS settings{mode, 0};
        RECT rect{0, 0, m_window->width(), m_window->height()};
        HWND hwnd = nullptr;
        const HRESULT hr = view->CreateViewWindow(nullptr, &settings, m_browser, &rect, &hwnd);
        if (SUCCEEDED(hr))
            WidgetOf(hwnd)->show();
        return hr;
    }
    CIVDShellView* OpenView(LPCITEMIDLIST list)
    {
        CIVDShellView* view = MakeView(list);
        EXPECT_EQ(ShowView(view), S_OK);
        return view;
    }
    // Closes a view as a host does and forgets it.
    void CloseView(CIVDShellView* view)
    {
        for (auto it = m_views.begin(); it != m_views.end(); ++it) {
            if (it->second != view)
                continue;
            view->DestroyViewWindow();
            view->Release();
            it->first->Release();
            m_views.erase(it);
            return;
        }
    }

    // Waits for done while the GUI thread serves its events.
    static bool Pump(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }
    // Waits until the view's fills have all ended and none is asked for.
    static bool Settled(CIVDShellView* view)
    {
        return Pump([&] { return view->ListIdle() && CVDCache::RequestsOutstanding() == 0; });
    }

    std::unique_ptr<QWidget> m_window;
    CTestBrowser* m_browser = nullptr;
    CIVDShellFolder* m_root = nullptr;
    std::vector<std::pair<CIVDShellFolder*, CIVDShellView*>> m_views;
};

// Records the pages the list window is handed (message WM_VD_LIST_FILL_PAGE), before the view's own
// handling.
class CPageRecorder : public QObject
{
public:
    explicit CPageRecorder(QObject* list) { list->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        const CWindowMessage* message = CWindowMessage::From(event);
        if (message && message->Message() == WM_VD_LIST_FILL_PAGE && message->LParam()) {
            const auto* range = reinterpret_cast<const VDPageRange*>(message->LParam());
            pages.emplace_back(range->first, range->end);
        }
        return false;
    }
    std::vector<std::pair<int, int>> pages;
};

} // namespace vdrivetest
