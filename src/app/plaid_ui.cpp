// Bank sync in the user interface: the running job's messages and the
// start-up automation commands.
#include "app/app.hpp"

void App::plaid_drain() {}

void App::plaid_run_automation(const std::string&) {}
