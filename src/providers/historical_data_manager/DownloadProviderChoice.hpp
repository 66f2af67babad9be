// providers/historical_data_manager/DownloadProviderChoice.hpp
//
// Which registered providers a download of a symbol is offered to, and in
// what order; the first is the download's default. Providers serving the
// symbol's market with historical downloads are candidates; abstract and
// fallback providers are offered only when nothing concrete serves the
// market. The Downloads tab of the manager window asks this with the
// registry's descriptors and the symbol's market.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "providers/provider_sdk/ProviderDescriptor.hpp"

namespace tav::providers {

//! Ordered: available status first, then adapter-only extensions, then by
//! display name (stable). `market_id` is the symbol's market value,
//! `market_name` its display text for the messages. core::ValueError "No
//! concrete historical data provider supports {Type} downloads for
//! {market}." when concrete providers serve the market but none lists the
//! data type, "No historical data provider is registered for {market}." when
//! none is left.
[[nodiscard]] std::vector<ProviderDescriptor> provider_descriptors_for_download(
    const std::vector<ProviderDescriptor>& registered, std::string_view market_id, std::string_view market_name,
    const std::optional<storage::RecordTypeValue>& data_type = std::nullopt);

//! The provider whose id or display name equals `preferred` (trimmed, any
//! case), else the first of the list; core::ValueError "Selected provider is
//! not compatible with this download: {preferred}" when no offered provider
//! matches, besides the list's own failures.
[[nodiscard]] ProviderDescriptor provider_descriptor_for_download(
    const std::vector<ProviderDescriptor>& registered, std::string_view market_id, std::string_view market_name,
    const std::optional<storage::RecordTypeValue>& data_type, std::string_view preferred);

}  // namespace tav::providers
