// tagCalTaskRow: one row of T_CAL_TASK, a pending calendar change of one event.
#pragma once

#include <string>

struct tagCalTaskRow
{
    std::string UID;
    std::string ETAG;
    int SYNDIR = -1;
    int ACTION = -1;
    int STATUS = -1;
};
