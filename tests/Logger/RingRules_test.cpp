// The ring's rules, driven directly: a ring hosted in the test (as the log writer hosts it), a writer
// attached to it, and the header indices set by hand to reach each state.
#include "Logger/MemWriter.h"
#include "Logger/RingLayout.h"
#include "Logger/ShmMutex.h"
#include "XLogTestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Checks when the ring stores, drops or refuses a record and what the reader gets back, by
// comparing the results of the calls with the bytes in shared memory. The fixture's Write goes
// through the attached writer and its Read through the host, both on the same memory. Each index
// names the slot last written or last read, so a side steps forward before it uses a slot, and
// equal indices mean an empty ring. The later tests contend for the ring's mutex with a second
// thread or a child process.
extern char** environ;

namespace XLOGGER {
namespace {

class RingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        // The process id and the counter keep test programs running side by side, and tests within
        // one program, from sharing a ring.
        m_name = "XLogRingTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        ASSERT_EQ(m_host.Host(m_name), 1);
        ASSERT_EQ(m_writer.Attach(m_name), 1);
    }
    // Runs after a failed assertion too, so the ring's name does not outlive the test.
    void TearDown() override { CMemWriter::RemoveRing(m_name); }

    // Writes straight into the header without taking the mutex, so call it only while no writer is
    // active. It leaves the slots as they are: a state set here can point at slots that hold no
    // record.
    void SetIndices(uint16_t read, uint16_t write)
    {
        memcpy(m_host.View() + kReadIndexOffset, &read, 2);
        memcpy(m_host.View() + kWriteIndexOffset, &write, 2);
    }
    uint32_t SlotCount(unsigned slot) const
    {
        uint32_t n = 0;
        memcpy(&n, m_host.View() + SlotOffset(slot), 4);
        // Copied rather than read through a pointer, as the offset need not be aligned for a
        // 32-bit value.
        return n;
    }
    // The 28 filler bytes take the place of a record's head; the ring stores them like the rest.
    static std::string Record(const std::string& text) { return std::string(28, 'h') + text; }
    int Write(const std::string& record, int* freeSlots = nullptr)
    {
        return m_writer.WriteRecord(record.data(), static_cast<unsigned>(record.size()), freeSlots);
    }
    std::string Read(int* result = nullptr)
    {
        // The buffer holds the largest record the ring accepts. With nothing to read the length
        // stays 0 and the result is an empty string.
        std::vector<char> buf(kRecordMax);
        unsigned n = 0;
        const int rc = m_host.ReadRecord(buf.data(), &n);
        if (result)
            *result = rc;
        return std::string(buf.data(), n);
    }

    xlogtest::CXLogTestHome m_home;
    std::string m_name;
    CMemWriter m_host;
    CMemWriter m_writer;
};

TEST_F(RingTest, NewRingHasEmptyHeaderAndExactSize)
{
    EXPECT_EQ(m_host.ReadIndexNow(), kNoIndex);
    EXPECT_EQ(m_host.WriteIndexNow(), kNoIndex);
    uint32_t spare = 1;
    memcpy(&spare, m_host.View() + kSpareOffset, 4);
    EXPECT_EQ(spare, 0u);
    EXPECT_EQ(kRingSize, 7686050u);
    // The last slot must end exactly where the ring ends, so a change to the header or slot size
    // shows up here.
    EXPECT_EQ(SlotOffset(1499) + kSlotSize, kRingSize);
}

struct WriteCase
{
    const char* name;
    uint16_t read;
    uint16_t write;
    int result;
    // For a stored record this is also the slot it lands in.
    uint16_t writeAfter;
    // Slots left after the write, counted from the new write index forward to the read index round
    // the ring: 10 - 6 = 4, or 5 - 11 + 1500 = 1494. With nothing read yet it is 1499 minus the
    // write index.
    int freeSlots;
};

