// XMLHttpRequest: the web platform's request object for scripts, over the
// HTTP client's immediate road (one thread per request).
//
// The native `XMLHttpRequest` holds the state; the script class of the same
// name (a global constructor, `register_all_xmlhttprequest`) forwards to it.
// Ready states used: 0 unsent, 1 opened, 4 done. Events reach script as calls
// of the object's plain properties onloadstart, onload, onloadend,
// onreadystatechange, onabort, onerror and ontimeout (one place:
// `dispatchEvent` in the .cpp). The script object is kept from onloadstart
// until onloadend.
//
// Rules beyond the usual ones: methods are matched without regard to case;
// `send` before `open` is refused with a log line; after an error or a
// completed request the object can be opened again; `open` drops the earlier
// request headers; `send` clears the earlier response; a header whose name is
// not a token or whose text holds CR, LF or NUL is refused with a log line;
// `abort` cancels the time-out. Each send uses a fresh HTTP request, so a
// transfer still running for an aborted or timed-out send never sees the
// next one's data.
//
// Needs: network/HttpClient.h, base/Scheduler.h, the se layer.
// Threads: the main thread only.
#pragma once

#include "base/Data.h"
#include "base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace se {
class Object;
}
namespace tarvo2d {
namespace network {
class HttpRequest;
class HttpResponse;
}  // namespace network
}  // namespace tarvo2d

class XMLHttpRequest : public tarvo2d::Ref {
public:
    enum class ResponseType : uint8_t { TEXT = 0, ARRAY_BUFFER = 1, DOCUMENT = 3, JSON = 4 };
    using Event = std::function<void()>;

    XMLHttpRequest();
    ~XMLHttpRequest() override;

    // False (nothing changes) while a request is opened and not yet failed
    // or while one is in flight.
    bool open(const std::string& method, const std::string& url);
    void send();
    void send(const std::string& body);
    void send(const tarvo2d::Data& body);
    void abort();
    // False (logged, not stored) for a name that is not a token or text
    // holding CR, LF or NUL.
    bool setRequestHeader(const std::string& name, const std::string& value);

    std::string getAllResponseHeaders() const;
    std::string getResponseHeader(const std::string& name) const;
    std::string getMimeType() const;
    void setOverrideMimeType(const std::string& type) { _overrideMimeType = type; }

    void setTimeout(uint32_t milliseconds);
    uint32_t getTimeout() const { return _timeoutMs; }
    void setResponseType(ResponseType type) { _responseType = type; }
    ResponseType getResponseType() const { return _responseType; }
    uint16_t getStatus() const { return _status; }
    const std::string& getStatusText() const { return _statusText; }
    int getReadyState() const { return _readyState; }
    const std::string& getResponseText() const { return _responseText; }
    const tarvo2d::Data& getResponseData() const { return _responseData; }

    // The completion of the current request (main thread).
    void onResponse(tarvo2d::network::HttpResponse* response);
    // One response header line ("\n" cut off): a status line or a field.
    void parseHeaderLine(const std::string& line);

    // Set by the script constructor.
    Event onloadstart;
    Event onload;
    Event onloadend;
    Event onreadystatechange;
    Event onabort;
    Event onerror;
    Event ontimeout;

private:
    void setReadyState(int state);
    void sendRequest();
    void detachRequest();
    void cancelTimeout();
    static void fire(const Event& event) {
        if (event) {
            event();
        }
    }

    std::vector<std::pair<std::string, std::string>> _responseHeaders;  // lower-case names
    std::vector<std::pair<std::string, std::string>> _requestHeaders;   // names as given
    std::string _url;
    std::string _method;
    std::string _responseText;
    std::string _statusText;
    std::string _overrideMimeType;
    std::vector<char> _requestBody;
    tarvo2d::Data _responseData;
    tarvo2d::network::HttpRequest* _httpRequest = nullptr;  // the request in flight or last sent
    uint32_t _timeoutMs = 0;
    uint16_t _status = 0;
    ResponseType _responseType = ResponseType::TEXT;
    int _readyState = 0;
    int _requestType = 5;  // HttpRequest::Type
    bool _aborted = false;
    bool _loadStarted = false;
    bool _timedOut = false;
    bool _sending = false;
    bool _failed = false;
};

// Registers the global class XMLHttpRequest.
bool register_all_xmlhttprequest(se::Object* global);
