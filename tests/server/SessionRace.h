// Every sign-in and token refresh runs a server class's init again while other threads send requests,
// each of which copies the class's session. MixedSessionCopies puts two sessions in place in turn, 400
// times, while four threads copy the session, and counts the copies that mixed the user of one with
// the address or header block of the other (0 when every copy was one whole session).
#pragma once

#include "inc/server/src/ServerBlock.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

// init(user, address, i) puts session i (0 or 1) in place; session() copies the class's session.
inline int MixedSessionCopies(const std::function<void(const std::string&, const std::string&, int)>& init,
                              const std::function<tagServerBlock()>& session)
{
    const char* const users[] = {"13800000001", "13800000002"};
    const char* const addresses[] = {"http://one.example", "http://two.example"};
    std::string blocks[2];
    for (int i = 0; i < 2; ++i) {
        init(users[i], addresses[i], i);
        blocks[i] = session().m_strHttpHeader;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&] {
            while (!stop) {
                const tagServerBlock block = session();
                const int i = block.m_strUser == users[0] ? 0 : 1;
                if (block.m_strUser != users[i] || block.m_strOseUrl != addresses[i] ||
                    block.m_strHttpHeader != blocks[i])
                    ++mixed;
            }
        });
    for (int n = 0; n < 400; ++n)
        init(users[n % 2], addresses[n % 2], n % 2);
    stop = true;
    for (std::thread& sender : senders)
        sender.join();
    return mixed;
}

} // namespace servertest
