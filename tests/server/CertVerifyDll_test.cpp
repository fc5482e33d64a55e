// CCertVerifyDll, the binding of the certificate library (platform/certverify) under the names the
// credential sign-in looks its functions up by.
#include "inc/server/src/CertVerifyDll.h"
#include "platform/certverify/CertVerify.h"

#include <gtest/gtest.h>

namespace {

TEST(CertVerifyBinding, FindsTheLayerByNameAndCanBeMadeUnavailable)
{
    const CCertVerifyDll library;
    EXPECT_EQ(library.GetProc("Verify"), reinterpret_cast<void*>(&plat::Verify));
    EXPECT_EQ(library.GetProc("AESDecryptECBData"), reinterpret_cast<void*>(&plat::AESDecryptECBData));
    EXPECT_EQ(library.GetProc("NoSuchFunction"), nullptr);
    CCertVerifyDll::SetExports(nullptr, 0);
    EXPECT_EQ(library.GetProc("Verify"), nullptr);
    CCertVerifyDll::ResetExports();
    EXPECT_NE(library.GetProc("Verify"), nullptr);
}

} // namespace