TEST_F(RingTest, WriteRulesTable)
{
    const WriteCase cases[] = {
        {"fresh ring: slot 0", kNoIndex, kNoIndex, 0, 0, 1499},
        {"nothing read: the 1500th record takes slot 1499", kNoIndex, 1498, 0, 1499, 0},
        {"nothing read, every slot used: dropped at once", kNoIndex, 1499, 1, 1499, 0},
        {"reader ahead of the writer", 10, 5, 0, 6, 4},
        {"reader behind the writer", 5, 10, 0, 11, 1494},
        {"writer wraps to slot 0", 3, 1499, 0, 0, 3},
        {"reader at 0, writer takes the last slot", 0, 1498, 0, 1499, 1},
        {"reader caught up with the writer", 7, 7, 0, 8, 1499},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetIndices(c.read, c.write);
        // A value no row expects, which shows that Write sets the count even when it drops the
        // record.
        int freeSlots = -7;
        const std::string record = Record(c.name);
        EXPECT_EQ(Write(record, &freeSlots), c.result);
        EXPECT_EQ(m_host.WriteIndexNow(), c.writeAfter);
        EXPECT_EQ(m_host.ReadIndexNow(), c.read);
        EXPECT_EQ(freeSlots, c.freeSlots);
        if (c.result == 0) {
            EXPECT_EQ(SlotCount(c.writeAfter), record.size());
            EXPECT_EQ(0, memcmp(m_host.View() + SlotOffset(c.writeAfter) + 4, record.data(), record.size()));
        }
    }
    // The third row is the only one that drops a record, so the message comes from there.
    EXPECT_NE(m_home.ErrorLog().find("Buffer is full!!!"), std::string::npos);
}

TEST_F(RingTest, RecordLongerThanASlotIsRefused)
{
    const std::string record(kRecordMax + 1, 'x');
    EXPECT_EQ(Write(record), 1);
    EXPECT_EQ(m_host.WriteIndexNow(), kNoIndex);
    // The limit itself is allowed, and the refused record used up no slot: this one lands in slot
    // 0.
    EXPECT_EQ(Write(std::string(kRecordMax, 'y')), 0);
    EXPECT_EQ(SlotCount(0), kRecordMax);
}

struct ReadCase
{
    const char* name;
    uint16_t read;
    uint16_t write;
    int result;
    // When a record is read, this is also the slot it comes from.
    uint16_t readAfter;
};

TEST_F(RingTest, ReadRulesTable)
{
    const ReadCase cases[] = {
        {"both indices 65535: empty", kNoIndex, kNoIndex, 0, kNoIndex},
        {"write index 65535 means nothing written", 3, kNoIndex, 0, 3},
        {"reader caught up: empty", 5, 5, 0, 5},
        {"first record is slot 0", kNoIndex, 0, 1, 0},
        {"after slot 1499 comes slot 0", 1499, 2, 1, 0},
        {"next slot", 40, 41, 1, 41},
        {"write index past the last slot: empty", 3, 4000, 0, 3},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetIndices(c.read, c.write);
        const uint32_t count = 30;
        // Plants a length in the slot the read should take, since no record was written there.
        // Getting 30 bytes back then shows that the right slot was used.
        memcpy(m_host.View() + SlotOffset(c.readAfter == kNoIndex ? 0 : c.readAfter), &count, 4);
        int rc = -1;
        const std::string got = Read(&rc);
        EXPECT_EQ(rc, c.result);
        EXPECT_EQ(got.size(), c.result ? count : 0u);
        EXPECT_EQ(m_host.ReadIndexNow(), c.readAfter);
        EXPECT_EQ(m_host.WriteIndexNow(), c.write); // the reader never moves the write index
    }
}

