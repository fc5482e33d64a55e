// The operation log (signed in), stored per caller in arrival order (COprLogStore):
//   /devapp/ILog             recordOprLogEx <userBehaviorLog length="n"><item><![CDATA[record]]></item>...
//   /bellwortApp/devapp/ILog recordOprLog   <key/><time/><owner/><uid/><operated/><caid/><coid/><share/>
//                                           <reqChunnel/><other/>
//   -> <result resultCode="0" desc="success"/>
// A record is a run of elements with text (<key>..</key><oprStartTime>..</oprStartTime>...). A batch
// whose length is not its item count, or with an item that is no such run or holds a control character
// XML 1.0 does not allow, is refused whole (200000400), so a client that writes broken records finds out.
//
// Control (tests): GET /localcloud/control/oprlog?account=A
//   -> {"result", "batches": [{"path", "count"}...], "records": [{"batch", "fields": {name: value}}...]}
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/OprLogStore.h"
#include "localcloud/store/XmlChars.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace localcloud {

namespace {

constexpr const char* kPathEx = "/devapp/ILog";
constexpr const char* kPathOld = "/bellwortApp/devapp/ILog";
constexpr unsigned kExactParse = pugi::parse_default & ~pugi::parse_eol;

// Text and CDATA children run together (a CDATA holding "]]>" arrives as two sections).
std::string AllText(const pugi::xml_node& node)
{
    std::string text;
    for (const pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

// The fields of a record text, in order; false when it is not a run of elements holding text.
// A character XML 1.0 does not allow, raw or as a reference, refuses the record (pugixml lets them
// through; the service's parser does not).
bool RecordFields(const std::string& record, std::vector<std::pair<std::string, std::string>>& fields)
{
    if (!CXmlChars::Allowed(record))
        return false;
    pugi::xml_document doc;
    std::string wrapped = "<record>" + record + "</record>";
    CXmlChars::MarkNulReferences(wrapped, wrapped);
    if (!doc.load_buffer(wrapped.data(), wrapped.size(), kExactParse))
        return false;
    for (const pugi::xml_node child : doc.document_element().children()) {
        if (child.type() != pugi::node_element ||
            child.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; }))
            return false;
        fields.emplace_back(child.name(), AllText(child));
        if (!CXmlChars::Allowed(fields.back().second))
            return false;
    }
    return true;
}

void RecordOprLogEx(COprLogStore& store, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    doc.load_buffer(request.m_body.data(), request.m_body.size(), kExactParse);
    const pugi::xml_node list = doc.document_element().child("userBehaviorLog");
    if (!list)
        return reply.Result(kResultBadRequest, "userBehaviorLog is missing");
    std::vector<std::string> records;
    for (const pugi::xml_node item : list.children("item")) {
        records.push_back(AllText(item));
        std::vector<std::pair<std::string, std::string>> fields;
        if (!RecordFields(records.back(), fields))
            return reply.Result(kResultBadRequest,
                                "item " + std::to_string(records.size()) + " is not a record");
    }
    if (std::string(list.attribute("length").value()) != std::to_string(records.size()))
        return reply.Result(kResultBadRequest, "length is not the number of items");
    const int rc = store.Add(request.m_caller.accountId, kPathEx, records);
    reply.Result(rc == 0 ? 0 : kResultInternal, rc == 0 ? "success" : "the records cannot be stored");
}

void RecordOprLog(COprLogStore& store, CRequest& request, CReply& reply)
{
    pugi::xml_document doc;
    doc.load_buffer(request.m_body.data(), request.m_body.size(), kExactParse);
    std::ostringstream record;
    for (const pugi::xml_node child : doc.document_element().children())
        if (child.type() == pugi::node_element)
            child.print(record, "", pugi::format_raw);
    const int rc = store.Add(request.m_caller.accountId, kPathOld, {record.str()});
    reply.Result(rc == 0 ? 0 : kResultInternal, rc == 0 ? "success" : "the record cannot be stored");
}

void ReadLog(CCloud& cloud, COprLogStore& store, CRequest& request, CReply& reply)
{
    Json::Value answer;
    const auto account = cloud.Accounts().Find(request.Param("account"));
    std::vector<COprLogBatch> batches;
    std::vector<COprLogRecord> records;
    answer["result"] = !account ? static_cast<int>(kResultAccountMissing)
                       : store.Read(account->id, batches, records) != 0 ? static_cast<int>(kResultInternal)
                                                                        : 0;
    answer["batches"] = Json::Value(Json::arrayValue);
    for (const COprLogBatch& batch : batches) {
        Json::Value entry;
        entry["path"] = batch.path;
        entry["count"] = static_cast<Json::Int64>(batch.count);
        answer["batches"].append(entry);
    }
    answer["records"] = Json::Value(Json::arrayValue);
    for (const COprLogRecord& record : records) {
        Json::Value entry;
        entry["batch"] = static_cast<Json::Int64>(record.batchId);
        entry["fields"] = Json::Value(Json::objectValue);
        std::vector<std::pair<std::string, std::string>> fields;
        RecordFields(record.text, fields);
        for (const auto& [name, value] : fields)
            entry["fields"][name] = value;
        answer["records"].append(entry);
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterILog(CRouter& router, CCloud& cloud)
{
    auto store = std::make_shared<COprLogStore>(cloud.Db(), cloud.Clock());
    store->Open();
    router.AddXml(kPathEx, "recordOprLogEx", EAuth::Session,
                  [store](CRequest& request, CReply& reply) { RecordOprLogEx(*store, request, reply); });
    router.AddXml(kPathOld, "recordOprLog", EAuth::Session,
                  [store](CRequest& request, CReply& reply) { RecordOprLog(*store, request, reply); });
    router.Add("GET", "/localcloud/control/oprlog", EAuth::Control,
               [&cloud, store](CRequest& request, CReply& reply) { ReadLog(cloud, *store, request, reply); });
}

} // namespace localcloud
