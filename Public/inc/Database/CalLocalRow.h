// tagCalLocalRow: one row of T_CAL_LOCAL, an event of the local calendar as the calendar sync last saw
// it. The codes and times are the calendar sync's own; the calendar database stores them unchanged.
#pragma once

#include <string>

struct tagCalLocalRow
{
    std::string UID;
    std::string ETAG;
    int STATUS = -1;
    double LASTMODIFYTIME = 0;
};
