#include <gtest/gtest.h>

#include <memory>

#include "core/Errors.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers {
namespace {

using fakes::make_descriptor;
using fakes::StubProvider;
using test_support::message_of;

TEST(ProviderRegistry, RegistersUnderTheNormalisedIdAndRefusesAConflictingDescriptor) {
    ProviderRegistry registry;
    auto provider = std::make_shared<StubProvider>(make_descriptor(" Dukascopy ", "  Dukascopy Bank  ", "1.0"));
    EXPECT_EQ(registry.register_provider(provider), provider);
    EXPECT_EQ(registry.get("DUKASCOPY"), provider);
    EXPECT_EQ(registry.get_descriptor("dukascopy").provider_id, "dukascopy");
    EXPECT_EQ(registry.get_descriptor("dukascopy").display_name, "Dukascopy Bank");

    EXPECT_NO_THROW(registry.register_provider(provider)) << "an equal descriptor registers again";
    auto newer = std::make_shared<StubProvider>(make_descriptor("dukascopy", "Dukascopy Bank", "2.0"));
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)registry.register_provider(newer); }), "Provider already registered: dukascopy");
    EXPECT_EQ(registry.get("dukascopy"), provider) << "the first provider is kept";
    EXPECT_EQ(registry.get_descriptor("dukascopy").version, "1.0");

    auto with_limit = make_descriptor("dukascopy", "Dukascopy Bank", "1.0");
    with_limit.capabilities.metadata["burst_limit"] = 4;
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)registry.register_descriptor(with_limit); }),
              "Provider already registered: dukascopy")
        << "capability metadata takes part in the comparison";

    EXPECT_EQ(message_of<core::ValueError>([&] { (void)registry.register_descriptor(make_descriptor("  ", "x")); }),
              "Provider ID is required.");
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)registry.register_descriptor(make_descriptor("x", " ")); }),
              "Provider display name is required.");
    EXPECT_EQ(registry.descriptors().size(), 1U) << "failed registrations change nothing";
}

TEST(ProviderRegistry, FindsDescriptorsByDisplayNameButProvidersOnlyById) {
    ProviderRegistry registry;
    registry.register_provider(std::make_shared<StubProvider>(make_descriptor("zerodha", "Zerodha Kite Connect")));
    EXPECT_EQ(registry.get_descriptor(" zerodha KITE connect ").provider_id, "zerodha");
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)registry.get("Zerodha Kite Connect"); }),
              "Provider implementation is not registered: Zerodha Kite Connect");
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)registry.get_descriptor(" Nobody "); }),
              "Provider descriptor is not registered:  Nobody ")
        << "the message quotes the argument as given";
    EXPECT_EQ(registry.find_descriptor("nobody"), nullptr);

    // The display index keeps the id registered last under a name.
    registry.register_descriptor(make_descriptor("kite_v2", "zerodha kite connect"));
    EXPECT_EQ(registry.get_descriptor("Zerodha Kite Connect").provider_id, "kite_v2");

    const auto removed = registry.unregister("KITE_V2");
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->provider_id, "kite_v2");
    EXPECT_EQ(registry.find_descriptor("Zerodha Kite Connect"), nullptr)
        << "the name no longer points to the removed id";
    EXPECT_FALSE(registry.unregister("kite_v2").has_value());
    registry.unregister("zerodha");
    EXPECT_EQ(registry.find_descriptor("zerodha"), nullptr);
    EXPECT_TRUE(registry.providers().empty());
}

