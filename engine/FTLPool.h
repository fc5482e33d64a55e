// FTLPool: the engine's pool of transfer workers. The runner submits every upload and download task
// here; each runs in a CTaskJob on one of 4 to 8 workers ("Num" of section "PoolThreadNum" in
// config.ini beside the program, else twice the processor count, either way clamped to 4..8).
#pragma once

#include "engine/FTLThreadPool.h"

#include <string>

class CTask;

class FTLPool
{
public:
    using Pool = FTL::CFThreadPool<CTask*>;

    static FTLPool* GetInstance();

    // Runs the task in a new job, which owns it from now on. When the pool refuses, the task goes back
    // into the task queue: false.
    bool SubmitJob(CTask* task);
    Pool& GetPool() { return m_pool; }

    // The worker count for a configuration file and a processor count: "Num" when it is not 0, else
    // twice the processors, then clamped to 4..8 as an unsigned number (so a negative "Num" gives 8).
    static int ThreadCount(const std::string& configPath, unsigned processors);
    // config.ini beside the program.
    static std::string ConfigPath();

private:
    FTLPool();

    Pool m_pool;
};
