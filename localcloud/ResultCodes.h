// Result codes the local cloud answers with. Where the client's error table has a code for a case
// (a missing parent folder, a full disk), the local cloud uses that code, so that the client shows
// its own text; the frame's own failures use the 2000004xx/5xx family below.
#pragma once

namespace localcloud {

enum EResult : int
{
    kOk = 0,
    kNotCompleted = -1,

    // Frame.
    kResultBadRequest = 200000400,
    kResultAuthFailed = 200000401,
    kResultForbidden = 200000403,
    kResultUnknownOperation = 200000404,
    kResultInternal = 200000500,

    // Store, as the client's error table names them.
    kResultBadFileName = 204009134,
    kResultBadCatalogName = 204009156,
    kResultParentMissing = 204009404,
    kResultNameExists = 204009405,
    kResultCatalogMissing = 204009406,
    kResultQuotaExceeded = 204009424,
    kResultAccountExists = 204009430,
    kResultContentMissing = 204029400,
    kResultSaveFailed = 204029402,
    kResultAccountMissing = 9430,
    kResultSensitiveName = 9470, // a name holding a word of the content filter
    // Folder and file changes.
    kResultItemGone = 204009438,           // an item deleted already (or never there)
    kResultMoveSameFolder = 204009457,     // moving an item into the folder that holds it
    kResultFixedNotModifiable = 204009459, // renaming a fixed folder
    kResultFixedNotMovable = 204009462,    // moving a fixed folder
    kResultCopySameFolder = 204009477,     // copying an item into the folder that holds it
    kResultTargetInside = 204009496,       // a folder copied or moved into itself or below itself
    kResultFixedNotDeletable = 204009517,  // deleting a fixed folder (or one holding a fixed folder)
    kResultLinkOfLink = 204009531,         // a link of a link
    kResultDeleteFailed = 204029401,       // deleting the current version of a file
};

} // namespace localcloud
