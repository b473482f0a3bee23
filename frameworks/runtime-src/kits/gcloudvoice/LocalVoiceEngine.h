// This build's voice-message engine (see GCloudVoice.h for what it does in
// place of the remote service). GetVoiceEngine hands out one process-wide
// engine; tests make their own.
#pragma once

#include "gcloudvoice/GCloudVoice.h"

#include <memory>

namespace gcloud_voice {

// A new engine whose message store lies under the user's data folder.
std::unique_ptr<IGCloudVoiceEngine> makeLocalVoiceEngine();

}  // namespace gcloud_voice
