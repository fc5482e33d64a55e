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
};

} // namespace localcloud
