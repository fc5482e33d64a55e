// The overlay identifiers against a raw overlay-state pipe server: what each answer shows, how the
// finished mark enters and leaves SyncedPathList, the sync-folder mark, and every way the GUI program
// can fail to answer (not running, a short or long answer, silence, every place taken), each ending as
// no overlay within the question's bound and with no descriptor left open.
#include "support/ShellExStore.h"
#include "support/Waiting.h"

#include "shellext/OverlayIcon.h"
#include "shellext/ShellStateClient.h"
#include "shellext/TansyShellExApp.h"

#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using shellextest::StateBytes;

constexpr char kRoot[] = "/s/Sync";
constexpr char kFile[] = "/s/Sync/a.txt";

std::u16string W(const std::string& utf8)
{
    return plat::TextCodec::Utf8ToUtf16(utf8);
}

class OverlayIconTest : public shellextest::ShellExStore
{
protected:
    void SetUp() override
    {
        ShellExStore::SetUp();
        SetSetup("/opt/Tansy");
        SetSyncDirPath(std::string(kRoot) + ";");
        CTansyShellExApp::InitInstance();
        ASSERT_NE(Client(), nullptr) << "this program counts as the file manager";
        // A silent server costs each question this long.
        Client()->SetWaitMs(300);
    }
    void TearDown() override
    {
        CTansyShellExApp::ExitInstance();
        ShellExStore::TearDown();
    }
    static CShellStateClient* Client() { return CTansyShellExApp::Client(); }

    template <typename T> static CComPtr<IShellIconOverlayIdentifier> Make()
    {
        CComPtr<IShellIconOverlayIdentifier> handler;
        EXPECT_EQ(CreateComObject<T>(IID_IShellIconOverlayIdentifier, handler.PutVoid()), S_OK);
        return handler;
    }
    // The answers of the five state handlers and the sync-folder mark, in that order ("1" for S_OK).
    static std::string Claims(const std::string& path)
    {
        const CComPtr<IShellIconOverlayIdentifier> handlers[] = {
            Make<COverlayIconStop>(), Make<COverlayIconSyning>(), Make<COverlayIconOK>(),
            Make<COverlayIconException>(), Make<COverlayIconWaiting>(), Make<COverlayIconDirFlag>()};
        std::string claims;
        for (const auto& handler : handlers)
            claims += handler->IsMemberOf(W(path).c_str(), 0) == S_OK ? '1' : '0';
        return claims;
    }
};

} // namespace

TEST_F(OverlayIconTest, EachStateShowsItsOwnOverlayAndTheFinishedOneKeepsSyncedPathList)
{
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    const struct
    {
        int32_t state;
        const char* claims;
        bool synced;
    } cases[] = {
        {2, "001000", true}, {0, "100000", false}, {1, "010000", false}, {2, "001000", true},
        {3, "000100", false}, {4, "000010", false}, {5, "000000", false}, {-7, "000000", false},
    };
    for (const auto& c : cases) {
        server.AnswerAll(StateBytes(c.state));
        EXPECT_EQ(Claims(kFile), c.claims) << "state " << c.state;
        EXPECT_EQ(Client()->IsSynced(kFile), c.synced) << "state " << c.state;
    }
    // Each path once, compared exactly.
    server.AnswerAll(StateBytes(2));
    auto ok = Make<COverlayIconOK>();
    EXPECT_EQ(ok->IsMemberOf(W(kFile).c_str(), 0), S_OK);
    EXPECT_EQ(ok->IsMemberOf(W(kFile).c_str(), 0), S_OK);
    EXPECT_EQ(ok->IsMemberOf(u"/s/Sync/b.txt", 0), S_OK);
    EXPECT_EQ(Client()->SyncedPaths(), (std::vector<std::string>{kFile, "/s/Sync/b.txt"}));
    // One connection served every question of this thread.
    EXPECT_EQ(server.Connections(), 1u);
}

TEST_F(OverlayIconTest, ABoundFolderGetsTheMarkForAnyAnswerAndNeverAStateOverlay)
{
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    for (const int32_t state : {0, 1, 2, 3, 4, 5}) {
        server.AnswerAll(StateBytes(state));
        EXPECT_EQ(Claims(kRoot), "000001") << "state " << state;
    }
    EXPECT_FALSE(Client()->IsSynced(kRoot));
}

