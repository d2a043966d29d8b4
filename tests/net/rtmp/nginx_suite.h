// The base of the test suites that talk to the suite's nginx: started once per suite, stopped after it; a
// test fails at once (with the reason) when it could not start.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/nginx_rtmp_server.h"

namespace rtmptest {

class NginxSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new tarro::testing::NginxRtmpServer();
    started_ = server_->start(&error_);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << error_; }

  static inline tarro::testing::NginxRtmpServer* server_ = nullptr;
  static inline bool started_ = false;
  static inline std::string error_;
};

}  // namespace rtmptest
