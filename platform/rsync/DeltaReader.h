// CDeltaReader: reads the command stream librsync's delta job writes (its documented delta format:
// a magic number, then commands, all integers big-endian) piece by piece as the job produces it, and
// keeps the commands: copy (offset in the signed copy, length) and literal (length; its bytes are
// skipped, the comparison needs only where they stand).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

class CDeltaReader
{
public:
    struct tagCommand
    {
        bool copy = false;
        int64_t offset = 0; // copies only
        int64_t length = 0;
    };

    // False once the stream broke the format; later calls then do nothing.
    bool Feed(const char* data, size_t length);
    // True when the stream ended with its end command and nothing after it.
    bool Complete() const { return m_state == EState::Ended && !m_failed; }
    const std::vector<tagCommand>& Commands() const { return m_commands; }

private:
    enum class EState
    {
        Magic,
        Opcode,
        Params,
        Literal,
        Ended,
    };

    bool Opcode(unsigned char op);
    void Add(bool copy, uint64_t offset, uint64_t length);

    EState m_state = EState::Magic;
    bool m_failed = false;
    unsigned char m_param[16] = {};
    size_t m_have = 0;      // bytes of m_param (or of the magic) read so far
    size_t m_sizes[2] = {}; // byte sizes of the current command's parameters
    size_t m_count = 0;     // parameters of the current command
    bool m_copy = false;
    uint64_t m_skip = 0; // literal bytes still to skip
    std::vector<tagCommand> m_commands;
};

} // namespace plat
