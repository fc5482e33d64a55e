// The account portal, dynamic password and registration exports of the facade against the local cloud,
// started with init over the portal fixture's settings (portaltest::PortalCloud): the sign-in and the
// sign-in with another credential served by one callback function (both are read as sign-ins), the
// ticket they leave under "BrindleHao", validation and sign-out; the dynamic password through its
// callback, and blocking, where only the result code comes back; a registration with a sent code and
// a registration that signs in; the PC registration and the mobile create, blocking.
#include "server/PortalCloud.h"

#include "sdk/KestrelSdk.h"

namespace {

using namespace portaltest;

// The callbacks are plain functions and cannot capture the fixture, so results reach the tests
// through globals. The pair holds its own copy of ret, which stays usable after the callback has
// returned.
CDelivery<std::pair<int, tagNimbraLoginShowRet>> g_shown;
// The exports take the callback as void*, so the compiler cannot check this signature. It must be
// kept in step with the result type by hand, as must those of the other callbacks.
void OnShown(int result, const tagNimbraLoginShowRet& ret)
{
    g_shown.Put({result, ret});
}

CDelivery<std::pair<int, tagNimbraValidateRet>> g_validated;
void OnValidated(int result, const tagNimbraValidateRet& ret)
{
    g_validated.Put({result, ret});
}

CDelivery<std::pair<int, tagGetDyncPasswdRet>> g_dynamicPassword;
void OnDynamicPassword(int result, const tagGetDyncPasswdRet& ret)
{
    g_dynamicPassword.Put({result, ret});
}

CDelivery<std::pair<int, tagNimbraRegisterAndLoginRet>> g_registered;
void OnRegistered(int result, const tagNimbraRegisterAndLoginRet& ret)
{
    g_registered.Put({result, ret});
}

class SdkAccountPortal : public PortalCloud
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. The macro stops here
        // too, so init does not run without the cloud and its settings.
        ASSERT_NO_FATAL_FAILURE(PortalCloud::SetUp());
        ASSERT_TRUE(init(servertest::Root().c_str(), 0, servertest::ConfigDir().c_str(), 0));
        servertest::RememberSecret(m_cloud.Password());
    }

    // Returns its argument unchanged, so it can be wrapped around the expression that yields a
    // password, token or ticket.
    std::string Remembered(const std::string& secret)
    {
        servertest::RememberSecret(secret);
        return secret;
    }

    // The sign-in's ticket as the callback got it ("" when none came).
    std::string Ticket()
    {
        const auto shown = g_shown.Take();
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A missing
        // delivery gives an empty string, which the callers check for before going on.
        EXPECT_TRUE(shown && shown->first == 0);
        return shown ? Remembered(shown->second.strSt) : std::string();
    }
};

TEST_F(SdkAccountPortal, SignInsShareOneCallbackAndLeaveTheirTicket)
{
    tagNimbraLoginParam param;
    param.strAccount = m_cloud.Account();
    param.strPassword = m_cloud.Password();
    tagNimbraLoginShowRet untouched;
    // With a callback, the 0 returned here is not the sign-in's outcome: that arrives as the first
    // of the delivered pair, and the result parameter stays empty, as checked below.
    ASSERT_EQ(NimbraLogin(param, untouched, reinterpret_cast<void*>(&OnShown), nullptr), 0);
    const std::string first = Ticket();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(untouched.strSt.empty());

    tagNimbraThirdLoginParam third;
    third.strCredential = Remembered(m_cloud.IssueToken());
    third.strType = "1";
    // The same OnShown serves this call, so its result is read as a tagNimbraLoginShowRet as well.
    ASSERT_EQ(NimbraThirdLogin(third, untouched, reinterpret_cast<void*>(&OnShown), nullptr), 0);
    const std::string second = Ticket();
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    std::string stored;
    // The later sign-in replaces the ticket stored under this name; the first one is no longer
    // what a lookup returns.
    ASSERT_EQ(getTokenByDomain("BrindleHao", stored), 0);
    EXPECT_EQ(stored, second);

    tagNimbraValidateParam validate;
    validate.strSt = second;
    tagNimbraValidateRet who;
    ASSERT_EQ(NimbraValidate(validate, who, reinterpret_cast<void*>(&OnValidated), nullptr), 0);
    const auto validated = g_validated.Take();
    ASSERT_TRUE(validated);
    EXPECT_EQ(validated->first, 0);
    // The ticket came from the issued token, not the password, yet it validates to the same
    // account.
    EXPECT_EQ(validated->second.strMobile, m_cloud.Account());

    tagNimbraLogoutParam logout;
    logout.strSt = second;
    tagNimbraLogoutRet out;
    EXPECT_EQ(NimbraLogout(logout, out, nullptr, nullptr), 0);
    // The same parameter validated before the sign-out, so the changed code comes from the
    // sign-out. Without a callback the result code is the return value itself.
    EXPECT_EQ(NimbraValidate(validate, who, nullptr, nullptr), 2003);
}

