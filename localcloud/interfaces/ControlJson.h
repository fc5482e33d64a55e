// The JSON side of the local cloud's test-control routes (loopback, control token): a request body read
// as one JSON object, optionally with the account its "account" names, and answers written compact
// with a line end. Shared by Control.cpp, AasControl.cpp, DiskControl.cpp and the other control routes.
#pragma once

#include <json/json.h>

namespace localcloud {

class CCloud;
class CReply;
class CRequest;
struct CAccountRow;

// The compact text of value and a line end, as application/json.
void JsonAnswer(CReply& reply, const Json::Value& value, int status = 200);

// The body as a JSON object; false, with 400 {"error": "the body is not a JSON object"} answered, when
// it is none. withReason: the parser's complaint follows the error text (": ...").
bool ReadJsonBody(const CRequest& request, Json::Value& in, CReply& reply, bool withReason = false);

// ReadJsonBody, and the account the body's "account" names; false, with {"result": 9430} answered,
// when there is no such account.
bool ReadControl(CCloud& cloud, const CRequest& request, Json::Value& in, CAccountRow& account,
                 CReply& reply);

} // namespace localcloud
