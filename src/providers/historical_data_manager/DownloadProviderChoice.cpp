// providers/historical_data_manager/DownloadProviderChoice.cpp
#include "providers/historical_data_manager/DownloadProviderChoice.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::providers {

namespace {

bool marked(const ProviderDescriptor& descriptor, std::string_view key) {
    const auto found = descriptor.metadata.find(key);
    return found != descriptor.metadata.end() && found->second.is_boolean() && found->second.get<bool>();
}

bool concrete(const ProviderDescriptor& descriptor) {
    return !marked(descriptor, "abstract_provider") && !marked(descriptor, "fallback_provider");
}

//! "ohlcv" -> "Ohlcv", "some_type" -> "Some Type".
std::string title_case(std::string_view value) {
    std::string out;
    bool word_start = true;
    for (const char c : value) {
        const char letter = c == '_' ? ' ' : c;
        out.push_back(word_start ? core::ascii_upper(letter) : core::ascii_lower(letter));
        word_start = letter == ' ';
    }
    return out;
}

std::string normalized(std::string_view text) { return core::ascii_lower(core::trim_ascii(text)); }

}  // namespace

std::vector<ProviderDescriptor> provider_descriptors_for_download(const std::vector<ProviderDescriptor>& registered,
                                                                  std::string_view market_id,
                                                                  std::string_view market_name,
                                                                  const std::optional<storage::RecordTypeValue>& data_type) {
    std::vector<ProviderDescriptor> market_providers;
    for (const ProviderDescriptor& descriptor : registered) {
        const bool serves_market =
            std::any_of(descriptor.supported_markets.begin(), descriptor.supported_markets.end(),
                        [market_id](const storage::MarketIdValue& market) { return market.text() == market_id; });
        if (serves_market && descriptor.capabilities.supports(ProviderCapability::HISTORICAL_DOWNLOAD)) {
            market_providers.push_back(descriptor);
        }
    }
    std::vector<ProviderDescriptor> candidates;
    std::copy_if(market_providers.begin(), market_providers.end(), std::back_inserter(candidates), concrete);
    const bool any_concrete = !candidates.empty();
    if (!any_concrete) {
        candidates = market_providers;
    }
    if (data_type) {
        const std::string wanted = core::ascii_lower(data_type->text());
        std::erase_if(candidates, [&wanted](const ProviderDescriptor& descriptor) {
            return std::none_of(descriptor.supported_data_types.begin(), descriptor.supported_data_types.end(),
                                [&wanted](const storage::RecordTypeValue& type) {
                                    return core::ascii_lower(type.text()) == wanted;
                                });
        });
        if (candidates.empty() && any_concrete) {
            throw core::ValueError("No concrete historical data provider supports " + title_case(data_type->text()) +
                                   " downloads for " + std::string(market_name) + ".");
        }
    }
    if (candidates.empty()) {
        throw core::ValueError("No historical data provider is registered for " + std::string(market_name) + ".");
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const ProviderDescriptor& a, const ProviderDescriptor& b) {
        const auto key = [](const ProviderDescriptor& descriptor) {
            return std::make_tuple(descriptor.status.text() != "available",
                                   !marked(descriptor, "adapter_only_extension"), descriptor.display_name);
        };
        return key(a) < key(b);
    });
    return candidates;
}

ProviderDescriptor provider_descriptor_for_download(const std::vector<ProviderDescriptor>& registered,
                                                    std::string_view market_id, std::string_view market_name,
                                                    const std::optional<storage::RecordTypeValue>& data_type,
                                                    std::string_view preferred) {
    const std::vector<ProviderDescriptor> offered =
        provider_descriptors_for_download(registered, market_id, market_name, data_type);
    const std::string wanted = normalized(preferred);
    if (wanted.empty()) {
        return offered.front();
    }
    for (const ProviderDescriptor& descriptor : offered) {
        if (normalized(descriptor.provider_id) == wanted || normalized(descriptor.display_name) == wanted) {
            return descriptor;
        }
    }
    throw core::ValueError("Selected provider is not compatible with this download: " + std::string(preferred));
}

}  // namespace tav::providers
