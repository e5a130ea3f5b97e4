// The budget and categories pages.
#include "app/app.hpp"

void App::budget() { widgets::page_title("Budgets", "", std::nullopt); }

void App::categories() { widgets::page_title("Categories", "", std::nullopt); }
