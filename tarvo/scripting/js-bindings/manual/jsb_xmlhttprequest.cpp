/*
 * Implements the native XMLHttpRequest and its script class. The native object tracks a readyState
 * of 0 to 4 along with the flags _sending, _sent and _failed, and a counter _request that tags
 * each transfer. The response callback and the scheduled time-out both carry that tag, and they
 * are dropped once it no longer matches or nothing is in flight. open resets the request data.
 * send builds an HttpRequest, roots the script object through hold, arms a time-out and hands the
 * request to HttpClient. A response, a time-out or abort ends the transfer through endTransfer,
 * fires events and then calls settle. The script constructor wires each event to a lookup of the
 * same-named property on the script object.
 */
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "network/HttpHeaderLines.h"
#include "platform/Log.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_binding.h"

#include <cctype>
#include <cstring>
#include <iterator>

using tarvo2d::network::HttpClient;
using tarvo2d::network::HttpRequest;
using tarvo2d::network::HttpResponse;

namespace {

// Key under which the time-out is scheduled; cancelling goes by target (this), so it removes this
// entry too.
const char kTimeoutKey[] = "XMLHttpRequest";

// Lowercases byte by byte. The cast to unsigned char keeps std::tolower defined for bytes above
// 127.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Matching is case-insensitive, so "Post" gives POST. Any other method, such as "PATCH", gives
// UNKNOWN, which is stored and passed to HttpRequest unchanged.
HttpRequest::Type requestTypeOf(const std::string& method) {
    const std::string m = lowerCase(method);
    if (m == "get") {
        return HttpRequest::Type::GET;
    }
    if (m == "post") {
        return HttpRequest::Type::POST;
    }
    if (m == "put") {
        return HttpRequest::Type::PUT;
    }
    if (m == "head") {
        return HttpRequest::Type::HEAD;
    }
    if (m == "delete") {
        return HttpRequest::Type::DELETE;
    }
    return HttpRequest::Type::UNKNOWN;
}

}  // namespace

// ---- native object ------------------------------------------------------------------

XMLHttpRequest::XMLHttpRequest() = default;

// The scheduled time-out and the response callback both capture this. Both are removed here so
// neither can run on the destroyed object.
XMLHttpRequest::~XMLHttpRequest() {
    std::shared_ptr<tarvo2d::Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->unscheduleAllForTarget(this);
    }
    detachRequest();
}

// The callback is cleared before the reference is dropped, so a request still held by the client
// cannot call back into this object.
void XMLHttpRequest::detachRequest() {
    if (_httpRequest != nullptr) {
        _httpRequest->setResponseCallback(nullptr);
        _httpRequest->release();
        _httpRequest = nullptr;
    }
}

// Every ending of a transfer passes through here. Once _sending is false, a later response or
// time-out for the same tag is ignored, and abort takes its early return.
void XMLHttpRequest::endTransfer() {
    cancelTimeout();
    detachRequest();
    _sending = false;
}

// Root and unroot stay balanced because hold only acts on a change: two hold(true) calls root
// once. holdScriptObject is only called when it is set.
void XMLHttpRequest::hold(bool on) {
    if (_held == on) {
        return;
    }
    _held = on;
    if (holdScriptObject) {
        holdScriptObject(on);
    }
}

void XMLHttpRequest::cancelTimeout() {
    std::shared_ptr<tarvo2d::Scheduler> scheduler = HttpClient::currentScheduler();
    if (scheduler) {
        scheduler->unscheduleAllForTarget(this);
    }
}

// Fires onreadystatechange only on a real change, which is why open fires it by hand when the
// state is already 1.
void XMLHttpRequest::setReadyState(int state) {
    if (_readyState != state) {
        _readyState = state;
        fire(onreadystatechange);
    }
}

