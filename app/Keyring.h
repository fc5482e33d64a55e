// CKeyring: secrets kept in the user's keyring (the desktop's Secret Service, reached through QtKeychain)
// when the program was built with QtKeychain and a keyring answers; otherwise every call reports failure
// and the caller keeps the secret its own way. Each call waits for the keyring in a local event loop, so
// it is for the GUI thread (or another thread with a Qt event loop).
#pragma once

#include <string>

class CKeyring
{
public:
    // True when the keyring took (gave back) the secret under that name.
    static bool Write(const std::string& name, const std::string& secret);
    static bool Read(const std::string& name, std::string& secret);
    static void Remove(const std::string& name);
};
