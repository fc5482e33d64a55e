// Helpers of the drive that talk to the outside: handing the program's open-platform token to the
// drive's SDK session. (It belongs with the drive's Util class of item predicates once both are in
// one tree.)
#pragma once

struct tagSetTokenInfoExParam;

namespace vdservice {

// Reads "Nimbra_OPToken" (Untils::GetRegNimbra_OPToken) and, when it differs from the text applied
// last, hands its three parts to the SDK (SetTokenInfoEx) and reloads the share-user list. The token
// never reaches a log: only whether it was read and its length. Always true.
bool initNimbraAndOPToken();

// The SDK call used (SetTokenInfoEx unless a test replaces it); null restores it.
using SetTokenInfoExFunction = int (*)(const tagSetTokenInfoExParam& param);
void SetTokenInfoExForTest(SetTokenInfoExFunction function);

} // namespace vdservice