// Opening is allowed from unsent (0), done (4), or opened after a network error (1 with _failed
// set, the state onResponse leaves). It is refused while sending and when opened but not yet sent.
// Refusal returns false and raises no script error.
bool XMLHttpRequest::open(const std::string& method, const std::string& url) {
    const bool reopenable = _readyState == 0 || _readyState == 4 || (_readyState == 1 && _failed);
    if (_sending || !reopenable) {
        return false;
    }
    ++_request;  // what is left of an earlier request's events is not delivered
    _method = method;
    _url = url;
    _requestType = int(requestTypeOf(method));
    _requestHeaders.clear();
    _requestBody.clear();
    _status = 0;
    _failed = false;
    _sent = false;
    // After a network error readyState is already 1, so the setReadyState(1) below would not fire.
    if (_readyState == 1) {
        fire(onreadystatechange);  // opened again after a failure
    }
    setReadyState(1);
    return true;
}

// The name and value are checked together as one header line. A repeated name, compared
// case-sensitively, is joined with a comma: "Accept: a" then "Accept: b" sends "Accept: a,b". No
// readyState check is made here; open clears the list.
bool XMLHttpRequest::setRequestHeader(const std::string& name, const std::string& value) {
    if (!tarvo2d::network::isValidHeaderLine(name + ": " + value)) {
        tarvo2d::log("XMLHttpRequest: refused a request header (name not a token, or CR, LF or NUL in it)");
        return false;
    }
    for (auto& entry : _requestHeaders) {
        if (entry.first == name) {
            entry.second += "," + value;
            return true;
        }
    }
    _requestHeaders.emplace_back(name, value);
    return true;
}

void XMLHttpRequest::send() {
    sendRequest();
}

// Copies the string's bytes; the size is narrowed to int32_t for Data::copy.
void XMLHttpRequest::send(const std::string& body) {
    tarvo2d::Data data;
    data.copy(reinterpret_cast<const unsigned char*>(body.data()), int32_t(body.size()));
    send(data);
}

// A body is kept only for POST or PUT, when opened and not sending; otherwise it is ignored.
// sendRequest still runs in that case and logs a refusal if the object is not opened.
void XMLHttpRequest::send(const tarvo2d::Data& body) {
    const HttpRequest::Type type = HttpRequest::Type(_requestType);
    if ((type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT) && !body.isNull() &&
        _readyState == 1 && !_sending) {
        _requestBody.assign(body.getBytes(), body.getBytes() + body.getSize());
    }
    sendRequest();
}

// Read only at the next send; 0 means no time-out is armed.
void XMLHttpRequest::setTimeout(uint32_t milliseconds) {
    _timeoutMs = milliseconds;
}

void XMLHttpRequest::sendRequest() {
    if (_readyState != 1) {
        tarvo2d::log("XMLHttpRequest: send refused, the request is not opened");
        return;
    }
    if (_sending) {
        return;  // one request at a time
    }
    // A fresh tag for this transfer. Stale callbacks of earlier transfers compare unequal to it.
    const uint64_t request = ++_request;
    _failed = false;
    _sent = true;
    _responseHeaders.clear();
    _responseText.clear();
    _responseData.clear();
    _statusText.clear();
    _status = 0;

    // Drops any HttpRequest left from an earlier transfer before a new one is made.
    detachRequest();
    _httpRequest = new HttpRequest();
    _httpRequest->setRequestType(HttpRequest::Type(_requestType));
    _httpRequest->setUrl(_url);
    _httpRequest->setRequestData(_requestBody.data(), _requestBody.size());
    if (_timeoutMs > 0) {
        // The client's own limit is 2 s longer than the scheduled one, so onTimeout normally wins.
        // For example, 5000 ms schedules 5.0 s and gives the client 7.0 s.
        _httpRequest->setTimeout(float(_timeoutMs) / 1000.0f + 2.0f);
    }
    std::vector<std::string> lines;
    lines.reserve(_requestHeaders.size());
    for (const auto& entry : _requestHeaders) {
        lines.push_back(entry.first + ": " + entry.second);
    }
    _httpRequest->setHeaders(lines);

    // _sending is set before hold and the handlers run, so a second send from script returns
    // early.
    _sending = true;
    hold(true);
    if (_timeoutMs > 0) {
        std::shared_ptr<tarvo2d::Scheduler> scheduler = HttpClient::currentScheduler();
        if (scheduler) {
            // The lambda captures the tag, so it does nothing if this transfer has already ended
            // or another has started.
            scheduler->schedule([this, request](float) { onTimeout(request); }, this, float(_timeoutMs) / 1000.0f, 0,
                                0.0f, false, kTimeoutKey);
        }
    }
    // The callback is set before the request is handed off, so no response can arrive without it.
    _httpRequest->setResponseCallback(
        [this, request](HttpClient*, HttpResponse* response) { onResponse(request, response); });
    HttpClient::getInstance()->sendOnOwnThread(_httpRequest);
    fire(onloadstart);  // a handler may abort (or end) the request already
}

