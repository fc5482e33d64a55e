// CServerOperation, the opening of every request operation of a server class: before the class's first
// init its guard refuses and logs the class's text; the document starts with the root it was given; the
// session is a snapshot that a later init does not change.
#include "support/ServerTestEnv.h"

#include "inc/server/src/ServerBlock.h"
#include "inc/server/src/ServerOperation.h"
#include "platform/markup/Markup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ServerOperation, GuardsBeforeTheFirstInitAndKeepsItsSnapshot)
{
    tagServerBlock stored;
    {
        const CServerOperation op("CProbeClass::Request", stored, "probeRequest");
        EXPECT_FALSE(op.CheckInit());
        EXPECT_FALSE(op.CheckInit("the probe class is not initialised"));
        EXPECT_STREQ(op.function, "CProbeClass::Request");
        EXPECT_EQ(op.xml.GetDoc().rfind("<probeRequest", 0), 0u) << op.xml.GetDoc();
    }
    EXPECT_NE(servertest::SdkLogText().find("the probe class is not initialised"), std::string::npos);

    tagServerBlock first;
    first.m_strUser = "user";
    first.m_strOseUrl = "http://first.example";
    first.m_strHttpHeader = "Content-Type: text/xml\r\n";
    CServerBlock::Store(stored, first);
    const CServerOperation op("CProbeClass::Request", stored);
    EXPECT_TRUE(op.CheckInit());
    EXPECT_EQ(op.session.m_strOseUrl, "http://first.example");
    EXPECT_TRUE(op.xml.GetDoc().empty()); // no root given: the operation builds its own body

    tagServerBlock second = first;
    second.m_strOseUrl = "http://second.example";
    CServerBlock::Store(stored, second);
    EXPECT_EQ(op.session.m_strOseUrl, "http://first.example");
    EXPECT_EQ(op.session.m_strHttpHeader, "Content-Type: text/xml\r\n");
}

} // namespace
