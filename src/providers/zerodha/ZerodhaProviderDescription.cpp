// providers/zerodha/ZerodhaProviderDescription.cpp

#include "providers/zerodha/ZerodhaProviderDescription.hpp"

#include "providers/indian_market_provider/IndianMarketDescriptor.hpp"

namespace tav::providers::zerodha {

ProviderCredentialSpec zerodha_credential_spec(std::string_view login_url) {
    using Rule = CredentialValidationRule;
    return ProviderCredentialSpec{
        .authentication_type = AuthenticationType::API_KEY_SECRET,
        .required_fields =
            {
                ProviderCredentialField{.field_id = "api_key",
                                        .display_name = "API Key",
                                        .field_type = CredentialFieldType::TEXT,
                                        .validation_rules = {Rule::REQUIRED, Rule::NON_EMPTY}},
                ProviderCredentialField{
                    .field_id = "api_secret",
                    .display_name = "API Secret",
                    .field_type = CredentialFieldType::SECRET,
                    .secret = true,
                    .validation_rules = {Rule::REQUIRED, Rule::NON_EMPTY},
                    .description = "Kite Connect API secret used internally to create the authenticated session."},
                ProviderCredentialField{.field_id = "callback_url",
                                        .display_name = "Callback URL",
                                        .field_type = CredentialFieldType::URL,
                                        .validation_rules = {Rule::REQUIRED, Rule::NON_EMPTY, Rule::URL},
                                        .metadata = {{std::string(UI_HIDDEN_KEY), true},
                                                     {std::string(DEFAULT_VALUE_KEY), ZERODHA_REDIRECT_URL},
                                                     {std::string(SETUP_HELP_KEY), "zerodha_redirect_url"}}},
            },
        .optional_fields = {ProviderCredentialField{
            .field_id = "access_token",
            .display_name = "Access Token",
            .field_type = CredentialFieldType::SECRET,
            .required = false,
            .secret = true,
            .description = "Session token generated automatically after browser login.",
            .metadata = {{std::string(UI_HIDDEN_KEY), true}, {std::string(SESSION_VALUE_KEY), true}}}},
        .secret_field_ids = {"api_secret", "access_token"},
        .supports_refresh = false,
        .refresh_required = false,
        .expires = true,
        .expiry_field_id = "access_token_expires_at",
        .metadata = {{"broker_family", "indian_broker"},
                     {"broker", "zerodha"},
                     {"login_url", login_url},
                     {"interactive_authentication", true},
                     {"session_field_ids", core::Json::array({"access_token"})},
                     {"session_expiry_policy", "next_day_0600_local"},
                     {"supports_session_refresh", false}},
    };
}

ProviderDescriptor zerodha_descriptor() {
    ProviderDescriptor descriptor = indian::indian_market_descriptor("zerodha", "Zerodha Kite Connect", "1.0",
                                                                     AuthenticationType::API_KEY_SECRET);
    using C = ProviderCapability;
    for (const auto capability : {C::INSTRUMENT_METADATA, C::INTERACTIVE_AUTHENTICATION, C::REST, C::JSON,
                                  C::TIME_WINDOW_PAGINATION, C::REDISTRIBUTION_RESTRICTED, C::LOCAL_STORAGE_ALLOWED}) {
        descriptor.capabilities.supported.insert(capability);
    }
    descriptor.supported_markets = {core::MarketId::NSE, core::MarketId::BSE};
    descriptor.supported_instrument_types = {core::InstrumentType::EQUITY, core::InstrumentType::ETF,
                                             core::InstrumentType::INDEX, core::InstrumentType::FUTURE,
                                             core::InstrumentType::OPTION};
    descriptor.supported_data_types = {storage::UniversalRecordType::OHLCV, storage::UniversalRecordType::OHLC};
    descriptor.supported_timeframes = {"minute", "M1", "1m", "5m", "15m", "30m", "1h", "60m", "D1", "day", "daily"};
    descriptor.status = ProviderStatus::AVAILABLE;
    const storage::MetadataMap added{
        {"abstract_provider", false},
        {"fallback_provider", false},
        {"adapter_only_extension", true},
        {"provider_family", "indian_equities"},
        {"broker", "zerodha"},
        {"adapter_id", "zerodha_kite"},
        {"ui_contract", "ProviderDescriptor"},
        {"pipeline_contract", "UniversalDataset"},
        {"vaza_contract", "unchanged"},
        {"replay_contract", "provider_independent"},
        {"redistribution", "user_credentials_required_no_redistribution"},
        {"instrument_master", "kite_connect_instruments"},
        {"historical_endpoint", "kite_connect_historical_candles"},
        {"corporate_action_support", "metadata_only_when_supplied_by_broker_payload"},
        {"max_window_days", 30},
        {"max_records_per_request", 10000},
        {"market_session_ratio", 0.260417},
        {"max_parallel_requests", 1},
        {"sequential_required", true},
        {"request_delay_seconds", 0.34},
        {"burst_limit", 3},
        {"burst_window_seconds", 1.0},
        {"retry_budget_per_request", 2},
        {"retry_status_codes", core::Json::array({408, 429, 500, 502, 503, 504})},
        {"historical_limit_certification", "conservative_assumption_requires_live_kite_verification"},
        {"endpoint_boundary_policy", "inclusive_boundaries_deduplicated_by_timestamp"},
    };
    for (const auto& [key, value] : added) {
        descriptor.metadata[key] = value;
    }
    return descriptor;
}

}  // namespace tav::providers::zerodha