// Runs from the scheduler. A stale tag, or a transfer already ended by a response or abort, is
// ignored.
void XMLHttpRequest::onTimeout(uint64_t request) {
    if (request != _request || !_sending) {
        return;
    }
    // Ends the request as abort does: its transfer never reaches the object.
    endTransfer();
    // Set after endTransfer so that open, called from ontimeout, sees a failed request and accepts
    // the reopen.
    _failed = true;
    fire(ontimeout);
    if (request != _request) {
        settle();  // a handler opened a new request
        return;
    }
    // Goes straight to unsent without firing onreadystatechange.
    _readyState = 0;
    fire(onloadend);
    settle();
}

void XMLHttpRequest::abort() {
    if (!_sending) {
        // Nothing in flight. A request that was sent and has ended (by its
        // response, an error or its time-out; also from inside its own
        // handlers) leaves the object unsent, without an event of its own:
        // the request had its terminal event. One opened and not sent stays
        // opened.
        if (_sent) {
            _readyState = 0;
        }
        return;
    }
    // Each step below runs only while the tag is unchanged. If onabort calls open, for example,
    // onloadend is skipped and readyState stays at the 1 that open set.
    const uint64_t request = _request;
    endTransfer();
    // Fires onreadystatechange with state 4 before onabort.
    setReadyState(4);
    if (request == _request) {
        fire(onabort);
    }
    if (request == _request) {
        fire(onloadend);
    }
    if (request == _request) {
        _readyState = 0;
    }
    settle();
}

// Called through the HttpRequest callback with the tag captured at send.
void XMLHttpRequest::onResponse(uint64_t request, HttpResponse* response) {
    if (request != _request || !_sending) {
        return;  // the transfer of a request that has ended
    }
    endTransfer();
    _responseText.clear();
    _responseData.clear();
    if (!response->isSucceed()) {
        tarvo2d::log("Response failed, error buffer: %s", response->getErrorBuffer().c_str());
        const long code = response->getResponseCode();
        // Only codes 0 and -1 count as a network error. Any other failed response carries a status
        // and takes the normal path below. After an error readyState stays 1 with _failed set,
        // which open accepts.
        if (code == 0 || code == -1) {
            _status = 0;
            _statusText.clear();
            _failed = true;
            fire(onerror);
            if (request == _request) {
                fire(onloadend);
            }
            settle();
            return;
        }
    }
    const std::vector<char>& header = response->getResponseHeader();
    size_t start = 0;
    // i runs up to header.size() inclusive so a last line without a trailing newline is still
    // parsed.
    for (size_t i = 0; i <= header.size(); ++i) {
        if (i == header.size() || header[i] == '\n') {
            // Skips only the empty tail after a final newline (i == start == size). An empty line
            // in the middle reaches parseHeaderLine as "".
            if (i > start || i < header.size()) {
                parseHeaderLine(std::string(header.data() + start, i - start));
            }
            start = i + 1;
        }
    }
    const std::vector<char>& body = response->getResponseData();
    // The text and json types keep a string. Every other type, including document, keeps raw
    // bytes.
    if (_responseType == ResponseType::TEXT || _responseType == ResponseType::JSON) {
        _responseText.assign(body.begin(), body.end());
    } else {
        _responseData.copy(reinterpret_cast<const unsigned char*>(body.data()), int32_t(body.size()));
    }
    // The code is narrowed to 16 bits for status.
    _status = uint16_t(response->getResponseCode());
    setReadyState(4);
    if (request == _request) {
        fire(onload);
    }
    if (request == _request) {
        fire(onloadend);
    }
    settle();
}

