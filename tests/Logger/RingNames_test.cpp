// Ring names against another local user: shared-memory names live in a folder everyone can write to,
// so a squatter may create objects under any name it can foresee before the log writer does. Objects
// of one byte stand for such squatters (the log writer can use neither them nor a stranger's). Logging
// must go on whatever is taken, and the names handed out must not be foreseeable.
#include "Logger/MemWriter.h"
#include "Logger/RingLayout.h"
#include "Logger/WriterClient.h"
#include "Logger/XLogSystem.h"
#include "Logger/XLogger.h"
#include "Logger/writer/RingDrain.h"
#include "XLogTestHome.h"
#include "platform/core/SharedMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace XLOGGER {
namespace {

// Objects under a ring's three names that keep anyone else from making them; removed at the end.
class CSquatter
{
public:
    explicit CSquatter(const std::string& ring)
    {
        for (const std::string& name : {ring, ring + kWriteMutexSuffix, ring + kReadEventSuffix}) {
            plat::SharedMemory::Unlink(name);
            auto block = std::make_unique<plat::SharedMemory>();
            EXPECT_TRUE(block->Create(name, 1)) << name;
            m_names.push_back(name);
            m_blocks.push_back(std::move(block));
        }
    }
    ~CSquatter()
    {
        for (const std::string& name : m_names)
            plat::SharedMemory::Unlink(name);
    }

private:
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<plat::SharedMemory>> m_blocks;
};

// The name the log writer used to give a file's ring: FNV-1a of the trace file's path.
std::string FormerRingName(const std::string& path)
{
    uint64_t hash = 1469598103934665603ull;
    for (const unsigned char c : path) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[32];
    snprintf(name, sizeof(name), "XLog_%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string Options(const std::string& file)
{
    return "FileName=" + file + ",LogFormat=>";
}

TEST(RingNamesTest, NamesTakenBeforehandDoNotStopLogging)
{
    xlogtest::CXLogTestHome home;
    const std::string file = home.File("squatted.txt");
    const CSquatter squatter(FormerRingName(file));

    XLogger log;
    ASSERT_EQ(log.Open(nullptr, nullptr, 0, Options(file).c_str()), 1) << home.ErrorLog();
    EXPECT_EQ(log.Write("still logged", XLOG_INFO, nullptr, 0), 1);
    log.Close();
    EXPECT_EQ(testsupport::ReadFile(file), "> still logged\n");
}

TEST(RingNamesTest, EveryRingGetsAFreshRandomName)
{
    xlogtest::CXLogTestHome home;
    const std::string options = Options(home.File("fresh.txt"));
    std::vector<std::string> names;
    for (int round = 0; round < 2; ++round) {
        CMemWriter writer;
        ASSERT_EQ(writer.Connect(nullptr, nullptr, 0, options.c_str()), 1);
        names.push_back(writer.RingName());
        writer.Disconnect(); // the last writer: the ring goes, the next connect makes another
    }
    EXPECT_TRUE(CRingDrain::IsRingName(names[0])) << names[0];
    EXPECT_TRUE(CRingDrain::IsRingName(names[1])) << names[1];
    EXPECT_NE(names[0], names[1]);
    for (const std::string& name : {std::string(), std::string("XLog_0123"), "xlog_" + std::string(32, 'a'),
                                    "XLog_" + std::string(32, 'A'), "XLog_" + std::string(31, 'a') + "/"})
        EXPECT_FALSE(CRingDrain::IsRingName(name)) << name;
}

// A writer reconnecting after the log writer died names the ring it held; when that name has been
// taken in the meantime, the writer gets a ring under a new name and its records reach the file.
TEST(RingNamesTest, AHeldRingNameFoundTakenIsDrawnAgain)
{
    xlogtest::CXLogTestHome home;
    const std::string held = "XLog_" + std::string(32, 'e');
    const CSquatter squatter(held);
    const std::string config = home.File("log.ini");
    testsupport::WriteFile(config, "[Log]\nFileName=" + home.File("held.txt") + "\nLogFormat=>\n");

    CWriterClient client;
    std::string ring;
    std::string program;
    int error = 0;
    ASSERT_EQ(client.OpenLog(0, HostProgramPath(), config, "Log", held, ring, program, error), 0)
        << home.ErrorLog();
    EXPECT_NE(ring, held);
    EXPECT_TRUE(CRingDrain::IsRingName(ring)) << ring;

    CMemWriter writer;
    ASSERT_EQ(writer.Attach(ring), 1);
    const std::string record = std::string(sizeof(tagXLogRecordHead), '\0') + "after the taken name";
    ASSERT_EQ(writer.WriteRecord(record.data(), static_cast<unsigned>(record.size()), nullptr), 0);
    client.CloseLog(HostProgramPath(), ring);
    EXPECT_EQ(testsupport::ReadFile(home.File("held.txt")), "> after the taken name\n");
}

} // namespace
} // namespace XLOGGER
