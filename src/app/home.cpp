// The home page.
#include "app/app.hpp"

void App::home() { widgets::page_title("Home", "", std::nullopt); }
