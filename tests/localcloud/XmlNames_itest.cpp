// Folder and file names holding characters XML 1.0 does not allow, as character references or raw, are
// refused with the codes for an invalid name and change nothing; a reference to NUL in particular does
// not cut a name short; an upload that names a new folder for a refused file does not make it. Text that
// only looks like a reference (inside CDATA) is a name like any other.
#include "support/Http.h"
#include "support/Json.h"
#include "support/LocalCloud.h"

#include <gtest/gtest.h>

using testsupport::BasicAuthHeader;
using testsupport::HttpRequest;
using testsupport::LocalCloudTest;

namespace {

constexpr const char* kBadFolderName = "resultCode=\"204009156\"";
constexpr const char* kBadFileName = "resultCode=\"204009134\"";
constexpr const char* kDone = "resultCode=\"0\"";

class XmlNames : public LocalCloudTest
{
protected:
    void SetUp() override
    {
        LocalCloudTest::SetUp();
        m_auth = BasicAuthHeader(m_cloud.Account(), m_cloud.IssueToken());
    }

    // The reply body of an XML request (name written into the XML as it stands).
    std::string Call(const std::string& path, const std::string& xml) const
    {
        HttpRequest request;
        request.method = "POST";
        request.url = path;
        request.headers = {m_auth, "Content-Type: text/xml"};
        request.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + xml;
        return m_cloud.Send(request).body;
    }

    std::string CreateFolder(const std::string& name) const
    {
        return Call("/devapp/ICatalog", "<creatCatalog><parentcatalogID/><newcatalogName>" + name +
                                            "</newcatalogName><ownerMSISDN>" + m_cloud.Account() +
                                            "</ownerMSISDN><catalogType>0</catalogType></creatCatalog>");
    }

    // An upload of one file named name, into a new folder `folder` of the root when not empty.
    std::string AnnounceFile(const std::string& name, const std::string& folder = {}) const
    {
        return Call("/devapp/IUploadAndDownload",
                    "<pcUploadFileRequest><ownerMSISDN>" + m_cloud.Account() +
                        "</ownerMSISDN><fileCount>1</fileCount><totalSize>3</totalSize>"
                        "<uploadContentList length=\"1\"><uploadContentInfo><contentName>" +
                        name +
                        "</contentName><contentSize>3</contentSize></uploadContentInfo></uploadContentList>"
                        "<newCatalogName>" +
                        folder + "</newCatalogName><parentCatalogID/></pcUploadFileRequest>");
    }

    std::string RenameFile(const std::string& contentId, const std::string& name) const
    {
        return Call("/devapp/IContent", "<updateContentInfo><MSISDN>" + m_cloud.Account() +
                                            "</MSISDN><contentID>" + contentId + "</contentID><contentName>" +
                                            name + "</contentName></updateContentInfo>");
    }

    std::string m_auth;
};

TEST_F(XmlNames, CharactersXmlDoesNotAllowRefuseTheName)
{
    Json::Value made;
    made["account"] = m_cloud.Account();
    made["names"].append("kept.txt");
    const Json::Value contents = testsupport::ParseJson(
        m_cloud.Control("POST", "/localcloud/control/contents", testsupport::JsonText(made)).body);
    const std::string contentId = contents["content_ids"][0].asString();
    ASSERT_FALSE(contentId.empty());

    for (const char* name : {"a&#0;b", "a&#x000;b", "&#0;", "a&#1;b", "a\x01z", "a&#x1F;b", "a&#xFFFE;b",
                             "a&#xFFFF;b", "a&#xD800;b"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(CreateFolder(name).find(kBadFolderName), std::string::npos);
        EXPECT_NE(AnnounceFile(name).find(kBadFileName), std::string::npos);
        EXPECT_NE(AnnounceFile(name, "made for the upload").find(kBadFileName), std::string::npos);
        EXPECT_NE(RenameFile(contentId, name).find(kBadFileName), std::string::npos);
    }
    // Nothing was made or renamed under the part before the NUL, and no upload's folder was made for a
    // file it refused.
    EXPECT_NE(CreateFolder("a").find(kDone), std::string::npos);
    EXPECT_NE(CreateFolder("made for the upload").find(kDone), std::string::npos);
    Json::Value find;
    find["account"] = m_cloud.Account();
    find["name"] = "kept.txt";
    EXPECT_EQ(
        testsupport::ParseJson(
            m_cloud.Control("POST", "/localcloud/control/contents/find", testsupport::JsonText(find)).body)
            .get("content_id", "")
            .asString(),
        contentId);

    // Inside CDATA the characters are text: "&#0;" is a name of four ordinary characters there.
    const std::string literal = CreateFolder("<![CDATA[b&#0;c]]>");
    EXPECT_NE(literal.find(kDone), std::string::npos) << literal;
    EXPECT_NE(literal.find("b&amp;#0;c"), std::string::npos) << literal;
    // Tab, line feed and what lies above U+FFFF are characters XML allows.
    EXPECT_NE(CreateFolder("t&#9;u").find(kDone), std::string::npos);
    EXPECT_NE(CreateFolder("\xF0\x9F\x8C\xBF").find(kDone), std::string::npos);
}

} // namespace
