// The texts of a download's progress, shared by the upgrader's progress window and the program's: the
// speed of one sample ("%.2fMB/S" and its kin) and the bytes done of the total ("1024.00KB/10.00MB");
// and the report the upgrader sends the program's window, "name,version,done,total" ended by a NUL.
#pragma once

#include <cstdint>
#include <string>

struct tagProgressReport
{
    std::string fileName; // UTF-8
    std::string version;
    int64_t done = 0;
    int64_t total = 0;
};

// Reads a report as it arrives (ANSI text): only up to its NUL, which must lie within the bytes; split
// at "," with empty fields dropped; the counts decimal, what is no number 0. False when there is no
// NUL or fewer than four fields (then report is unchanged).
bool ParseProgressReport(const std::string& bytes, tagProgressReport& report);

// bytes per interval: above 1.01 GiB in GB, above 1.01 MiB in MB, above 1.01 KiB in KB, else in bytes.
std::string SpeedText(double bytes);
// Each part with the unit its own size picks: above 1 GiB in GB, above 1 MiB in MB, else in KB.
std::string DoneOfTotalText(double done, double total);