// getDyncPasswd has no result parameter, so a caller without a callback has nothing but the return
// value to go by.
TEST_F(SdkAccountPortal, DynamicPasswordThroughTheCallbackOrOnlyItsCode)
{
    tagGetDyncPasswdParam param;
    param.strAccount = m_cloud.Account();
    param.strRandom = "123456";
    param.strMode = "1";
    param.strReqType = "3";
    ASSERT_EQ(getDyncPasswd(param, reinterpret_cast<void*>(&OnDynamicPassword), nullptr), 0);
    const auto delivered = g_dynamicPassword.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.strReturn, "0");
    // The password is not read from the delivery: the fixture looks it up by kind and account, and
    // just its length of six is checked.
    EXPECT_EQ(Code("dyn", m_cloud.Account()).size(), 6u);

    // The rest of the request is unchanged, so the refusal is down to the account. It comes back
    // directly as the return value.
    param.strAccount = "13000000000";
    EXPECT_EQ(getDyncPasswd(param, nullptr, nullptr), 9430);
}

TEST_F(SdkAccountPortal, RegistrationsBlockingAndThroughTheCallback)
{
    const std::string account = "reg+1@x.org";
    const std::string password = Remembered("reg-pw-1");
    tagNimbraSendCodeParam send;
    send.strAccount = account;
    tagNimbraSendCodeRet sent;
    // The code has to be sent before Code("reg", account) below can find it.
    ASSERT_EQ(CLogin::getLoginInstance()->NimbraSendCode(send, sent, nullptr, nullptr), 0);

    tagNimbraRegisterParam param;
    param.strAccount = account;
    param.strPassword = password;
    param.strCode = Code("reg", account);
    tagNimbraRegisterRet registered;
    ASSERT_EQ(NimbraRegister(param, registered, nullptr, nullptr), 0);
    EXPECT_FALSE(registered.strId.empty());
    // Repeating the identical request is refused, so a registration cannot be sent twice as if it
    // were new.
    EXPECT_EQ(NimbraRegister(param, registered, nullptr, nullptr), 2004);

    // A fresh account with a code of its own, since the first is already registered and codes are
    // looked up by account.
    const std::string other = "reg+2@x.org";
    send.strAccount = other;
    ASSERT_EQ(CLogin::getLoginInstance()->NimbraSendCode(send, sent, nullptr, nullptr), 0);
    tagNimbraRegisterAndLoginParam both;
    both.strAccount = other;
    both.strPassword = password;
    both.strCode = Code("reg", other);
    tagNimbraRegisterAndLoginRet unused;
    ASSERT_EQ(NimbraRegisterAndLogin(both, unused, reinterpret_cast<void*>(&OnRegistered), nullptr), 0);
    const auto delivered = g_registered.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    // The ticket in the delivery shows that this call signed the new account in as well as
    // registering it, with no separate NimbraLogin.
    EXPECT_FALSE(Remembered(delivered->second.strSt).empty());

    tagMobileCreateParam mobile;
    mobile.mobile = "13911114444";
    mobile.password = password;
    mobile.sendsms = "0";
    tagMobileCreateRet created;
    // MobileCreate takes no callback, so the call blocks and fills the result directly. The same
    // number a second time is refused with its own code.
    ASSERT_EQ(MobileCreate(mobile, created), 0);
    EXPECT_GT(created.user_id, 0);
    EXPECT_EQ(MobileCreate(mobile, created), 20003);

    // The PC registration proves the portal session of the first domain.
    ASSERT_TRUE(AddPortalUser("13900000003", Remembered("portal-pw-3")));
    tagLoginServerParam signIn;
    signIn.strMobileNo = "13900000003";
    // Must match the password given to AddPortalUser above, or the sign-in fails and there is no
    // session for the registration.
    signIn.strPassword = "portal-pw-3";
    const auto [result, ret] = SignIn(signIn);
    ASSERT_EQ(result, 0);
    // One sign-in can bring several credentials, keyed in a map, so each value is passed on in
    // turn.
    for (const auto& credential : ret.mapCredentials)
        Remembered(credential.second);
    // No ticket or password is set in the form, so the sign-in above has to come first. The form
    // number and mobile number are expected back unchanged.
    PCRegisterParam form;
    form.msisdn = "13900000003";
    form.TokenType = "1";
    form.formnum = "F-9";
    PCRegisterRet done;
    ASSERT_EQ(PCRegister(form, done), 0);
    EXPECT_EQ(done.formnum, "F-9");
    EXPECT_EQ(done.msisdn, "13900000003");
}

} // namespace
