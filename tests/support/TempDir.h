// A folder of its own for one test, removed with everything in it when the test ends, and whole-file
// helpers for setting up and inspecting fixtures.
#pragma once

#include <set>
#include <string>

namespace testsupport {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Reads or writes a whole file.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Uppercase hex MD5 of a file's bytes (of no bytes when it cannot be read), and its size (-1 then).
std::string Md5OfFile(const std::string& path);
long long SizeOf(const std::string& path);
// Pseudo-random bytes (incompressible), the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed);
// Everything below folder, files and folders, as paths relative to it.
std::set<std::string> Tree(const std::string& folder);

} // namespace testsupport
