// The push stanzas and BOSH bodies byte for byte: the push server compares them as texts, so any
// change of order, quoting or line ends is a break of the protocol.
#include "engine/PushStanzas.h"

#include "inc/toolsHelp/Base64.h"

#include <gtest/gtest.h>

namespace {

TEST(PushStanzas, GoldenTexts)
{
    // Both texts are complete when the table is built; golden is written out by hand rather than
    // put together from the builders, so a change in a shared piece can't alter both sides alike.
    struct Case
    {
        const char* what;
        std::string built;
        std::string golden;
    };
    // The stream header is quoted with single quotes and, like the stream close, has no line end;
    // the other texts use double quotes and end in \r\n. The BOSH auth body holds the whole auth
    // stanza, its own \r\n included.
    const Case cases[] = {
        {"stream header", BuildStreamHeader("push.tansy"),
         "<?xml version='1.0'?><stream:stream to='push.tansy' xmlns='jabber:client:simplified' "
         "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"},
        {"auth", BuildAuthStanza("Y3JlZA==", "PC-DEV-1"),
         "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"TOKEN\" "
         "resource=\"PC-DEV-1\">Y3JlZA==</auth>\r\n"},
        {"ping", BuildPingStanza("13800138000", "PC-DEV-1", "push.tansy", 2),
         "<iq from=\"13800138000@push.tansy/PC-DEV-1\" to=\"push.tansy\" id=\"2\" type=\"get\">\r\n"
         "<ping xmlns=\"urn:xmpp:ping\"/>\r\n</iq>\r\n"},
        {"stream close", BuildStreamClose(), "</stream:stream>"},
        {"bosh session", BuildBoshSessionBody("13800138000", "push.tansy", 1),
         "<body rid=\"1\" content=\"text/xml; charset=utf-8\" from=\"13800138000@push.tansy\" hold=\"1\" "
         "to=\"push.tansy\" xmpp:version=\"1.0\" wait=\"30\" xmlns=\"http://jabber.org/protocol/httpbind\" "
         "xmlns:xmpp=\"urn:xmpp:xbosh:simplified\"/>\r\n"},
        {"bosh auth", BuildBoshAuthBody("Y3JlZA==", "PC-DEV-1", 2, "S1D", "push.tansy"),
         "<body rid=\"2\" sid=\"S1D\" xmpp:version=\"1.0\" from=\"push.tansy\" "
         "xmlns=\"http://jabber.org/protocol/httpbind\" xmlns:xmpp=\"urn:xmpp:xbosh:simplified\">\r\n"
         "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"TOKEN\" "
         "resource=\"PC-DEV-1\">Y3JlZA==</auth>\r\n</body>\r\n"},
        {"bosh poll", BuildBoshPollBody(3, "S1D", "push.tansy"),
         "<body rid=\"3\" sid=\"S1D\" xmlns=\"http://jabber.org/protocol/httpbind\" to=\"push.tansy\"/>\r\n"},
        // Values are escaped, never able to open an element of their own.
        {"escaped resource", BuildAuthStanza("Y3JlZA==", "a\"<b>&'"),
         "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"TOKEN\" "
         "resource=\"a&quot;&lt;b&gt;&amp;&apos;\">Y3JlZA==</auth>\r\n"},
    };
    // EXPECT rather than ASSERT, so one run names every text that differs.
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.golden) << c.what;
}

TEST(PushStanzas, CredentialIsBase64OfThePcForm)
{
    // Lengths 0, 1 and 2 modulo three: padding "", "==" and "=".
    for (const std::string token : {"ABC", "ABCD", "ABCDE"}) {
        // The part before the token is 26 bytes long, so the plain texts have 29, 30 and 31 bytes
        // and the credentials 40, 40 and 44 characters.
        const std::string credential = BuildPushCredential("13800138000", "push.tansy", token);
        EXPECT_EQ(credential.size() % 4, 0u) << token;
        std::string plain;
        // Without a decoded text the comparison below would mean nothing, so a failure ends the
        // test here.
        ASSERT_TRUE(DecodeBase64Exactly(credential, plain)) << credential;
        EXPECT_EQ(plain, "pc:13800138000@push.tansy:" + token);
    }
    // A fixed text, because the round trip above would not notice an encoder and decoder that
    // erred alike. "pc:1@d:t" has 8 bytes: two full groups of three and one of two, hence 12
    // characters with a single "=".
    EXPECT_EQ(BuildPushCredential("1", "d", "t"), "cGM6MUBkOnQ=");
}

} // namespace
