// storage/DatasetProviderLabel.hpp
//
// Where a listed dataset came from, as a user reads it. Downloads carry their
// provider's name; the import adapters publish under their ids ("csv",
// "histdata", ...), and a file copied in by hand names no provider at all.
#pragma once

#include <string>
#include <string_view>

namespace tav::storage {

//! The provider of a dataset file that came with no metadata naming one.
inline constexpr const char* LOCAL_FILE_PROVIDER = "Local File";

//! The import sources by their names ("HistData", "Yahoo Finance CSV",
//! "CSV File"), LOCAL_FILE_PROVIDER for none, anything else as stored.
[[nodiscard]] std::string dataset_provider_label(std::string_view provider);

//! False for a file that was imported or copied in rather than downloaded.
[[nodiscard]] bool is_downloaded_provider(std::string_view provider);

}  // namespace tav::storage
