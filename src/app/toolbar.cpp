// The top tabs, the bottom toolbar and the status line.
#include "app/app.hpp"

void App::top_bar() {}

void App::toolbar() {}
