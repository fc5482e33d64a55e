// Test access to the private steps of CAas's certificate and credential sign-in work (CAas names
// CAasThirdProbe as a friend): the request body and the proof it records, the certificate list, the
// HTTPS reply key, the fault hook and the wait for sign-in workers.
#pragma once

#include "inc/server/src/Aas.h"

#include <string>
#include <vector>

struct CAasThirdProbe
{
    static std::string Body(const ThirdPartyAasLoginPara& para)
    {
        std::string body;
        CAas::CreatePartyLoginBody(body, para);
        return body;
    }
    // The token the last built request proves the account with.
    static std::string ProofToken()
    {
        std::lock_guard<std::recursive_mutex> lock(CAas::m_auLoTokenInfo);
        return CAas::m_thirdProof.strToken;
    }
    static bool CertFiles(std::string& first, std::vector<std::string>& others)
    {
        return CAas::GetCertFilePath(first, others);
    }
    static std::string Decode(const std::string& body, const std::string& token,
                              const std::string& appointCode, const std::string& pintype)
    {
        return CAas::decodeAASLoginBody(body, token, appointCode, pintype);
    }
    // step: "thread", "worker", "http", "https"; null removes the hook.
    static void SetFault(void (*fault)(const char* step)) { CAas::m_pfnThirdLoginFault = fault; }
    static void WaitWorkers() { CAas::WaitThirdLoginWorkers(); }
};
