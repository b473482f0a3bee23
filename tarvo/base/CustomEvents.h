// Named events for native listeners.
//
// A process-wide registry of listeners keyed by event name: a service adds a
// listener for a name ("event_on_pause", "event_on_resume", ...) and whoever
// raises the event dispatches it by that name. The registry knows nothing of
// scripts; script restarts do not touch it.
//
// Threads: the main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo2d {

// A named event for native listeners.
class CustomEvent {
public:
    explicit CustomEvent(std::string eventName = std::string()) : name(std::move(eventName)) {}
    virtual ~CustomEvent() = default;
    std::string name;
};

namespace custom_events {

using Listener = std::function<void(const CustomEvent&)>;

// Returns the listener's id (never 0). The registry keeps a copy of `listener`.
uint32_t addListener(const std::string& eventName, const Listener& listener);
// Nothing for an empty name or the id 0.
void removeListener(const std::string& eventName, uint32_t listenerId);
void removeListeners(const std::string& eventName);
// Calls the listeners of the event's name in order of addition; a listener
// removed during the dispatch is not called.
void dispatch(const CustomEvent& event);

}  // namespace custom_events
}  // namespace tarvo2d
