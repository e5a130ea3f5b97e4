// The register page.
#include "app/app.hpp"

void App::register_page() { widgets::page_title("All Transactions", "", std::nullopt); }
