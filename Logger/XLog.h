// The logging library's whole public face in one include: XLogger, the process trace and CFuncTrace.
#pragma once

#include "Logger/FuncTrace.h"
#include "Logger/XLogTrace.h"
#include "Logger/XLogger.h"
