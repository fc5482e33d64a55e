// The upgrader's exports, called in the process of their caller (the program links them): the version
// check that writes versioninfo.xml, the new-version document of the installation's "ServiceUrl", and
// the proxy those use. They use the caller's log and SDK.
#pragma once

#define UPGRADE_API extern "C" __attribute__((visibility("default")))

// 1: a newer client is offered (result "0"); 2: it must be installed (result "9434"); -1 otherwise.
// Writes versioninfo.xml when the answer names both a url and an md5. Blocking.
UPGRADE_API int CheckVersion(const char* version);
// 0 after the document was fetched (buffer then holds the text of "newversion" when it was there and
// fits with its NUL; else it is left as it was); -1 when the fetch failed after its bounded attempts.
UPGRADE_API int GetNewVersion(char* buffer, int length);
// The proxy of the exports' transfers (host at most 1023 bytes, user and password at most 259). 0.
UPGRADE_API int SetProxy(const char* host, int port, const char* user, const char* password);

// Attempts and first pause of GetNewVersion's fetch (3 and 2000 ms; tests ask for less).
void SetNewVersionRetry(int attempts, int firstPauseMs);
