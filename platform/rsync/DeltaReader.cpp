// Reading librsync's delta command stream (see DeltaReader.h).
#include "platform/rsync/DeltaReader.h"

#include <algorithm>
#include <limits>

namespace plat {

namespace {

constexpr uint32_t kDeltaMagic = 0x72730236;
constexpr unsigned char kEnd = 0x00;
constexpr unsigned char kLiteralImmediateLast = 0x40; // 0x01..0x40: a literal of that many bytes
constexpr unsigned char kLiteralN1 = 0x41;            // 0x41..0x44: length in 1, 2, 4, 8 bytes
constexpr unsigned char kCopyN1N1 = 0x45;             // 0x45..0x54: offset and length in 1, 2, 4, 8 bytes
constexpr unsigned char kCopyN8N8 = 0x54;

// Shifts the earlier bytes up by eight bits for each new one, so 01 02 gives 258. A count of up to
// 8 fits the result without losing bits.
uint64_t BigEndian(const unsigned char* bytes, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

// Appends a command or lengthens the last one. Values that a signed 64-bit number can't hold set
// m_failed, which ends the loop in Feed.
void CDeltaReader::Add(bool copy, uint64_t offset, uint64_t length)
{
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Both values are checked first, so kMax - length can't wrap and a stored copy's offset +
    // length can't overflow.
    if (offset > kMax || length > kMax || offset > kMax - length) {
        m_failed = true;
        return;
    }
    tagCommand command{copy, static_cast<int64_t>(offset), static_cast<int64_t>(length)};
    if (!m_commands.empty()) {
        // librsync writes long runs as several commands; one block per run keeps the list short.
        tagCommand& last = m_commands.back();
        if (!copy && !last.copy) {
            last.length += command.length;
            return;
        }
        // Copies join only when the new one starts where the last ends: (0, 2048) then (2048,
        // 2048) becomes (0, 4096).
        if (copy && last.copy && last.offset + last.length == command.offset) {
            last.length += command.length;
            return;
        }
    }
    m_commands.push_back(command);
}

// Decides from the first byte of a command what Feed reads next: nothing more, literal bytes or
// parameters. False means an unknown opcode or a failed Add.
bool CDeltaReader::Opcode(unsigned char op)
{
    m_have = 0;
    if (op == kEnd) {
        m_state = EState::Ended;
        return true;
    }
    if (op <= kLiteralImmediateLast) {
        Add(false, 0, op);
        m_skip = op;
        m_state = EState::Literal;
        return !m_failed;
    }
    if (op < kCopyN1N1) {
        m_copy = false;
        m_count = 1;
        m_sizes[0] = size_t(1) << (op - kLiteralN1);
    } else if (op <= kCopyN8N8) {
        // The offset size changes every four opcodes, the length size with each one: 0x47 has
        // index 2, so a 1-byte offset and a 4-byte length.
        const unsigned index = op - kCopyN1N1;
        m_copy = true;
        m_count = 2;
        m_sizes[0] = size_t(1) << (index / 4);
        m_sizes[1] = size_t(1) << (index % 4);
    } else {
        return false;
    }
    m_state = EState::Params;
    return true;
}

// The state lives in members, so a piece may end anywhere, even inside the magic number or a
// parameter.
bool CDeltaReader::Feed(const char* data, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t at = 0;
    while (!m_failed && at < length) {
        switch (m_state) {
        case EState::Magic:
            m_param[m_have++] = bytes[at++];
            if (m_have == 4) {
                m_failed = BigEndian(m_param, 4) != kDeltaMagic;
                m_have = 0;
                m_state = EState::Opcode;
            }
            break;
        case EState::Opcode:
            m_failed = !Opcode(bytes[at++]);
            break;
        case EState::Params: {
            m_param[m_have++] = bytes[at++];
            // At most 8 + 8 bytes, which is just what m_param holds.
            const size_t needed = m_sizes[0] + (m_count == 2 ? m_sizes[1] : 0);
            if (m_have < needed)
                break;
            const uint64_t first = BigEndian(m_param, m_sizes[0]);
            if (m_copy) {
                Add(true, first, BigEndian(m_param + m_sizes[0], m_sizes[1]));
                m_state = EState::Opcode;
            } else {
                Add(false, 0, first);
                m_skip = first;
                // An empty literal has no bytes to skip, so the next byte is already an opcode.
                m_state = m_skip > 0 ? EState::Literal : EState::Opcode;
            }
            m_have = 0;
            break;
        }
        case EState::Literal: {
            // With 100 bytes to skip and 30 left in this piece, 30 are passed over and m_skip
            // keeps 70 for the next call.
            const uint64_t step = std::min<uint64_t>(m_skip, length - at);
            at += static_cast<size_t>(step);
            m_skip -= step;
            if (m_skip == 0)
                m_state = EState::Opcode;
            break;
        }
        case EState::Ended:
            m_failed = true; // nothing may follow the end command
            break;
        }
    }
    return !m_failed;
}

} // namespace plat
