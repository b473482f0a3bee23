// Script bindings of the graphics device: the namespace `gfx` with the
// classes GraphicsHandle, RenderTarget, RenderBuffer, VertexBuffer, Device,
// Texture, Program, Texture2D, IndexBuffer and FrameBuffer (in that order of
// registration, each after the class it inherits from).
//
// Table-driven: every member is one row of the binding helpers
// (manual/jsb_binding.h), which own the argument counts, conversions,
// class checks, ownership rules and messages. A complete class reads:
//
//   const se::bind::Member kProgramMembers[] = {
//       SE_ROW_CONSTRUCTOR_DEFAULT(js_gfx_Program_constructor, jsb_gfx_Program_class, Program),
//       SE_ROW_METHOD("link", js_gfx_Program_link, &Program::link),
//       SE_ROW_METHOD("getID", js_gfx_Program_getID, &Program::getID),
//       SE_ROW_FINALIZER(js_tarvo2d_renderer_Program_finalize, Program),
//   };
//
//   bool js_register_gfx_Program(se::Object* ns) {
//       return se::bind::defineLazyClass<Program>("Program", ns, jsb_gfx_GraphicsHandle_class, kProgramMembers,
//                                                 &jsb_gfx_Program_class);
//   }
//
// Needs: the script engine started (register callback) and, for the device
// and every GL object, a current GL context.
// Threads: the engine (main) thread only.
#pragma once

#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

// The class records, remade at every engine start (the prototype object is
// the record's getProto()). Every class is installed lazily: made when a
// script or native code first reaches it.
extern se::ScriptClass* jsb_gfx_GraphicsHandle_class;
extern se::ScriptClass* jsb_gfx_RenderTarget_class;
extern se::ScriptClass* jsb_gfx_RenderBuffer_class;
extern se::ScriptClass* jsb_gfx_VertexBuffer_class;
extern se::ScriptClass* jsb_gfx_DeviceGraphics_class;
extern se::ScriptClass* jsb_gfx_Texture_class;
extern se::ScriptClass* jsb_gfx_Program_class;
extern se::ScriptClass* jsb_gfx_Texture2D_class;
extern se::ScriptClass* jsb_gfx_IndexBuffer_class;
extern se::ScriptClass* jsb_gfx_FrameBuffer_class;

// The register callback of the module (global object); true.
bool register_all_gfx(se::Object* global);

bool js_register_gfx_GraphicsHandle(se::Object* ns);
bool js_register_gfx_RenderTarget(se::Object* ns);
bool js_register_gfx_RenderBuffer(se::Object* ns);
bool js_register_gfx_VertexBuffer(se::Object* ns);
bool js_register_gfx_Device(se::Object* ns);
bool js_register_gfx_Texture(se::Object* ns);
bool js_register_gfx_Program(se::Object* ns);
bool js_register_gfx_Texture2D(se::Object* ns);
bool js_register_gfx_IndexBuffer(se::Object* ns);
bool js_register_gfx_FrameBuffer(se::Object* ns);

// Texture descriptions from script. Image pointers point into the script's
// typed arrays: valid while those arrays live (for the call that converted
// them). A non-object logs "Convert parameter to TextureOption failed!" (and
// so on) and fails.
bool seval_to_TextureOptions(const se::Value& v, tarvo2d::renderer::Texture::Options* ret);
bool seval_to_TextureImageOption(const se::Value& v, tarvo2d::renderer::Texture::ImageOption* ret);
// One typed array: a 32-byte header of eight little-endian 32-bit words (x,
// y, width, height, level, flipY, premultiplyAlpha, pixel byte count) and
// the pixels. Fails unless the view holds the header and all the pixel
// bytes word 7 announces.
bool seval_to_TextureSubImageOption(const se::Value& v, tarvo2d::renderer::Texture::SubImageOption* ret);
