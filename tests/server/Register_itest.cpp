// Registration against the local cloud over loopback: PC registration's WSSE line carrying the
// portal credential of the first domain of AppDomains (the local cloud checks it), and mobile create
// with the shipped application key, its password reaching the server exactly, and the service's
// error codes coming back as the result.
#include "PortalCloud.h"

namespace {

using namespace portaltest;

class RegisterCloud : public PortalCloud
{
protected:
    static constexpr const char* kAccount = "13900000002";

    static PCRegisterParam Form(const std::string& msisdn)
    {
        PCRegisterParam param;
        param.msisdn = msisdn;
        param.TokenType = "1";
        param.Created = "2024-01-01T00:00:00Z";
        param.formnum = "F-1";
        param.oprType = "0";
        param.userType = "1";
        param.source = "PC";
        return param;
    }
};

TEST_F(RegisterCloud, PcRegistrationCarriesTheFirstDomainsToken)
{
    ASSERT_TRUE(AddPortalUser(kAccount, "portal-pw-2"));
    tagLoginServerParam signIn;
    signIn.strMobileNo = kAccount;
    signIn.strPassword = "portal-pw-2";
    const auto [result, ret] = SignIn(signIn);
    ASSERT_EQ(result, 0);
    for (const auto& credential : ret.mapCredentials)
        servertest::RememberSecret(credential.second);

    PCRegisterRet done;
    ASSERT_EQ(CIRegister::PCRegister(Form(kAccount), done), 0);
    EXPECT_EQ(done.formnum, "F-1");
    EXPECT_EQ(done.retn, "0");
    EXPECT_EQ(done.msisdn, kAccount);

    // Without the number the line starts with TokenType and the account comes from the token.
    PCRegisterRet anonymous;
    ASSERT_EQ(CIRegister::PCRegister(Form(""), anonymous), 0);
    EXPECT_EQ(anonymous.msisdn, kAccount);

    PCRegisterRet other;
    EXPECT_EQ(CIRegister::PCRegister(Form("13999999999"), other), 4003);
    EXPECT_FALSE(other.desc.empty());

    // Only the first domain's token is sent: spoil it and the second, still valid, does not help.
    CLogin::getLoginInstance()->SetDomainToken(kFirstDomain, "not-a-portal-credential");
    PCRegisterRet refused;
    EXPECT_EQ(CIRegister::PCRegister(Form(kAccount), refused), 4002);
    EXPECT_EQ(refused.formnum, "F-1");
}

TEST_F(RegisterCloud, MobileCreateMakesTheAccountAndReturnsTheServicesCodes)
{
    const std::string mobile = "13911112222";
    const std::string password = "p&w+d= 1%";
    servertest::RememberSecret(password);
    tagMobileCreateParam param;
    param.mobile = mobile;
    param.password = password;
    param.sendsms = "0";
    tagMobileCreateRet created;
    ASSERT_EQ(CIRegister::MobileCreate(param, created), 0);
    EXPECT_GT(created.user_id, 0);
    EXPECT_TRUE(created.error_code.empty());

    // The password arrived byte for byte: the account portal takes it.
    tagNimbraLoginParam login;
    login.strAccount = mobile;
    login.strPassword = password;
    tagNimbraLoginShowRet loggedIn;
    EXPECT_EQ(CLogin::getLoginInstance()->NimbraLogin(login, loggedIn, nullptr, nullptr), 0);

    tagMobileCreateRet again;
    EXPECT_EQ(CIRegister::MobileCreate(param, again), 20003);
    EXPECT_EQ(again.error_code, "20003");
    EXPECT_FALSE(again.error_msg.empty());

    // A client whose key is not the service's is refused.
    ASSERT_TRUE(WriteSettings(std::string(32, '0')));
    param.mobile = "13911113333";
    tagMobileCreateRet refused;
    EXPECT_EQ(CIRegister::MobileCreate(param, refused), 10001);

    // A transport failure is returned as it is, the record untouched.
    ASSERT_TRUE(m_cloud.Fault({.path = "/mobile/create", .action = "drop", .count = 0}));
    tagMobileCreateRet broken;
    broken.error_code = "kept";
    EXPECT_LT(CIRegister::MobileCreate(param, broken), 0);
    EXPECT_EQ(broken.error_code, "kept");
}

} // namespace
