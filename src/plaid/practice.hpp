// The practice-run flag: set in screenshot mode before anything touches bank
// sync. Bank-sync code then removes no connection on the server and hands
// over no locally kept tokens, so a scripted run changes nothing there.
#pragma once

#include <atomic>

namespace plaid {

inline std::atomic<bool> PRACTICE{false};

// Sets the flag for the rest of the run; gives its previous value.
inline bool practice_run() { return PRACTICE.exchange(true); }

}  // namespace plaid
