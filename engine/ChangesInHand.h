// ChangesInHand: the places of tracked changes that the tracker has handed to the command thread and the
// command thread has not handled yet. The tracker's HoldsChangeOfPlace sees only what it still holds;
// once a batch is posted, the tables learn of its changes only as the command thread handles them, and a
// task running in between would take the item standing at a changed place for the one the tables
// record there (a folder the user renamed onto the name of a folder the cloud made). The command thread
// adds a batch as it is posted and removes it once handled (or dropped unhandled at its end).
#pragma once

#include "engine/TrackChange.h"

#include <string>

class ChangesInHand
{
public:
    // The batch (by its address, until Remove) with the places its changes make, delete or rename (from
    // or to); edits and changes of visibility leave the item where it is and do not count.
    static void Add(const void* key, const TrackChangeBatch& batch);
    static void Remove(const void* key);
    // Whether a change in hand makes, deletes or renames the item at path (a full local path) or a folder
    // above it.
    static bool CoverPlace(const std::string& path);
};
