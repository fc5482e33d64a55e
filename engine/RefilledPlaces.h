// RefilledPlaces: the old places of file renames, in the batch of tracked changes being handled, onto
// which a later change of that batch renames or moves another file. The command thread holds them while
// it handles the batch; a cloud rename task that runs meanwhile asks, before it takes the file standing
// at its old name for the cloud's one put back there: the file there is the user's, brought by a change
// whose task is not queued yet. Once the batch is handled, that change's own task tells the same.
#pragma once

#include <string>
#include <vector>

class RefilledPlaces
{
public:
    // The batch's refilled places, in stored form ("/" + bound id + path), replacing any held before.
    static void Hold(std::vector<std::string> places);
    // The batch is handled: no place is held.
    static void Release();
    static bool Holds(const std::string& relDir);
};
