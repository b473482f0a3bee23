// Starts an isolate through the unpacked libnode and evaluates a script, so a
// broken V8 set-up fails at once rather than deep inside the script bridge.
#include <gtest/gtest.h>

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Holds the platform for as long as V8 is initialised; the destructor tears V8 down before the
// platform.
struct V8Process {
    std::unique_ptr<v8::Platform> platform;
    V8Process() {
        platform = v8::platform::NewDefaultPlatform();
        v8::V8::InitializePlatform(platform.get());
        v8::V8::Initialize();
    }
    ~V8Process() {
        v8::V8::Dispose();
        v8::V8::DisposePlatform();
    }
};

// A function-local static, so V8 is set up once, on first use, and disposed at process exit.
V8Process& process() {
    static V8Process p;
    return p;
}

std::string evaluate(const char* source) {
    process();
    v8::Isolate::CreateParams params;
    // The allocator must outlive the isolate; the isolate is disposed before the allocator is
    // released at return.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    std::string result;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::String> code = v8::String::NewFromUtf8(isolate, source).ToLocalChecked();
        v8::Local<v8::Script> script;
        v8::Local<v8::Value> value;
        // A compile error and a thrown exception both end in the else branch, which reports the
        // caught exception.
        if (v8::Script::Compile(context, code).ToLocal(&script) && script->Run(context).ToLocal(&value)) {
            v8::String::Utf8Value text(isolate, value);
            // Utf8Value holds null when the conversion fails, which gives an empty string.
            result = *text ? *text : "";
        } else {
            v8::String::Utf8Value text(isolate, tryCatch.Exception());
            result = std::string("threw: ") + (*text ? *text : "");
        }
    }
    isolate->Dispose();
    return result;
}

TEST(V8Smoke, VersionIsTheBundledOne) {
    // Compares the first 5 characters of the runtime version with the expected prefix.
    EXPECT_EQ(0, std::strncmp(v8::V8::GetVersion(), "10.2.", 5)) << v8::V8::GetVersion();
}

TEST(V8Smoke, EvaluatesAScript) {
    // 7 + 14 + 21 = 42, converted to the string "42".
    EXPECT_EQ("42", evaluate("[1, 2, 3].map(x => x * 7).reduce((a, b) => a + b) + 0"));
    // U+00E9 and U+1F600 come back as their 2-byte and 4-byte UTF-8 forms.
    EXPECT_EQ("caf\xC3\xA9 \xF0\x9F\x98\x80", evaluate("'caf\\u00e9 ' + String.fromCodePoint(0x1F600)"));
}

TEST(V8Smoke, ReportsAThrownError) {
    EXPECT_EQ("threw: TypeError: boom", evaluate("throw new TypeError('boom')"));
}

}  // namespace
