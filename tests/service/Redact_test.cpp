// Secret masking: the header lines, secret fields in XML, JSON, form and query texts, and texts that
// merely mention a secret's name, which stay as they are.
#include "service/Redact.h"

#include <gtest/gtest.h>

TEST(Redact, MasksSecretValuesWherePeersPutThem)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization:Basic cGM6dXNlcjp0b2tlbg==\r\nHost: h", "Authorization:Basic ***(20)\r\nHost: h"},
        {"headers: proxy-authorization: Digest abc,def\n", "headers: proxy-authorization: Digest ***(7)\n"},
        {"Cookie: a=1; ssic=abc\r\n", "Cookie: ***(13)\r\n"},
        {"Set-Cookie: sid=xyz; Path=/", "Set-Cookie: ***(15)"},
        {"x-deviceID: d1\r\nx-SKey:0123abcd\r\n", "x-deviceID: d1\r\nx-SKey:***(8)\r\n"},
        {"Basic cGM6dXNlcjp0b2tlbg==", "Basic ***(20)"},
        {"<r><pwd>hunter2</pwd><name>bob</name></r>", "<r><pwd>***(7)</pwd><name>bob</name></r>"},
        {"<token><![CDATA[a<b]]></token>", "<token><![CDATA[***(3)]]></token>"},
        {"<secInfo t=\"1\">X</secInfo>", "<secInfo t=\"1\">***(1)</secInfo>"},
        {"<user token=\"abc\" id='7' imspwd='q'/>", "<user token=\"***(3)\" id='7' imspwd='***(1)'/>"},
        {"{\"access_secret\":\"s3\\\"cr\",\"name\":\"bob\"}",
         "{\"access_secret\":\"***(6)\",\"name\":\"bob\"}"},
        {"{\"pwd\": 1234, \"n\": 1}", "{\"pwd\": ***(4), \"n\": 1}"},
        {"account=bob&password=p%40ss&c=ZZZ", "account=bob&password=***(6)&c=***(3)"},
        {"/login.do?token=abc&v4digest=DEAD&name=ok", "/login.do?token=***(3)&v4digest=***(4)&name=ok"},
        {"user[bob], addr[h], token[abc]", "user[bob], addr[h], token[***(3)]"},
        {"newPwd=a dycpwd=b svnpwd=c retsecinf=d AppointCode=e app_key=f",
         "newPwd=***(1) dycpwd=***(1) svnpwd=***(1) retsecinf=***(1) AppointCode=***(1) app_key=***(1)"},
        {"token: abc, next", "token: ***(4) next"},
        {"/validate.do?st=T1&credential=C2&name=ok", "/validate.do?st=***(2)&credential=***(2)&name=ok"},
        {"<r><st>ticket</st></r>", "<r><st>***(6)</st></r>"},
        {"pragma: no-cache\r\nx-app-sessionid: 0123ABCD\r\nx-deviceID: d1",
         "pragma: no-cache\r\nx-app-sessionid: ***(8)\r\nx-deviceID: d1"},
        {"<result resultCode=\"0\"><status>0</status><appSessionID>S1D2</appSessionID></result>",
         "<result resultCode=\"0\"><status>0</status><appSessionID>***(4)</appSessionID></result>"},
        {"<userExtInfo><tmpTicket>T1T2</tmpTicket><passID>P1</passID></userExtInfo>",
         "<userExtInfo><tmpTicket>***(4)</tmpTicket><passID>***(2)</passID></userExtInfo>"},
        {"{\"tmpTicket\":\"T9\",\"passID\":\"P9\"}", "{\"tmpTicket\":\"***(2)\",\"passID\":\"***(2)\"}"},
        {"<redrUrl>http://h/storage/outLinkDownload?ticket=AB12</redrUrl>",
         "<redrUrl>http://h/storage/outLinkDownload?ticket=***(4)</redrUrl>"},
        {"x-deviceID: d\r\nx-app-sessionid: 5A1D\r\n", "x-deviceID: d\r\nx-app-sessionid: ***(4)\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactSecrets(c.in), c.out) << c.in;
}

TEST(Redact, LeavesOrdinaryTextAlone)
{
    for (const char* text : {"abc=1 tokenExpire=5 Thread[12] <pwdType>1</pwdType>",
                             "the password policy changed; Basic settings", "<pwd></pwd><pwd/></token>",
                             "token", "", "\xE4\xB8\xAD token",
                             // masked before (by the SDK's own lines): the length stays readable
                             "strUser = u strToken = ***(32)", "<token>***(5)</token>"}) {
        EXPECT_EQ(RedactSecrets(text), text);
    }
}
