// Script class jsb.Downloader: constructor (no argument, or a hints object),
// finalizer and setOnTaskProgress. The hand-written half (createDownloadFileTask,
// setOnTaskError, setOnFileTaskSuccess) is in manual/jsb_network_manual.
//
// Needs: network/Downloader, the script wrapper.
// Threads: the engine thread only.
#pragma once

#include "scripting/js-bindings/jswrapper/SeApi.h"

extern se::Object* jsb_tarvo2d_network_Downloader_proto;
extern se::ScriptClass* jsb_tarvo2d_network_Downloader_class;

bool js_register_network_Downloader(se::Object* ns);
bool register_all_network(se::Object* global);