TEST_F(OverlayIconTest, AnItemOutsideEveryFolderNeverReachesThePipe)
{
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    server.AnswerAll(StateBytes(2));
    for (const char* path : {"/s/Sync2/a", "/S/Sync/a", "/s", "/elsewhere/a.txt"})
        EXPECT_EQ(Claims(path), "000000") << path;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(OverlayIconTest, WithoutTheGuiProgramNothingShowsNothingStaysOpenAndTheNextQuestionConnects)
{
    // (The first question also drops this thread's connection to an earlier test's server.)
    EXPECT_EQ(Claims(kFile), "000000");
    const size_t before = shellextest::OpenDescriptors();
    EXPECT_EQ(Claims(kFile), "000000");
    EXPECT_EQ(Claims(kRoot), "000000") << "the mark needs an answer too";
    EXPECT_EQ(shellextest::OpenDescriptors(), before);

    // The GUI program starts: the same thread's next question connects.
    std::optional<shellextest::RawStateServer> server(std::in_place);
    ASSERT_TRUE(server->Ok());
    server->AnswerAll(StateBytes(2));
    EXPECT_EQ(Claims(kFile), "001000");

    // It ends and starts again while the connection is open: reconnected within the question.
    server.reset();
    server.emplace();
    ASSERT_TRUE(server->Ok());
    server->AnswerAll(StateBytes(0));
    EXPECT_EQ(Claims(kFile), "100000");
    EXPECT_EQ(server->Connections(), 1u);
    EXPECT_FALSE(Client()->IsSynced(kFile));
}

TEST_F(OverlayIconTest, AnAnswerThatIsNotExactlyFourBytesIsNoAnswer)
{
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    server.AnswerAll(StateBytes(2));
    ASSERT_EQ(Claims(kFile), "001000");
    // Short and long answers (a long one would read as state 0 if its length were not looked at): no
    // overlay at all, and the finished mark leaves SyncedPathList.
    for (const std::string& reply : {std::string("\x02\x00", 2), StateBytes(0) + StateBytes(2), std::string(1, '\0')}) {
        server.AnswerAll(reply);
        EXPECT_EQ(Claims(kFile), "000000") << reply.size() << " bytes";
        EXPECT_FALSE(Client()->IsSynced(kFile));
        EXPECT_EQ(Claims(kRoot), "000000") << reply.size() << " bytes";
    }
    // The connection after a bad answer is a new one, so no late bytes are read as the next answer.
    server.AnswerAll(StateBytes(3));
    EXPECT_EQ(Claims(kFile), "000100");
}

TEST_F(OverlayIconTest, ASilentOrBusyServerCostsAQuestionItsBoundAndShowsNothing)
{
    // Drops this thread's connection to an earlier test's server.
    EXPECT_EQ(Client()->QueryItemState(kFile, 0), -1);
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    server.AnswerAll({}); // never answers
    const size_t before = shellextest::OpenDescriptors();
    EXPECT_EQ(Claims(kFile), "000000");
    EXPECT_EQ(Client()->QueryItemState(kFile, 0), -1);
    // The server's end closes once it sees ours go.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return shellextest::OpenDescriptors() == before; }))
        << "a question that timed out keeps no connection";
    EXPECT_EQ(server.Requests().size(), 6u);

    ASSERT_TRUE(server.Busy()) << "the listen queue fills";
    const size_t busy = shellextest::OpenDescriptors();
    EXPECT_EQ(Client()->QueryItemState(kFile, 0), -1);
    EXPECT_EQ(Claims(kRoot), "000000");
    EXPECT_LE(shellextest::OpenDescriptors(), busy) << "every connect that found no place is closed";
    EXPECT_EQ(server.Requests().size(), 6u) << "no question got through";
}

TEST_F(OverlayIconTest, TheIconOfEachHandlerLiesUnderTheInstallationFolder)
{
    const struct
    {
        CComPtr<IShellIconOverlayIdentifier> handler;
        const char* file;
    } cases[] = {
        {Make<COverlayIconStop>(), "SynStop16.ico"},       {Make<COverlayIconSyning>(), "Syning16.ico"},
        {Make<COverlayIconOK>(), "SynOK16.ico"},           {Make<COverlayIconException>(), "SynException16.ico"},
        {Make<COverlayIconWaiting>(), "SynWaiting16.ico"}, {Make<COverlayIconDirFlag>(), "SynDirFlag.ico"},
    };
    for (const auto& c : cases) {
        char16_t icon[260] = {};
        int index = 42;
        DWORD flags = 0;
        EXPECT_EQ(c.handler->GetOverlayInfo(icon, 260, &index, &flags), S_OK);
        EXPECT_EQ(plat::TextCodec::Utf16ToUtf8(icon), std::string("/opt/Tansy/images/state/") + c.file);
        EXPECT_EQ(flags, ISIOI_ICONFILE);
        EXPECT_EQ(index, 42) << "the index is left alone";
        int priority = 9;
        EXPECT_EQ(c.handler->GetPriority(&priority), S_OK);
        EXPECT_EQ(priority, 0);
    }
}

TEST_F(OverlayIconTest, OutsideTheFileManagerNoClientExistsAndNoPipeIsOpened)
{
    shellextest::RawStateServer server;
    ASSERT_TRUE(server.Ok());
    server.AnswerAll(StateBytes(2));
    CTansyShellExApp::ExitInstance();
    setenv(shellex::kShellHostEnv, "SomeOtherProgram", 1);
    CTansyShellExApp::InitInstance();
    EXPECT_EQ(Client(), nullptr);
    EXPECT_EQ(Claims(kFile), "000000");
    EXPECT_EQ(Claims(kRoot), "000000");
    EXPECT_EQ(server.Connections(), 0u);
    char16_t icon[64] = u"untouched";
    DWORD flags = 0;
    EXPECT_EQ(Make<COverlayIconOK>()->GetOverlayInfo(icon, 64, nullptr, &flags), S_OK);
    EXPECT_EQ(std::u16string(icon), u"untouched");
    EXPECT_EQ(flags, ISIOI_ICONFILE);
}
