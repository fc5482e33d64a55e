// The operation logs the local cloud receives: each upload is a batch (its path, its number of
// records), each record the record text as the client sent it, in arrival order. Kept in
// T_OPR_LOG_BATCH and T_OPR_LOG (schema part "oprlog"); tests read them back through the control route.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;

struct COprLogBatch
{
    int64_t batchId = 0;
    std::string path;
    int64_t count = 0;
};

struct COprLogRecord
{
    int64_t batchId = 0;
    std::string text;
};

class COprLogStore
{
public:
    COprLogStore(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    int Open();
    // One batch with its records, all or none; 0 or SQLite's code.
    int Add(int64_t accountId, const std::string& path, const std::vector<std::string>& records);
    // The account's batches and records in arrival order; 0 or SQLite's code.
    int Read(int64_t accountId, std::vector<COprLogBatch>& batches, std::vector<COprLogRecord>& records);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
