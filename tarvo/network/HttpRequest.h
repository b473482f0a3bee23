// One HTTP request and its response, as handed to `HttpClient`.
//
// `HttpRequest` is filled by the caller and never changes itself; the client
// only reads it while the transfer runs, so a caller must not change a
// request it has sent until its callback has run. `HttpResponse` is made by
// the client, one per sent request, and filled by the transfer thread.
//
// Needs: base/Ref.h. Threads: both objects are reference counted with the
// engine's plain counts: retain and release them on the main thread only
// (the client does so too).
#pragma once

#include "base/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvo2d {
namespace network {

class HttpClient;
class HttpResponse;

// Called on the main thread with the client and the response; the request is
// alive during the call (response->getHttpRequest()).
using HttpResponseCallback = std::function<void(HttpClient*, HttpResponse*)>;

class HttpRequest : public Ref {
public:
    enum class Type : int32_t {
        GET = 0,
        POST = 1,
        PUT = 2,
        HEAD = 3,
        DELETE = 4,
        UNKNOWN = 5,
    };

    HttpRequest() = default;

    void setRequestType(Type type) { _type = type; }
    Type getRequestType() const { return _type; }

    // UTF-8; only http and https are fetched.
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // The body (POST, PUT, HEAD).
    void setRequestData(const char* data, size_t size) { _requestData.assign(data, data + size); }
    const std::vector<char>& getRequestData() const { return _requestData; }

    // The caller's own label; the client never reads it.
    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Empty: no call.
    void setResponseCallback(const HttpResponseCallback& callback) { _callback = callback; }
    const HttpResponseCallback& getResponseCallback() const { return _callback; }

    // Complete header lines "Name: value" without line ends. A line whose
    // name is not a token or whose text holds CR, LF or NUL fails the
    // request (logged, nothing sent).
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // Seconds for the whole transfer and for connecting; 10 at creation.
    void setTimeout(float seconds) { _timeout = seconds; }
    float getTimeout() const { return _timeout; }

private:
    Type _type = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    HttpResponseCallback _callback;
    std::vector<std::string> _headers;
    float _timeout = 10.0f;
};

class HttpResponse : public Ref {
public:
    // Retains the request; the destructor releases it. Main thread.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _request; }
    // True when the transfer ended with a status of 200 to 299.
    bool isSucceed() const { return _succeed; }
    // The body bytes, decoded from any content encoding.
    const std::vector<char>& getResponseData() const { return _responseData; }
    // Every header byte received, line ends included; after redirects or
    // interim responses the blocks of every response follow one another.
    const std::vector<char>& getResponseHeader() const { return _responseHeader; }
    // The status of the last response, or -1 when none was obtained.
    long getResponseCode() const { return _responseCode; }
    const std::string& getErrorBuffer() const { return _errorBuffer; }

    // Filled by the transfer thread while the response is not yet handed back.
    void setSucceed(bool succeed) { _succeed = succeed; }
    std::vector<char>* getResponseDataTarget() { return &_responseData; }
    std::vector<char>* getResponseHeaderTarget() { return &_responseHeader; }
    void setResponseCode(long code) { _responseCode = code; }
    // Clears the text; copies `text` when not null.
    void setErrorBuffer(const char* text);

private:
    HttpRequest* _request;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    long _responseCode = -1;
    std::string _errorBuffer;
};

}  // namespace network
}  // namespace tarvo2d
