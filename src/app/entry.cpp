// The transaction entry row.
#include "app/app.hpp"

void App::new_transaction() {}
