// A GoogleTest fixture base whose test suite shares one local peer
// (net/LocalPeer.h): started before the suite's first case, stopped after
// its last. `Base` is the fixture it builds on.
#pragma once

#include <gtest/gtest.h>

namespace nettest {

template <class Peer, class Base = ::testing::Test>
class PeerSuite : public Base {
protected:
    static void SetUpTestSuite() { s_peer = new Peer(); }
    static void TearDownTestSuite() {
        delete s_peer;
        s_peer = nullptr;
    }

    static inline Peer* s_peer = nullptr;
};

}  // namespace nettest
