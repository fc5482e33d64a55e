// CIAuth: asks the microblog service's open interface for a session ("/auth/getSession.xml"), signed
// with an MD5 digest over api_key (MoblieCreateApp_key), auth_token (the token CLogin holds for the
// domain named by IWendleDomains) and v, followed by the signing secret (MoblieSessionApp_secret). The
// address is the setting MoblieSessionUrl. Nothing in the system calls it; it is part of the
// library's interface.
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <string>

// Neither record is read or written by the operations.
struct tagGetSessionParam
{
};

struct tagGetSessionRet : tagRetHead
{
};

class CIAuth
{
public:
    CIAuth() = delete;

    // Blocking. The transport's status: 0 once a reply arrived (the reply itself is not read), else
    // the transport's negative code, so a session request that never reached the service is not
    // reported as sent. Neither record is touched.
    static int getSession(const tagGetSessionParam& param, tagGetSessionRet& ret);
    // Reads nothing: -1 for any reply.
    static int ParseGetSessionRet(const std::string& reply, tagGetSessionRet& ret);
};
