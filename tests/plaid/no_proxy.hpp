// No proxy settings for the test's duration: curl must send requests for
// 127.0.0.1 to the fake server itself.
#pragma once

#include <memory>
#include <vector>

#include "support/env_var.hpp"

namespace plaidtest {

class NoProxy {
public:
    NoProxy() {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY", "CURL_HOME"}) {
            vars_.push_back(std::make_unique<testsupport::EnvVar>(name, std::nullopt));
        }
    }

private:
    std::vector<std::unique_ptr<testsupport::EnvVar>> vars_;
};

}  // namespace plaidtest
