// The engine's transfer pool (FTLPool.h).
#include "engine/FTLPool.h"

#include "Logger/XLog.h"
#include "engine/Task/Task.h"
#include "engine/TaskJob.h"
#include "engine/TaskQueue.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"

#include <thread>

namespace {
constexpr unsigned kMinThreads = 4;
constexpr unsigned kMaxThreads = 8;
} // namespace

FTLPool* FTLPool::GetInstance()
{
    static FTLPool* const pool = new FTLPool();
    return pool;
}

FTLPool::FTLPool()
{
    XLOG_FUNC_TRACE_DETAIL("FTLPool::FTLPool");
    m_pool.Start(ThreadCount(ConfigPath(), std::thread::hardware_concurrency()));
}

std::string FTLPool::ConfigPath()
{
    return plat::Folders::Join(plat::Folders::InstallDir(), "config.ini");
}

int FTLPool::ThreadCount(const std::string& configPath, unsigned processors)
{
    const int configured = plat::GetProfileInt("PoolThreadNum", "Num", 0, configPath);
    unsigned count = static_cast<unsigned>(configured);
    if (configured != 0) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "线程池线程个数，由配置文件决定:数量%d", configured);
    } else {
        count = 2 * processors;
        TANSY_SYNC_LOG(misc::LOG_INFO, "线程池线程个数，由CPU个数决定:数量%d", static_cast<int>(count));
    }
    return static_cast<int>(std::clamp(count, kMinThreads, kMaxThreads));
}

bool FTLPool::SubmitJob(CTask* task)
{
    XLOG_FUNC_TRACE_DETAIL("FTLPool::SubmitJob");
    auto* job = new CTaskJob(task);
    // The task belongs to the job from here on (a worker may finish and free it at once): the job
    // hands the task its index when it runs.
    if (m_pool.SubmitJob(job, nullptr))
        return true;
    job->m_JobParam = nullptr; // the task goes back to the queue, not with the job
    job->Dispose();
    if (!CTaskQueue::GetInstance()->PushTask(task))
        delete task;
    return false;
}
