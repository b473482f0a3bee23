// XMLHttpRequest: the web platform's request object for scripts, over the
// HTTP client's immediate road (one thread per request).
//
// The native `XMLHttpRequest` holds the state; the script class of the same
// name (a global constructor, `register_all_xmlhttprequest`) forwards to it.
// Ready states used: 0 unsent, 1 opened, 4 done. Events reach script as calls
// of the object's plain properties onloadstart, onload, onloadend,
// onreadystatechange, onabort, onerror and ontimeout (one place:
// `dispatchEvent` in the .cpp).
//
// One request at a time. Each `open` and each `send` begins a new request
// with an identity of its own; a transfer, a time-out timer and the rest of
// an event sequence carry the identity of the request they belong to and
// reach the object only while that request is still the current one. So:
//  - a request ends exactly once, by its response, an error, `abort` or its
//    time-out; a time-out ends it as `abort` does: its transfer is cut off
//    and never reaches the object (ontimeout, then onloadend);
//  - after `abort`, a time-out or an `open`, nothing of the earlier request
//    is delivered; a request opened and sent after it gets only its own
//    answer;
//  - when a handler opens or sends again, the rest of the ending request's
//    events (load, loadend) are not delivered: what follows belongs to the
//    new request;
//  - at most one onloadend per request, and none for a request that never
//    started (send refused);
//  - right after `abort` of a request that was sent, readyState reads 0,
//    whether it was in flight (then readystatechange 4, abort and loadend
//    come first, and a handler of them that opens again leaves the object
//    opened) or had ended already, by its response, an error or its
//    time-out, also when `abort` is called inside that request's own
//    handlers (then `abort` fires nothing: the request had its terminal
//    event; the events it still has to deliver, load and loadend, come as
//    on the web platform);
//  - the script object is kept (rooted) from the start of a send until the
//    request has ended and no other is in flight, whether or not its last
//    events were delivered.
//
// Rules beyond the usual ones: methods are matched without regard to case;
// `send` before `open` is refused with a log line; after an error, a
// time-out or a completed request the object can be opened again; `open`
// drops the earlier request headers; `send` clears the earlier response; a
// header whose name is not a token or whose text holds CR, LF or NUL is
// refused with a log line; `abort` cancels the time-out, and with no request
// in flight changes nothing but the ready state of an ended request (above):
// a request opened and not sent stays opened. Each send uses a fresh HTTP
// request.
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
    // Keeps (true) or lets go of (false) the script object.
    using Hold = std::function<void(bool)>;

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

    // The completion of the transfer of request `request` (main thread);
    // ignored unless that request is the current one and in flight.
    void onResponse(uint64_t request, tarvo2d::network::HttpResponse* response);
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
    Hold holdScriptObject;

private:
    void setReadyState(int state);
    void sendRequest();
    void onTimeout(uint64_t request);
    // Cuts the current transfer and its time-out off this object.
    void endTransfer();
    void detachRequest();
    void cancelTimeout();
    void hold(bool on);
    // The request has ended: the script object is let go unless another
    // request is in flight.
    void settle() {
        if (!_sending) {
            hold(false);
        }
    }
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
    uint64_t _request = 0;  // identity of the current request (open and send begin a new one)
    bool _sending = false;  // the current request's transfer is in flight
    bool _sent = false;     // the current request was sent (it may have ended since)
    bool _failed = false;   // the current request ended without a response (error, time-out)
    bool _held = false;
};

// Registers the global class XMLHttpRequest.
bool register_all_xmlhttprequest(se::Object* global);
