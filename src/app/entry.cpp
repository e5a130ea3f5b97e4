// The transaction entry row, the top tabs and the bottom toolbar.
#include "app/app.hpp"

void App::new_transaction() {}

void App::top_bar() {}

void App::toolbar() {}