// Indices are written by every writer process: one that no writer could leave must not keep the
// reader going round the ring for ever. The next record puts the write index back in range.
TEST_F(RingTest, WriteIndexPastTheSlotsIsHealedByTheNextRecord)
{
    SetIndices(3, 4000);
    ASSERT_EQ(Write(Record("after")), 0);
    EXPECT_EQ(m_host.WriteIndexNow(), 0);
    int reads = 0;
    int rc = 1;
    std::string last;
    // The reader goes from slot 4 to 1499 and then to 0, which is 1497 reads, before it meets the
    // new record. The bound on reads ends the loop should the reader never catch up.
    for (std::string got = Read(&rc); rc == 1 && reads <= static_cast<int>(kRingSlots); got = Read(&rc)) {
        last = got;
        ++reads;
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(last, Record("after"));
}

TEST_F(RingTest, ReaderCatchesUpAcrossTheWrap)
{
    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ(Write(Record("rec " + std::to_string(i))), 0);
    // Nothing has been read, so no slot may be reused and the record is dropped.
    EXPECT_EQ(Write(Record("one too many")), 1);
    for (int i = 0; i < 1499; ++i)
        ASSERT_EQ(Read(), Record("rec " + std::to_string(i)));
    int freeSlots = 0;
    ASSERT_EQ(Write(Record("wrapped"), &freeSlots), 0);
    EXPECT_EQ(m_host.WriteIndexNow(), 0);
    // After 1499 reads the read index is 1498 and the write index is now 0, which leaves 1498.
    EXPECT_EQ(freeSlots, 1498);
    EXPECT_EQ(Read(), Record("rec 1499"));
    EXPECT_EQ(Read(), Record("wrapped"));
    int rc = -1;
    EXPECT_EQ(Read(&rc), "");
    EXPECT_EQ(rc, 0);
}

TEST_F(RingTest, WriterWaitsForTheReaderToFreeItsSlot)
{
    // Storing into slot 10 would make both indices 10, which reads as an empty ring and would hide
    // every unread record. That is why the writer has to wait here.
    SetIndices(10, 9); // the next slot is the one the reader holds
    int result = -7;
    int freeSlots = -7;
    std::thread writer([&] { result = Write(Record("waited"), &freeSlots); });
    // The writer holds the ring's mutex while it waits: once a probe finds it taken, free the slot.
    CShmMutex probe;
    ASSERT_TRUE(probe.Open(m_name + kWriteMutexSuffix));
    for (;;) {
        const CShmMutex::Wait w = probe.Lock(0);
        if (w == CShmMutex::Wait::Timeout)
            break;
        // The probe got in before the writer; it must let go again or the writer could never take
        // the mutex.
        probe.Unlock();
        std::this_thread::yield();
    }
    int rc = 0;
    // Moves the read index from 10 to 11. That frees slot 10 for the waiting writer and leaves 11
    // - 10 = 1 slot after its write.
    Read(&rc);
    EXPECT_EQ(rc, 1);
    // The thread sets result and freeSlots, so they may be read only after the join.
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_host.WriteIndexNow(), 10);
    EXPECT_EQ(SlotCount(10), Record("waited").size());
    EXPECT_EQ(freeSlots, 1);
}

TEST_F(RingTest, WriterDropsWhenTheReaderDoesNotMove)
{
    SetIndices(10, 9);
    EXPECT_EQ(Write(Record("dropped")), 1);
    EXPECT_EQ(m_host.WriteIndexNow(), 9);
    // The wait ran out with the reader still on slot 10; neither the write index nor that slot was
    // touched.
    EXPECT_EQ(SlotCount(10), 0u);
    EXPECT_NE(m_home.ErrorLog().find("Buffer is full!!!"), std::string::npos);
}

TEST_F(RingTest, MutexHeldTooLongMakesTheWriterGiveUp)
{
    CShmMutex holder;
    ASSERT_TRUE(holder.Open(m_name + kWriteMutexSuffix));
    ASSERT_EQ(holder.Lock(0), CShmMutex::Wait::Acquired);
    int result = 0;
    std::thread writer([&] { result = Write(Record("never")); });
    // Joining before the unlock keeps the mutex taken for the whole call, so Write can only end by
    // giving up. It reports that as -1, apart from the 1 of a dropped record.
    writer.join();
    holder.Unlock();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(m_host.WriteIndexNow(), kNoIndex);
    const std::string log = m_home.ErrorLog();
    EXPECT_NE(log.find("Write: WAIT_TIMEOUT!!! Wait:"), std::string::npos);
    EXPECT_NE(log.find("写数据遇到致命错误!!!"), std::string::npos);
}

TEST_F(RingTest, MutexOfADeadHolderIsTakenOver)
{
    // A child process takes the ring's mutex and ends without releasing it.
    const std::string mutexName = m_name + kWriteMutexSuffix;
    std::string program = XLOG_TRACE_CHILD;
    std::string mode = "hold";
    std::string arg = mutexName;
    char* argv[] = {program.data(), mode.data(), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // The child must be gone before the write, so that the mutex belongs to a dead process and not
    // to a slow one.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(Write(Record("after the holder died")), 0);
    EXPECT_EQ(m_host.WriteIndexNow(), 0);
    // A second write shows that the mutex was left usable after the takeover.
    EXPECT_EQ(Write(Record("and the next one")), 0);
}

} // namespace
} // namespace XLOGGER