// Takes one raw line: either a status line or a "name: value" field. Lines that are neither are
// ignored.
void XMLHttpRequest::parseHeaderLine(const std::string& line) {
    int code = 0;
    std::string reason;
    if (tarvo2d::network::parseStatusLine(line, &code, &reason)) {
        // A new response of the exchange (redirect, interim): its fields
        // replace the earlier ones.
        _responseHeaders.clear();
        // An empty reason phrase is filled from httpStatusText, or left empty when the code has no
        // known text.
        if (reason.empty()) {
            const char* text = tarvo2d::network::httpStatusText(code);
            reason = text != nullptr ? text : "";
        }
        _statusText = reason;
        return;
    }
    std::string name;
    std::string value;
    if (!tarvo2d::network::parseHeaderField(line, &name, &value)) {
        return;
    }
    // A repeated field name keeps only its last value; it is not joined with a comma as request
    // headers are.
    for (auto& entry : _responseHeaders) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    _responseHeaders.emplace_back(std::move(name), std::move(value));
}

// Each line ends with "\n". The result is empty when no headers were received.
std::string XMLHttpRequest::getAllResponseHeaders() const {
    std::string text;
    for (const auto& entry : _responseHeaders) {
        text += entry.first + ": " + entry.second + "\n";
    }
    return text;
}

std::string XMLHttpRequest::getResponseHeader(const std::string& name) const {
    // The name asked for is lowercased, then compared exactly with the stored names.
    const std::string key = lowerCase(name);
    for (const auto& entry : _responseHeaders) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return std::string();
}

// Precedence: the override, then Content-Type, then "text".
std::string XMLHttpRequest::getMimeType() const {
    if (!_overrideMimeType.empty()) {
        return _overrideMimeType;
    }
    std::string type = getResponseHeader("Content-Type");
    return type.empty() ? std::string("text") : type;
}

// ---- script class -------------------------------------------------------------------

namespace {

// Set by register_all_xmlhttprequest and named in the constructor row of the member table.
se::ScriptClass* s_xhrClass = nullptr;

// Every event of an XMLHttpRequest reaches script here: the property `name`
// of its script object, called without arguments when it is a function.
void dispatchEvent(XMLHttpRequest* native, const char* name) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // With no valid engine the event is dropped.
    if (!engine->isValid()) {
        return;
    }
    // Scopes the V8 handles made while the handler is looked up and called.
    v8::HandleScope scope(engine->getIsolate());
    // A non-null result carries a reference, which decRef below gives back. Null means the script
    // object is gone, and the event is dropped.
    se::Object* object = se::Object::getObjectWithPtr(native);
    if (object == nullptr) {
        return;
    }
    se::Value handler;
    if (object->getProperty(name, &handler) && handler.isObject() && handler.toObject()->isFunction()) {
        handler.toObject()->call(se::EmptyValueArray, object);
    }
    object->decRef();
}

// Captures the raw native pointer and the name. The name must outlive the native object, as the
// string literals passed here do.
XMLHttpRequest::Event eventOf(XMLHttpRequest* native, const char* name) {
    return [native, name] { dispatchEvent(native, name); };
}