TEST(ProviderRegistry, NormalisesSupportListsAndFiltersInIdOrder) {
    ProviderRegistry registry;
    auto odd = make_descriptor("b_odd", "Odd", " 2.1 ");
    odd.supported_markets = {"forex", "Mars", "FOREX"};
    odd.supported_exchanges = {"forex"};
    odd.supported_data_types = {"tick", "candles"};
    odd.supported_timeframes = {"", " M1 ", "D1"};
    odd.kind = "plugin";
    odd.status = "Available";
    odd.capabilities.supported = {ProviderCapability::TICK_DATA, ProviderCapability::HISTORICAL_DOWNLOAD};
    const ProviderDescriptor normal = registry.register_descriptor(odd);
    EXPECT_EQ(normal.supported_markets, (std::vector<storage::MarketIdValue>{
                                            core::MarketId::FOREX, core::MarketId::UNKNOWN, core::MarketId::UNKNOWN}));
    EXPECT_EQ(normal.supported_exchanges.front(), storage::ExchangeIdValue(core::ExchangeId::FOREX_VIRTUAL));
    EXPECT_EQ(normal.supported_data_types.back(), storage::RecordTypeValue(storage::UniversalRecordType::UNKNOWN));
    EXPECT_EQ(normal.supported_timeframes, (std::vector<std::string>{"M1", "D1"}));
    EXPECT_EQ(normal.kind, ProviderKindValue(ProviderKind::UNKNOWN));
    EXPECT_EQ(normal.status, ProviderStatusValue(ProviderStatus::UNKNOWN));
    EXPECT_EQ(normal.version, " 2.1 ") << "versions are never normalised";

    auto plain = make_descriptor("a_plain", "Plain", "2.1");
    plain.supported_markets = {core::MarketId::NSE};
    plain.capabilities.supported = {ProviderCapability::OHLC};
    registry.register_descriptor(plain);

    const auto ids = [](const std::vector<ProviderDescriptor>& found) {
        std::vector<std::string> out;
        for (const auto& d : found) {
            out.push_back(d.provider_id);
        }
        return out;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids(registry.descriptors()), (Ids{"a_plain", "b_odd"}));
    EXPECT_EQ(ids(registry.by_market("unknown")), (Ids{"b_odd"})) << "unrecognised markets match UNKNOWN";
    EXPECT_EQ(ids(registry.by_market("Saturn")), (Ids{"b_odd"}));
    EXPECT_EQ(ids(registry.by_market(core::MarketId::NSE)), (Ids{"a_plain"}));
    EXPECT_EQ(ids(registry.by_exchange("forex")), (Ids{"b_odd"}));
    EXPECT_EQ(ids(registry.by_capability("tick_data")), (Ids{"b_odd"}));
    EXPECT_EQ(ids(registry.by_capability("TICK_DATA")), Ids{});
    EXPECT_EQ(ids(registry.by_version(" 2.1")), (Ids{"a_plain"}));

    const std::vector<ProviderCapabilityValue> none;
    EXPECT_EQ(ids(registry.by_capabilities(none, true)), (Ids{"a_plain", "b_odd"}));
    EXPECT_EQ(ids(registry.by_capabilities(none, false)), Ids{});
    const std::vector<ProviderCapabilityValue> tick_or_ohlc{ProviderCapability::TICK_DATA, "ohlc"};
    EXPECT_EQ(ids(registry.by_capabilities(tick_or_ohlc, true)), Ids{});
    EXPECT_EQ(ids(registry.by_capabilities(tick_or_ohlc, false)), (Ids{"a_plain", "b_odd"}));
}

TEST(ProviderRegistry, BuildsAvailableDescriptorsFromManifests) {
    const ProviderManifest manifest{.provider_id = "Yahoo Finance",
                                    .display_name = " Yahoo ",
                                    .version = "0.3",
                                    .kind = ProviderKind::MARKET_DATA_VENDOR,
                                    .supported_timeframes = {" 1d "},
                                    .metadata = {{"maturity", "experimental"}}};
    const auto raw = ProviderDescriptor::from_manifest(manifest);
    EXPECT_EQ(raw.provider_id, "Yahoo Finance") << "building alone does not normalise";
    EXPECT_EQ(raw.status, ProviderStatusValue(ProviderStatus::AVAILABLE));
    EXPECT_EQ(raw.manifest, manifest);

    const auto normal = descriptor_from_manifest(manifest, ProviderStatus::EXPERIMENTAL);
    EXPECT_EQ(normal.provider_id, "yahoo_finance");
    EXPECT_EQ(normal.display_name, "Yahoo");
    EXPECT_EQ(normal.supported_timeframes, std::vector<std::string>{"1d"});
    EXPECT_EQ(normal.status, ProviderStatusValue("experimental"));
    EXPECT_EQ(normal.metadata.at("maturity"), "experimental");
}

}  // namespace
}  // namespace tav::providers
