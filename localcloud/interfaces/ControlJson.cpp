// The JSON side of the test-control routes (see ControlJson.h).
#include "localcloud/interfaces/ControlJson.h"

#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"

#include <memory>

namespace localcloud {

// With an empty indentation jsoncpp writes the value on one line, so the added line end is the
// only one and a reader can take the answer line by line.
void JsonAnswer(CReply& reply, const Json::Value& value, int status)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    reply.Text(status, Json::writeString(writer, value) + "\n", "application/json");
}

// Parsing alone is not enough: [1] or 5 is valid JSON, but the handlers call in.get with a field
// name, which needs an object. On true, reply is untouched.
bool ReadJsonBody(const CRequest& request, Json::Value& in, CReply& reply, bool withReason)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string reason;
    const char* begin = request.m_body.data();
    if (reader->parse(begin, begin + request.m_body.size(), &in, &reason) && in.isObject())
        return true;
    Json::Value error;
    error["error"] = std::string("the body is not a JSON object") + (withReason ? ": " + reason : "");
    JsonAnswer(reply, error, 400);
    return false;
}

// A false result means the reply is complete, by either of the two checks, so the caller just
// returns. account is written only on success.
bool ReadControl(CCloud& cloud, const CRequest& request, Json::Value& in, CAccountRow& account, CReply& reply)
{
    if (!ReadJsonBody(request, in, reply))
        return false;
    const auto row = cloud.Accounts().Find(in.get("account", "").asString());
    if (!row) {
        Json::Value error;
        error["result"] = kResultAccountMissing;
        // The status stays 200; a caller has to look at "result" to see the failure.
        JsonAnswer(reply, error);
        return false;
    }
    account = *row;
    return true;
}

} // namespace localcloud
