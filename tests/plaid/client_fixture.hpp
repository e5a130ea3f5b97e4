// What the bank-sync client tests share: a fake bank-sync server that the
// real curl talks to, a throw-away home folder, and no proxy settings that
// could send a request for 127.0.0.1 elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "no_proxy.hpp"
#include "plaid/client.hpp"
#include "support/fake_bank_server.hpp"
#include "support/temp_home.hpp"

namespace plaidtest {

class BankServerTest : public ::testing::Test {
protected:
    BankServerTest() { testsupport::serve_bank(server, bank); }

    plaid::Endpoint endpoint(std::string key = "") const { return plaid::Endpoint{server.url(), std::move(key)}; }

    NoProxy no_proxy;
    testsupport::TempHome home;
    testsupport::FakeBank bank;
    testsupport::FakeServer server;
};

}  // namespace plaidtest
