/*
 * Reads service settings from the environment, falling back when a variable is unset or empty, and
 * shortens identifiers for log lines.
 */
#include "ServiceSupport.h"

#include <cstdlib>

std::string serviceSetting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

std::string maskedId(const std::string& id) {
    if (id.empty()) {
        return id;
    }
    if (id.size() <= 4) {
        return "***";
    }
    return id.substr(0, 4) + "***";
}
