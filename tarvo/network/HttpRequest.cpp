/*
 * A response holds a reference on its request until it is destroyed; setting the error text
 * replaces it rather than appending.
 */
#include "network/HttpRequest.h"

namespace tarvo2d {
namespace network {

HttpResponse::HttpResponse(HttpRequest* request) : _request(request) {
    safeRetain(_request);
}

HttpResponse::~HttpResponse() {
    safeRelease(_request);
}

void HttpResponse::setErrorBuffer(const char* text) {
    _errorBuffer.clear();
    if (text != nullptr) {
        _errorBuffer = text;
    }
}

}  // namespace network
}  // namespace tarvo2d
