// The "More" menu, backups, restore and purge.
#include "app/app.hpp"

void App::more_menu(const widgets::Response&) {}
