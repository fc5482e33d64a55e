// Masks secrets in text bound for a log: every line CLog writes passes through here, and any other
// place that shows requests or replies (a debugger line, a test report) calls it before printing.
//
// What is masked (the value only; its length stays, so a log still shows that something was there):
//  - header lines Authorization / Proxy-Authorization (the scheme word "Basic" stays), Cookie,
//    Set-Cookie, x-SKey and x-app-sessionid, up to the end of their line;
//  - a "Basic" or "Bearer" credential standing on its own;
//  - the value of a secret field in XML elements and attributes, JSON members, form bodies, query
//    strings and "name[value]" log texts. Secret fields: token, pwd, password, passwd, secret, key,
//    secinfo, sessionid and ticket in any case, also as the end of a longer name (newPwd, imspwd,
//    access_secret, app_key, appSessionID, the x-app-sessionid header, tmpTicket), and c, st,
//    credential, v4digest, ssic, AppointCode and passID (the single-sign-on pass);
//  - nothing that is already a mask ("***(<length>)").
#pragma once

#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);
// What a log shows in place of a secret it names on purpose (a token, a session id): "***(<length>)",
// the form RedactSecrets leaves behind.
std::string SecretMask(std::string_view secret);
