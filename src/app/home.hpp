// The home page: what a frame of it asks for, and its figures kept between
// frames until the ledger or the day changes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/register/cache.hpp"
#include "model/home.hpp"

enum class View : uint8_t;

namespace home {

struct Requests {
    std::optional<View> view;
    std::optional<uint32_t> account;  // open that account's register
};

struct Cache {
    reg::Stamp stamp;
    model::Date today;
    std::shared_ptr<const Figures> figures;
};

}  // namespace home
