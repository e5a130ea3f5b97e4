// The sidebar and the account rail.
#include "app/app.hpp"

void App::sidebar() {}

void App::sidebar_rail() {}
