// The account dialog and account deletion.
#include "app/app.hpp"

void App::open_account_form(std::optional<uint32_t>) {}
