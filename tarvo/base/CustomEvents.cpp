#include "base/CustomEvents.h"

#include <list>
#include <unordered_map>
#include <vector>

namespace tarvo2d {
namespace custom_events {

namespace {

struct Entry {
    uint32_t id;
    Listener callback;
};

uint32_t s_listenerCounter = 0;

// Never destroyed: listeners may be removed from static destructors.
std::unordered_map<std::string, std::list<Entry>>& listeners() {
    static auto* map = new std::unordered_map<std::string, std::list<Entry>>();
    return *map;
}

}  // namespace

uint32_t addListener(const std::string& eventName, const Listener& listener) {
    ++s_listenerCounter;
    if (s_listenerCounter == 0) {
        s_listenerCounter = 1;
    }
    listeners()[eventName].push_back(Entry{s_listenerCounter, listener});
    return s_listenerCounter;
}

void removeListener(const std::string& eventName, uint32_t listenerId) {
    if (eventName.empty() || listenerId == 0) {
        return;
    }
    auto it = listeners().find(eventName);
    if (it == listeners().end()) {
        return;
    }
    it->second.remove_if([listenerId](const Entry& l) { return l.id == listenerId; });
    if (it->second.empty()) {
        listeners().erase(it);
    }
}

void removeListeners(const std::string& eventName) { listeners().erase(eventName); }

void dispatch(const CustomEvent& event) {
    auto it = listeners().find(event.name);
    if (it == listeners().end()) {
        return;
    }
    // A snapshot of the ids: listeners may add or remove listeners (even
    // themselves) while the event is dispatched; removed ones are skipped.
    std::vector<uint32_t> ids;
    for (const Entry& l : it->second) {
        ids.push_back(l.id);
    }
    for (uint32_t id : ids) {
        auto current = listeners().find(event.name);
        if (current == listeners().end()) {
            return;
        }
        Listener callback;
        for (const Entry& l : current->second) {
            if (l.id == id) {
                callback = l.callback;  // a copy: the listener may remove itself
                break;
            }
        }
        if (callback) {
            callback(event);
        }
    }
}

}  // namespace custom_events
}  // namespace tarvo2d
