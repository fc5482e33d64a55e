// Linked into every test program: before any test runs, HOME and the XDG folders point into a private
// temporary folder, so no test (nor a library it starts, such as the log writer) reads or writes the
// real user's settings, documents, logs or runtime folder. Tests that need a folder of their own still
// set these variables themselves. The folder is removed when the program ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

class CIsolatedHome
{
public:
    CIsolatedHome()
    {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tansy-home-XXXXXX";
        if (!mkdtemp(tmpl.data()))
            return;
        m_root = tmpl;
        setenv("HOME", m_root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", Make("config").c_str(), 1);
        setenv("XDG_DATA_HOME", Make("data").c_str(), 1);
        setenv("XDG_CACHE_HOME", Make("cache").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", Make("Documents").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Make("run").c_str(), 1);
    }
    ~CIsolatedHome()
    {
        if (m_root.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

private:
    std::string Make(const char* name) const
    {
        const std::string path = m_root + "/" + name;
        mkdir(path.c_str(), 0700);
        return path;
    }

    std::string m_root;
};

const CIsolatedHome g_home;

} // namespace
