// CCertVerifyDll: the binding of the certificate library that the credential sign-in's encrypted
// exchange uses (CAas, AasCert.cpp and AasThirdLogin.cpp). Callers look its functions up by name,
// as they would in a library loaded at run time; here the library is the platform layer
// platform/certverify, linked in. A function that cannot be found is a null address: the sign-in
// then leaves its HTTP form for its HTTPS form.
#pragma once

#include <cstddef>
#include <string>

namespace plat {
struct tagCertVerifyExport;
}

class CCertVerifyDll
{
public:
    CCertVerifyDll() = default;

    // The function of that name, or null when the library has none.
    void* GetProc(const std::string& name) const;

    // Replaces the functions every binding finds, for the whole process: a table of count exports
    // (which must outlive its use), or null for a library that is missing. Tests use it to make the
    // library unavailable or failing; ResetExports goes back to the platform layer.
    static void SetExports(const plat::tagCertVerifyExport* exports, size_t count);
    static void ResetExports();
};
