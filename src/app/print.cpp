// Printing a report.
#include "app/app.hpp"

void App::print_current() {}