// The script object is rooted while a request of it is in flight (the
// native object counts, so each root has its unroot).
void holdScriptObject(XMLHttpRequest* native, bool hold) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid()) {
        return;
    }
    se::Object* object = se::Object::getObjectWithPtr(native);
    if (object == nullptr) {
        return;
    }
    if (hold) {
        object->root();
    } else {
        object->unroot();
    }
    object->decRef();
}

#define XHR_SELF(bindingName)                                                                        \
    XMLHttpRequest* self = se::bind::nativeThis<XMLHttpRequest>(s, SE_BIND_SITE(bindingName));       \
    if (self == nullptr) {                                                                           \
        return false;                                                                                \
    }

// When the script object held the last reference, deletion is deferred with autorelease instead of
// happening inside the finalizer. Otherwise only this reference is dropped.
bool XMLHttpRequest_finalize(se::CallState& s) {
    auto* native = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    if (native == nullptr) {
        return true;
    }
    SE_LOGD("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(native));
    if (native->getReferenceCount() == 1) {
        native->autorelease();
    } else {
        native->release();
    }
    return true;
}

// Handlers are looked up by property name when an event fires, so assigning xhr.onload after
// construction still works.
bool XMLHttpRequest_constructor(se::CallState& s) {
    se::Object* object = s.thisObject();
    if (object == nullptr) {
        return false;
    }
    auto* native = new XMLHttpRequest();
    object->setPrivateData(native);
    native->onloadstart = eventOf(native, "onloadstart");
    native->onload = eventOf(native, "onload");
    native->onloadend = eventOf(native, "onloadend");
    native->onreadystatechange = eventOf(native, "onreadystatechange");
    native->onabort = eventOf(native, "onabort");
    native->onerror = eventOf(native, "onerror");
    native->ontimeout = eventOf(native, "ontimeout");
    native->holdScriptObject = [native](bool hold) { holdScriptObject(native, hold); };
    return true;
}

bool XMLHttpRequest_open(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_open)
    const auto& args = s.args();
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", int(args.size()));
        return false;
    }
    // Arguments go through toDisplayString, so non-string values are accepted. open's result is
    // returned to script as a boolean.
    s.rval().setBoolean(self->open(args[0].toDisplayString(), args[1].toDisplayString()));
    return true;
}

bool XMLHttpRequest_abort(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_abort)
    self->abort();
    return true;
}

bool XMLHttpRequest_send(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_send)
    const auto& args = s.args();
    // No argument, null or undefined sends without a body. A string, typed array or ArrayBuffer is
    // copied. Any other type is a script error.
    if (args.empty() || args[0].isNullOrUndefined()) {
        self->send();
        return true;
    }
    const se::Value& body = args[0];
    if (body.isString()) {
        self->send(body.toString());
        return true;
    }
    if (body.isObject()) {
        se::Object* object = body.toObject();
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (object->isTypedArray()) {
            if (!object->getTypedArrayData(&bytes, &length)) {
                SE_REPORT_ERROR("Failed to get data of TypedArray!");
                return false;
            }
        } else if (object->isArrayBuffer()) {
            if (!object->getArrayBufferData(&bytes, &length)) {
                SE_REPORT_ERROR("Failed to get data of ArrayBufferObject!");
                return false;
            }
        } else {
            SE_REPORT_ERROR("args[0] isn't a typed array or an array buffer");
            return false;
        }
        // Data::copy takes an int32_t size, so longer buffers are rejected rather than truncated.
        if (length > size_t(INT32_MAX)) {
            SE_REPORT_ERROR("args[0] is too large");
            return false;
        }
        tarvo2d::Data data;
        data.copy(bytes, int32_t(length));
        self->send(data);
        return true;
    }
    SE_REPORT_ERROR("args[0] type: %s isn't supported!",
                    body.isNumber() ? "number" : (body.isBoolean() ? "boolean" : "UNKNOWN"));
    return false;
}

