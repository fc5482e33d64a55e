// The error the drive's image routines raise to the views that call them (the thumbnail cache, the
// sync-disk image lists): an error number of the system's kind, 87 when an image list or an icon index
// is missing, 5006 when an image or a cache entry cannot be made.
#pragma once

#include <stdexcept>
#include <string>

class ShellImageError : public std::runtime_error
{
public:
    static constexpr int kInvalidParameter = 87;
    static constexpr int kCannotMake = 5006;

    explicit ShellImageError(int code) : std::runtime_error("image error " + std::to_string(code)), m_code(code) {}
    int Code() const { return m_code; }

private:
    int m_code;
};
