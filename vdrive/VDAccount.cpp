/*
 * Holds the account text in a single static made on first use; reader and writer copy it under one
 * lock, so neither sees a half-written value.
 */
#include "VDAccount.h"

#include <mutex>

namespace {

struct tagSignedIn
{
    std::mutex lock;
    std::string account;
};

tagSignedIn& SignedIn()
{
    static tagSignedIn signedIn;
    return signedIn;
}

} // namespace

std::string VDSignedInAccount()
{
    tagSignedIn& s = SignedIn();
    std::lock_guard lock(s.lock);
    return s.account;
}

void SetVDSignedInAccount(const std::string& account)
{
    tagSignedIn& s = SignedIn();
    std::lock_guard lock(s.lock);
    s.account = account;
}
