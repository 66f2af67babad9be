// storage/TickStoreOptions.hpp
//
// Store-specific keyword options of `open`, by name. The map is ordered, so
// the names of rejected options come out sorted, as the stores' messages
// list them.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tav::storage {

using TickStoreOptions = std::map<std::string, std::string, std::less<>>;

//! The option names not among `supported`, sorted.
[[nodiscard]] std::vector<std::string> unsupported_options(const TickStoreOptions& options,
                                                           std::initializer_list<std::string_view> supported);

//! Throws TickStoreError "{message_start}: {names}" (names sorted, joined by
//! ", ") when `options` holds a name not among `supported`; for example
//! message_start "Unsupported TickStore open option(s)" gives
//! "Unsupported TickStore open option(s): chunk, prefetch".
void require_supported_options(const TickStoreOptions& options, std::initializer_list<std::string_view> supported,
                               std::string_view message_start);

}  // namespace tav::storage
