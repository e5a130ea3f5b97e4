// The report view.
#include "app/app.hpp"

void App::report_view() { widgets::page_title("Reports", "", std::nullopt); }
