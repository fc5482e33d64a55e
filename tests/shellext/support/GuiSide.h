// The GUI program's overlay-state pipe server (the real COverlayPipeServer at its real name) over a
// sync folder of the test's (OverlayTree.h) whose rows the test sets, as the program serves it.
#pragma once

#include "app/OverlayPipeServer.h"
#include "app/support/OverlayTree.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace shellextest {

class GuiSide
{
public:
    explicit GuiSide(const std::string& root) : m_tree(root) {}
    ~GuiSide() { Stop(); }

    apptest::OverlayTree& Tree() { return m_tree; }

    // Serves the tree's rows as they are now.
    int Start()
    {
        m_tree.Publish(m_db);
        COverlayPipeServer::Hooks hooks;
        hooks.database = [this]() -> IDatabase* { return &m_db; };
        hooks.isFiltered = [](const std::string&) { return false; };
        const std::string root = m_tree.Root();
        hooks.syncPaths = [root] { return std::vector<std::string>{root}; };
        hooks.refreshViews = [] {};
        COverlayPipeServer::Settings settings;
        settings.changeEvent = "TansyShellEx_Event.shellext." + std::to_string(getpid());
        settings.cacheRefresh = std::chrono::hours(1);
        m_server = std::make_unique<COverlayPipeServer>(std::move(hooks), settings);
        return m_server->Start();
    }
    void Stop()
    {
        if (!m_server)
            return;
        m_server->Stop();
        plat::NamedEvent::Unlink("TansyShellEx_Event.shellext." + std::to_string(getpid()));
        m_server.reset();
    }
    // The tree's rows as they are now, served from the next question on.
    void Republish()
    {
        m_tree.Publish(m_db);
        m_server->Post([this] { m_server->ReloadCache(); });
    }
    COverlayPipeServer& Server() { return *m_server; }

private:
    apptest::OverlayTree m_tree;
    apptest::FakeUIDatabase m_db;
    std::unique_ptr<COverlayPipeServer> m_server;
};

} // namespace shellextest
