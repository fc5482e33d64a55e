// ITrackNotifyTarget: where the file-system tracker posts its notices, the command thread's queue in the
// engine. The tracker posts from its own threads; the target queues and returns at once.
#pragma once

#include "engine/TrackChange.h"

#include <memory>

class ITrackNotifyTarget
{
public:
    // Takes the notice and its batch (null with notices other than changes and folder renames). False
    // when the target cannot queue them any more; both are dropped then.
    virtual bool PostTrackNotify(std::unique_ptr<TrackNotice> notice,
                                 std::unique_ptr<TrackChangeBatch> batch) = 0;

protected:
    ~ITrackNotifyTarget() = default;
};
