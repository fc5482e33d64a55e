// The texts of a download's progress, shared by the upgrader's progress window and the program's: the
// speed of one sample ("%.2fMB/S" and its kin) and the bytes done of the total ("1024.00KB/10.00MB").
#pragma once

#include <string>

// bytes per interval: above 1.01 GiB in GB, above 1.01 MiB in MB, above 1.01 KiB in KB, else in bytes.
std::string SpeedText(double bytes);
// Each part with the unit its own size picks: above 1 GiB in GB, above 1 MiB in MB, else in KB.
std::string DoneOfTotalText(double done, double total);
