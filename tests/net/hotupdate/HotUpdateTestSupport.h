// What the hot-update tests share: the MD5 the manifests list, and a
// fixture whose temporary folder a local HTTP peer serves. Header only.
#pragma once

#include "net/LocalPeer.h"

#include "base/AsyncTaskQueues.h"
#include "base/Scheduler.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo_test {

// The lowercase hex MD5 of `bytes`, as a manifest lists it.
inline std::string md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}


// A temporary folder (/tmp/<prefix>-XXXXXX) served under /fixtures/ by a
// local HTTP peer; the downloader and the asynchronous task queues run on
// the test's scheduler; the search paths are put back and the folder
// removed after each case.
class HotUpdateFixture : public ::testing::Test {
protected:
    explicit HotUpdateFixture(std::string prefix) : _prefix(std::move(prefix)) {}

    void SetUp() override {
        std::string pattern = "/tmp/" + _prefix + "-XXXXXX";
        _dir = mkdtemp(&pattern[0]);
        _peer = std::make_unique<nettest::HttpPeer>(_dir.string());
        ASSERT_GT(_peer->port(), 0);
        _scheduler = std::make_shared<tarvo2d::Scheduler>();
        auto scheduler = _scheduler;
        tarvo2d::network::Downloader::setSchedulerSource([scheduler] { return scheduler; });
        tarvo2d::AsyncTaskQueues::setSchedulerSource([scheduler] { return scheduler; });
        _searchPaths = tarvo2d::FileUtils::getInstance()->getSearchPaths();
    }
    void TearDown() override {
        tarvo2d::FileUtils::getInstance()->setSearchPaths(_searchPaths);
        tarvo2d::network::Downloader::setSchedulerSource(nullptr);
        tarvo2d::AsyncTaskQueues::setSchedulerSource(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(_dir, ignored);
    }

    std::string _prefix;
    std::filesystem::path _dir;
    std::unique_ptr<nettest::HttpPeer> _peer;
    std::shared_ptr<tarvo2d::Scheduler> _scheduler;
    std::vector<std::string> _searchPaths;
};

}  // namespace tarvo_test
