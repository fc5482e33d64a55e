// tagCalRemoteRow: one row of T_CAL_REMOTE, an event of the cloud calendar as the calendar sync last
// saw it.
#pragma once

#include <string>

struct tagCalRemoteRow
{
    std::string UID;
    std::string ETAG;
    int STATUS = -1;
};
