// replay/replay_integer_text.hpp
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tav::replay {

//! An integer read the way int() reads text: blanks around, an optional sign,
//! decimal digits with single '_' between them ("010" is 10). Values beyond
//! int64 saturate. Anything else is nullopt.
[[nodiscard]] std::optional<std::int64_t> parse_integer_text(std::string_view text);

}  // namespace tav::replay