bool XMLHttpRequest_setRequestHeader(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_setRequestHeader)
    const auto& args = s.args();
    if (args.size() < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", int(args.size()));
        return false;
    }
    // The boolean from setRequestHeader is dropped; script sees no error for a refused header,
    // only the log line.
    self->setRequestHeader(args[0].toDisplayString(), args[1].toDisplayString());
    return true;
}

bool XMLHttpRequest_getAllResponseHeaders(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getAllResponseHeaders)
    s.rval().setString(self->getAllResponseHeaders());
    return true;
}

bool XMLHttpRequest_getResonpseHeader(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getResonpseHeader)
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting > 0", int(args.size()));
        return false;
    }
    s.rval().setString(self->getResponseHeader(args[0].toDisplayString()));
    return true;
}

bool XMLHttpRequest_overrideMimeType(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_overrideMimeType)
    if (!s.args().empty() && s.args()[0].isString()) {
        self->setOverrideMimeType(s.args()[0].toString());
    }
    return true;
}

bool XMLHttpRequest_getResponseXML(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getResponseXML)
    s.rval().setNull();
    return true;
}

bool XMLHttpRequest_getResponse(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getResponse)
    using Type = XMLHttpRequest::ResponseType;
    const Type type = self->getResponseType();
    // Text is returned in any readyState, even before a response arrives. The other types give
    // null until readyState is 4.
    if (type == Type::TEXT) {
        s.rval().setString(self->getResponseText());
        return true;
    }
    if (self->getReadyState() != 4) {
        s.rval().setNull();
        return true;
    }
    if (type == Type::JSON) {
        // Text that does not parse as JSON gives null. The reference of a created object is
        // released once rval holds it.
        se::Object* object = se::Object::createJSONObject(self->getResponseText());
        if (object == nullptr) {
            s.rval().setNull();
        } else {
            s.rval().setObject(object);
            object->decRef();
        }
        return true;
    }
    if (type == Type::ARRAY_BUFFER) {
        const tarvo2d::Data& data = self->getResponseData();
        se::Object* object = se::Object::createArrayBufferObject(data.getBytes(), size_t(data.getSize()));
        if (object == nullptr) {
            s.rval().setNull();
        } else {
            s.rval().setObject(object);
            object->decRef();
        }
        return true;
    }
    // Reached for the document type.
    SE_PRECONDITION_FAIL_("XMLHttpRequest_getResponse", "Invalid response type");
    return false;
}

bool XMLHttpRequest_getTimeout(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getTimeout)
    s.rval().setUint32(self->getTimeout());
    return true;
}

bool XMLHttpRequest_setTimeout(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_setTimeout)
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting > 0", int(args.size()));
        return false;
    }
    uint32_t ms = 0;
    // Non-numbers are refused. Values under 50 are logged but still stored, so 5 means 5 ms.
    if (!args[0].isNumber() || !seval_to_uint32(args[0], &ms)) {
        SE_PRECONDITION_FAIL_("XMLHttpRequest_setTimeout", "args[0] isn't a number");
        return false;
    }
    if (ms < 50) {
        SE_LOGE("The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!\n",
                static_cast<unsigned long>(ms));
    }
    self->setTimeout(ms);
    return true;
}

bool XMLHttpRequest_getResponseType(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getResponseType)
    switch (self->getResponseType()) {
        case XMLHttpRequest::ResponseType::TEXT:
            s.rval().setString("text");
            break;
        case XMLHttpRequest::ResponseType::ARRAY_BUFFER:
            s.rval().setString("arraybuffer");
            break;
        case XMLHttpRequest::ResponseType::JSON:
            s.rval().setString("json");
            break;
        // Covers document.
        default:
            s.rval().setUndefined();
            break;
    }
    return true;
}

