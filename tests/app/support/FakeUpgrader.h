// An upgrader that answers the version check as told and counts what the program asks of it.
#pragma once

#include "app/Upgrader.h"

namespace apptest {

class FakeUpgrader : public IUpgrader
{
public:
    int CheckVersion(const char*) override
    {
        ++checks;
        return answer;
    }
    bool IsRunning() override { return running; }
    bool Start() override
    {
        ++starts;
        return true;
    }

    int answer = UPGRADE_NONE;
    bool running = false;
    int checks = 0;
    int starts = 0;
};

} // namespace apptest
