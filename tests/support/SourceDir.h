// The source folder of this build, where tests read the files the project ships (settings, dictionaries,
// forms). Every test source sees TANSY_SOURCE_DIR through this header (cmake/TansyTesting.cmake): a
// function of the support library rather than a path on each compile line, so that a clone in another
// folder compiles the same command and reuses the compiler cache's objects.
#pragma once

namespace testsupport {

const char* SourceDir();

} // namespace testsupport

#define TANSY_SOURCE_DIR (::testsupport::SourceDir())
