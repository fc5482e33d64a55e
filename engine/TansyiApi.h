// The engine library is compiled with hidden visibility: what it exports is marked with TANSYI_API (its
// flat functions in tansyi.h, and the classes its interface names), and engine/CMakeLists.txt's version
// script lets only those names out.
#pragma once

#define TANSYI_API __attribute__((visibility("default")))
