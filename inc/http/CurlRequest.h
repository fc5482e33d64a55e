// CCurlRequest: one HTTP exchange of the transport on a libcurl handle, set up the same way for every
// kind of request: the caller's header block as given, the body as given (also with GET), the proxy
// and CA settings (CHttpXSettings), only http and https (redirects included), peer and host name
// verified, the shared cookie store, and no content decoding by libcurl (the transport unpacks gzip
// itself). It collects the raw head of the final reply and, unless a sink takes it, the body.
//
// Handles are reused per thread, so that a thread's consecutive requests keep their connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef void CURL;
struct curl_slist;

class CCurlRequest
{
public:
    // Return value of a body reader that stops the upload.
    static constexpr size_t kReadAbort = 0x10000000;

    CCurlRequest();
    ~CCurlRequest();
    CCurlRequest(const CCurlRequest&) = delete;
    CCurlRequest& operator=(const CCurlRequest&) = delete;

    // Sets every option of the exchange; false when the handle or the header list could not be made.
    // timeoutMs bounds the connection and any stall of the transfer.
    bool Prepare(const std::string& url, const std::string& method, const std::string& header,
                 unsigned long timeoutMs);
    // The request body, sent as it is whatever the method (after Prepare).
    void SetBody(std::string body);
    // A streamed request body of exactly `length` bytes, pulled by libcurl through read(buffer, max):
    // bytes given, 0 at the end, kReadAbort to stop (after Prepare).
    void SetBodyReader(uint64_t length, std::function<size_t(char* buffer, size_t max)> read);
    // Reply body bytes go to sink instead of Body(); a false return stops the transfer.
    void SetBodySink(std::function<bool(const char* data, size_t length)> sink);
    void SetBufferSizes(long receive, long send);
    // Asked about once a second while the exchange runs, also while it stalls; true stops it
    // (after Prepare).
    void SetStopCheck(std::function<bool()> stop);

    // Runs the exchange on this thread: libcurl's result.
    int Perform();

    CURL* Handle() const { return m_curl; }
    // Head of the final reply: status line first, lines ended by "\r\n", blank line last.
    const std::string& RawHeaders() const { return m_rawHeaders; }
    std::string& Body() { return m_body; }
    // True once the head of a final reply began (a failure then is one of reading the reply).
    bool ReplyStarted() const { return m_replyStarted; }
    long StatusCode() const { return m_statusCode; }
    // Content-Length of the final reply, -1 when it has none.
    int64_t ContentLength() const;

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);
    void SetMethodAndBody();

    CURL* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    std::string m_method;
    bool m_hasBody = false;
    std::string m_requestBody;
    uint64_t m_readerLength = 0;
    std::function<size_t(char*, size_t)> m_reader;
    std::function<bool(const char*, size_t)> m_sink;
    std::function<bool()> m_stop;
    std::string m_rawHeaders;
    std::string m_body;
    bool m_replyStarted = false;
    bool m_headComplete = true;
    long m_statusCode = 0;
};
