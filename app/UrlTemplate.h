// Web addresses made from a Config.ini template: each "%s" takes the next value, "%%" is one "%", any
// other "%" stays as it is (so an address's own "%3A" survives). Only text is substituted: no printf.
#pragma once

#include <string>
#include <vector>

// False (nothing to open, out untouched) when the template asks for more values than there are.
bool FillUrlTemplate(const std::string& format, const std::vector<std::string>& values, std::string& out);