bool XMLHttpRequest_setResponseType(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_setResponseType)
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting > 0", int(args.size()));
        return false;
    }
    const std::string type = args[0].isString() ? args[0].toString() : std::string();
    using Type = XMLHttpRequest::ResponseType;
    // Only "text", "arraybuffer", "json" and "document" are accepted. Anything else, including a
    // non-string, is an error, and the type stays unchanged.
    if (args[0].isString() && type == "text") {
        self->setResponseType(Type::TEXT);
    } else if (args[0].isString() && type == "arraybuffer") {
        self->setResponseType(Type::ARRAY_BUFFER);
    } else if (args[0].isString() && type == "json") {
        self->setResponseType(Type::JSON);
    } else if (args[0].isString() && type == "document") {
        self->setResponseType(Type::DOCUMENT);
    } else {
        SE_PRECONDITION_FAIL_("XMLHttpRequest_setResponseType", "The response type isn't supported!");
        return false;
    }
    return true;
}

bool XMLHttpRequest_getWithCredentials(se::CallState& s) {
    XHR_SELF(XMLHttpRequest_getWithCredentials)
    SE_LOGD("XMLHttpRequest.withCredentials isn't implemented on JSB!\n");
    // Always undefined.
    s.rval().setUndefined();
    return true;
}

}  // namespace

// Getter rows bound to a member function call it directly. The _FUNC rows go through the bindings
// above.
const se::bind::Member kXMLHttpRequestMembers[] = {
    SE_ROW_CONSTRUCTOR_FUNC(XMLHttpRequest_constructor, s_xhrClass),
    SE_ROW_FINALIZER_FUNC(XMLHttpRequest_finalize),
    SE_ROW_FUNC("open", XMLHttpRequest_open),
    SE_ROW_FUNC("abort", XMLHttpRequest_abort),
    SE_ROW_FUNC("send", XMLHttpRequest_send),
    SE_ROW_FUNC("setRequestHeader", XMLHttpRequest_setRequestHeader),
    SE_ROW_FUNC("getAllResponseHeaders", XMLHttpRequest_getAllResponseHeaders),
    SE_ROW_FUNC("getResponseHeader", XMLHttpRequest_getResonpseHeader),
    SE_ROW_FUNC("overrideMimeType", XMLHttpRequest_overrideMimeType),
    SE_ROW_GETTER("__mimeType", XMLHttpRequest_getMIMEType, &XMLHttpRequest::getMimeType),
    SE_ROW_GETTER("readyState", XMLHttpRequest_getReadyState, &XMLHttpRequest::getReadyState),
    SE_ROW_GETTER("status", XMLHttpRequest_getStatus, &XMLHttpRequest::getStatus),
    SE_ROW_GETTER("statusText", XMLHttpRequest_getStatusText, &XMLHttpRequest::getStatusText),
    SE_ROW_GETTER("responseText", XMLHttpRequest_getResponseText, &XMLHttpRequest::getResponseText),
    SE_ROW_GETTER_FUNC("responseXML", XMLHttpRequest_getResponseXML),
    SE_ROW_GETTER_FUNC("response", XMLHttpRequest_getResponse),
    SE_ROW_PROPERTY_FUNCS("timeout", XMLHttpRequest_getTimeout, XMLHttpRequest_setTimeout),
    SE_ROW_PROPERTY_FUNCS("responseType", XMLHttpRequest_getResponseType, XMLHttpRequest_setResponseType),
    SE_ROW_GETTER_FUNC("withCredentials", XMLHttpRequest_getWithCredentials),
};

// Installs the class on global, records it for XMLHttpRequest type lookups, and stores it for the
// constructor row. It returns true unconditionally.
bool register_all_xmlhttprequest(se::Object* global) {
    se::ScriptClass* cls =
        se::bind::createClass("XMLHttpRequest", global, nullptr, kXMLHttpRequestMembers,
                              std::size(kXMLHttpRequestMembers));
    cls->install();
    ClassTypeRegistry::registerClassOf<XMLHttpRequest>(cls);
    s_xhrClass = cls;
    return true;
}
