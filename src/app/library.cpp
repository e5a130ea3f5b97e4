// The report library.
#include "app/app.hpp"

void App::report_library() { widgets::page_title("Reports", "", std::nullopt); }
