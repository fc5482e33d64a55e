// Test access to the private steps of the session login (CLogin names this struct as a friend): the
// request builders, the sign-in digest, the reply parsers and the token map as a whole. One definition
// for every test file of the folder and the reply readers' fuzz target.
#pragma once

#include "inc/http/HttpX.h"
#include "inc/server/src/Login.h"

#include <map>
#include <mutex>
#include <string>

struct CLoginProbe
{
    static std::string Digest(const std::string& domain, const std::string& password,
                              const std::string& userId)
    {
        return CLogin::LoginDigest(domain, password, userId);
    }
    static tagAsyncClientHTTPServerParam SignInRequest(const tagLoginServerParam& param)
    {
        tagAsyncClientHTTPServerParam request;
        CLogin::getLoginInstance()->CreateLoginRequest(param, request);
        return request;
    }
    static tagAsyncClientHTTPServerParam SmsRequest(const tagSmsVerifyCodeParam& param)
    {
        tagAsyncClientHTTPServerParam request;
        CLogin::getLoginInstance()->CreateSmsVerifyCodeRequest(param, request);
        return request;
    }
    static int ParseSignIn(const std::string& body, tagLoginServerRet& ret)
    {
        return CLogin::ParseLoginServerRet(body, ret);
    }
    static int ParseKeepActive(const std::string& body, tagLoginServerRet& ret)
    {
        return CLogin::ParseKeepActiveServerRet(body, ret);
    }
    static int ParsePicture(const std::string& body, tagPictureVerifyCodeRet& ret)
    {
        return CLogin::ParsePictureVerifyCodeRet(body, ret);
    }
    static int ParseSms(const std::string& body, tagSmsVerifyCodeRet& ret)
    {
        return CLogin::ParseSmsVerifyCodeRet(body, ret);
    }
    static void SetTokens(std::map<std::string, std::string> tokens)
    {
        CLogin::getLoginInstance()->ReplaceTokenMap(std::move(tokens));
    }
    static std::map<std::string, std::string> Tokens()
    {
        CLogin* login = CLogin::getLoginInstance();
        std::lock_guard<std::mutex> lock(login->m_lockTokens);
        return login->m_mapTokenRet;
    }
};
