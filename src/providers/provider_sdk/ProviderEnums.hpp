// providers/provider_sdk/ProviderEnums.hpp
//
// The string enumerations every provider and every driver of providers share.
// The value of a member is its name in lower case, and only the value is ever
// compared, stored or shown. Text becomes a member only by an exact,
// case-sensitive match with a value ("TICK_DATA" as text is no member). Fields
// that take "a member or text" are `EnumOrText` values: unrecognised text is
// carried unchanged until a normaliser turns it into a member or a default.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::providers {

//! The integration category of a provider.
enum class ProviderKind {
    HISTORICAL_DOWNLOAD, FILE_IMPORT, FOLDER_IMPORT, ARCHIVE_IMPORT, STREAMING_API, BROKER_API, MARKET_DATA_VENDOR,
    MANUAL, UNKNOWN,
};

//! A provider's availability, independent of its connection lifecycle.
enum class ProviderStatus { AVAILABLE, EXPERIMENTAL, DEPRECATED, DISABLED, UNAVAILABLE, UNKNOWN };

//! The connection lifecycle a provider reports.
enum class ProviderLifecycleState { DISCONNECTED, CONFIGURED, CONNECTED, AUTHENTICATED, HEALTHY, THROTTLED, EXPIRED, FAILED, COMPLETED };

//! How a provider authenticates; only `PUBLIC` needs no stored credential.
enum class AuthenticationType {
    PUBLIC, API_KEY, API_KEY_SECRET, OAUTH, BEARER_TOKEN, SESSION_TOKEN, JWT, REFRESH_TOKEN, CUSTOM, UNKNOWN,
};

//! The structured feature flags of a provider.
enum class ProviderCapability {
    HISTORICAL_DOWNLOAD, BULK_DOWNLOAD, INCREMENTAL_DOWNLOAD, FILE_IMPORT, FOLDER_IMPORT, ARCHIVE_IMPORT,
    STREAMING_CAPTURE, TICK_DATA, TRADE_DATA, QUOTE_DATA, OHLC, OHLCV, VOLUME_DATA, DEPTH_L2, DEPTH_L3,
    OPEN_INTEREST, CORPORATE_ACTIONS, DIVIDENDS, SPLITS, SYMBOL_SEARCH, EXACT_SYMBOL_LOOKUP, INSTRUMENT_METADATA,
    EXCHANGE_METADATA, REST, WEBSOCKET, SDK, CSV, JSON, BINARY, COMPRESSED_DATA, CURSOR_PAGINATION,
    OFFSET_PAGINATION, TIME_WINDOW_PAGINATION, CONTINUATION_TOKEN, RATE_LIMIT_HEADERS, RETRY_AFTER,
    REQUEST_WEIGHTING, CONCURRENT_REQUESTS, DAILY_QUOTA, CREDIT_METERING, AUTHENTICATION,
    INTERACTIVE_AUTHENTICATION, CREDENTIAL_EXPIRY, LOCAL_STORAGE_ALLOWED, REPLAY_ALLOWED,
    REDISTRIBUTION_RESTRICTED, REQUIRES_NORMALIZATION, TIMEZONE_CONVERSION, MARKET_SESSION_FILTERING,
};

//! The display and validation type of a credential field (not of its value).
enum class CredentialFieldType { TEXT, SECRET, URL, INTEGER, BOOLEAN, DATETIME };

//! Declarative validation rules of a credential field; providers declare them, nothing here evaluates them.
enum class CredentialValidationRule { REQUIRED, NON_EMPTY, URL, ISO_DATETIME, POSITIVE_INTEGER };

//! How a provider pages a historical request.
enum class PaginationStrategy { NONE, TIME_WINDOW, CURSOR, OFFSET, CONTINUATION_TOKEN, SINCE_ID, FLAT_FILE_PARTITION, UNKNOWN };

//! The standard codes of planning diagnostics.
enum class PlanningDiagnosticCode {
    INVALID_DATE_RANGE, INVALID_TIMEFRAME, UNSUPPORTED_MARKET, UNSUPPORTED_EXCHANGE, UNSUPPORTED_DATA_TYPE,
    UNSUPPORTED_TIMEFRAME, UNSUPPORTED_RANGE, MISSING_CAPABILITY, AUTHENTICATION_REQUIRED, AUTHENTICATION_EXPIRED,
    SYMBOL_NOT_RESOLVED, LARGE_DOWNLOAD, LARGE_STORAGE, QUOTA_RISK, LOW_CONFIDENCE,
};

//! How a plan can resume interrupted work.
enum class CheckpointResumeMode { NONE, WINDOW, PAGE, CURSOR, TIMESTAMP };

//! An execution ordering hint.
enum class ExecutionOrdering { SEQUENTIAL, PARALLEL, PROVIDER_DEFINED };

//! The priority of a plan.
enum class PlanPriority { LOW, NORMAL, HIGH };

//! The severity of a diagnostic item; records default to `INFO`.
enum class DiagnosticSeverity { INFO, WARNING, ERROR };

//! The outcome of resolving a provider's credentials; `NOT_REQUIRED`, `CONFIGURED` and `AUTHENTICATED` are usable.
enum class AuthenticationState { NOT_REQUIRED, MISSING, CONFIGURED, AUTHENTICATED, EXPIRED, FAILED, UNKNOWN };

//! A provider's health in its diagnostics.
enum class HealthState { UNKNOWN, HEALTHY, DEGRADED, THROTTLED, OFFLINE, FAILED };

}  // namespace tav::providers

namespace tav::core {

template <>
struct EnumText<providers::ProviderKind> {
    static constexpr std::string_view TYPE_NAME = "ProviderKind";
    static constexpr std::array<std::pair<providers::ProviderKind, std::string_view>, 9> VALUES{{
        {providers::ProviderKind::HISTORICAL_DOWNLOAD, "historical_download"},
        {providers::ProviderKind::FILE_IMPORT, "file_import"},
        {providers::ProviderKind::FOLDER_IMPORT, "folder_import"},
        {providers::ProviderKind::ARCHIVE_IMPORT, "archive_import"},
        {providers::ProviderKind::STREAMING_API, "streaming_api"},
        {providers::ProviderKind::BROKER_API, "broker_api"},
        {providers::ProviderKind::MARKET_DATA_VENDOR, "market_data_vendor"},
        {providers::ProviderKind::MANUAL, "manual"},
        {providers::ProviderKind::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::ProviderStatus> {
    static constexpr std::string_view TYPE_NAME = "ProviderStatus";
    static constexpr std::array<std::pair<providers::ProviderStatus, std::string_view>, 6> VALUES{{
        {providers::ProviderStatus::AVAILABLE, "available"},
        {providers::ProviderStatus::EXPERIMENTAL, "experimental"},
        {providers::ProviderStatus::DEPRECATED, "deprecated"},
        {providers::ProviderStatus::DISABLED, "disabled"},
        {providers::ProviderStatus::UNAVAILABLE, "unavailable"},
        {providers::ProviderStatus::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::ProviderLifecycleState> {
    static constexpr std::string_view TYPE_NAME = "ProviderLifecycleState";
    static constexpr std::array<std::pair<providers::ProviderLifecycleState, std::string_view>, 9> VALUES{{
        {providers::ProviderLifecycleState::DISCONNECTED, "disconnected"},
        {providers::ProviderLifecycleState::CONFIGURED, "configured"},
        {providers::ProviderLifecycleState::CONNECTED, "connected"},
        {providers::ProviderLifecycleState::AUTHENTICATED, "authenticated"},
        {providers::ProviderLifecycleState::HEALTHY, "healthy"},
        {providers::ProviderLifecycleState::THROTTLED, "throttled"},
        {providers::ProviderLifecycleState::EXPIRED, "expired"},
        {providers::ProviderLifecycleState::FAILED, "failed"},
        {providers::ProviderLifecycleState::COMPLETED, "completed"},
    }};
};

template <>
struct EnumText<providers::AuthenticationType> {
    static constexpr std::string_view TYPE_NAME = "AuthenticationType";
    static constexpr std::array<std::pair<providers::AuthenticationType, std::string_view>, 10> VALUES{{
        {providers::AuthenticationType::PUBLIC, "public"},
        {providers::AuthenticationType::API_KEY, "api_key"},
        {providers::AuthenticationType::API_KEY_SECRET, "api_key_secret"},
        {providers::AuthenticationType::OAUTH, "oauth"},
        {providers::AuthenticationType::BEARER_TOKEN, "bearer_token"},
        {providers::AuthenticationType::SESSION_TOKEN, "session_token"},
        {providers::AuthenticationType::JWT, "jwt"},
        {providers::AuthenticationType::REFRESH_TOKEN, "refresh_token"},
        {providers::AuthenticationType::CUSTOM, "custom"},
        {providers::AuthenticationType::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::ProviderCapability> {
    static constexpr std::string_view TYPE_NAME = "ProviderCapability";
    static constexpr std::array<std::pair<providers::ProviderCapability, std::string_view>, 49> VALUES{{
        {providers::ProviderCapability::HISTORICAL_DOWNLOAD, "historical_download"},
        {providers::ProviderCapability::BULK_DOWNLOAD, "bulk_download"},
        {providers::ProviderCapability::INCREMENTAL_DOWNLOAD, "incremental_download"},
        {providers::ProviderCapability::FILE_IMPORT, "file_import"},
        {providers::ProviderCapability::FOLDER_IMPORT, "folder_import"},
        {providers::ProviderCapability::ARCHIVE_IMPORT, "archive_import"},
        {providers::ProviderCapability::STREAMING_CAPTURE, "streaming_capture"},
        {providers::ProviderCapability::TICK_DATA, "tick_data"},
        {providers::ProviderCapability::TRADE_DATA, "trade_data"},
        {providers::ProviderCapability::QUOTE_DATA, "quote_data"},
        {providers::ProviderCapability::OHLC, "ohlc"},
        {providers::ProviderCapability::OHLCV, "ohlcv"},
        {providers::ProviderCapability::VOLUME_DATA, "volume_data"},
        {providers::ProviderCapability::DEPTH_L2, "depth_l2"},
        {providers::ProviderCapability::DEPTH_L3, "depth_l3"},
        {providers::ProviderCapability::OPEN_INTEREST, "open_interest"},
        {providers::ProviderCapability::CORPORATE_ACTIONS, "corporate_actions"},
        {providers::ProviderCapability::DIVIDENDS, "dividends"},
        {providers::ProviderCapability::SPLITS, "splits"},
        {providers::ProviderCapability::SYMBOL_SEARCH, "symbol_search"},
        {providers::ProviderCapability::EXACT_SYMBOL_LOOKUP, "exact_symbol_lookup"},
        {providers::ProviderCapability::INSTRUMENT_METADATA, "instrument_metadata"},
        {providers::ProviderCapability::EXCHANGE_METADATA, "exchange_metadata"},
        {providers::ProviderCapability::REST, "rest"},
        {providers::ProviderCapability::WEBSOCKET, "websocket"},
        {providers::ProviderCapability::SDK, "sdk"},
        {providers::ProviderCapability::CSV, "csv"},
        {providers::ProviderCapability::JSON, "json"},
        {providers::ProviderCapability::BINARY, "binary"},
        {providers::ProviderCapability::COMPRESSED_DATA, "compressed_data"},
        {providers::ProviderCapability::CURSOR_PAGINATION, "cursor_pagination"},
        {providers::ProviderCapability::OFFSET_PAGINATION, "offset_pagination"},
        {providers::ProviderCapability::TIME_WINDOW_PAGINATION, "time_window_pagination"},
        {providers::ProviderCapability::CONTINUATION_TOKEN, "continuation_token"},
        {providers::ProviderCapability::RATE_LIMIT_HEADERS, "rate_limit_headers"},
        {providers::ProviderCapability::RETRY_AFTER, "retry_after"},
        {providers::ProviderCapability::REQUEST_WEIGHTING, "request_weighting"},
        {providers::ProviderCapability::CONCURRENT_REQUESTS, "concurrent_requests"},
        {providers::ProviderCapability::DAILY_QUOTA, "daily_quota"},
        {providers::ProviderCapability::CREDIT_METERING, "credit_metering"},
        {providers::ProviderCapability::AUTHENTICATION, "authentication"},
        {providers::ProviderCapability::INTERACTIVE_AUTHENTICATION, "interactive_authentication"},
        {providers::ProviderCapability::CREDENTIAL_EXPIRY, "credential_expiry"},
        {providers::ProviderCapability::LOCAL_STORAGE_ALLOWED, "local_storage_allowed"},
        {providers::ProviderCapability::REPLAY_ALLOWED, "replay_allowed"},
        {providers::ProviderCapability::REDISTRIBUTION_RESTRICTED, "redistribution_restricted"},
        {providers::ProviderCapability::REQUIRES_NORMALIZATION, "requires_normalization"},
        {providers::ProviderCapability::TIMEZONE_CONVERSION, "timezone_conversion"},
        {providers::ProviderCapability::MARKET_SESSION_FILTERING, "market_session_filtering"},
    }};
};

template <>
struct EnumText<providers::CredentialFieldType> {
    static constexpr std::string_view TYPE_NAME = "CredentialFieldType";
    static constexpr std::array<std::pair<providers::CredentialFieldType, std::string_view>, 6> VALUES{{
        {providers::CredentialFieldType::TEXT, "text"},
        {providers::CredentialFieldType::SECRET, "secret"},
        {providers::CredentialFieldType::URL, "url"},
        {providers::CredentialFieldType::INTEGER, "integer"},
        {providers::CredentialFieldType::BOOLEAN, "boolean"},
        {providers::CredentialFieldType::DATETIME, "datetime"},
    }};
};

template <>
struct EnumText<providers::CredentialValidationRule> {
    static constexpr std::string_view TYPE_NAME = "CredentialValidationRule";
    static constexpr std::array<std::pair<providers::CredentialValidationRule, std::string_view>, 5> VALUES{{
        {providers::CredentialValidationRule::REQUIRED, "required"},
        {providers::CredentialValidationRule::NON_EMPTY, "non_empty"},
        {providers::CredentialValidationRule::URL, "url"},
        {providers::CredentialValidationRule::ISO_DATETIME, "iso_datetime"},
        {providers::CredentialValidationRule::POSITIVE_INTEGER, "positive_integer"},
    }};
};

template <>
struct EnumText<providers::PaginationStrategy> {
    static constexpr std::string_view TYPE_NAME = "PaginationStrategy";
    static constexpr std::array<std::pair<providers::PaginationStrategy, std::string_view>, 8> VALUES{{
        {providers::PaginationStrategy::NONE, "none"},
        {providers::PaginationStrategy::TIME_WINDOW, "time_window"},
        {providers::PaginationStrategy::CURSOR, "cursor"},
        {providers::PaginationStrategy::OFFSET, "offset"},
        {providers::PaginationStrategy::CONTINUATION_TOKEN, "continuation_token"},
        {providers::PaginationStrategy::SINCE_ID, "since_id"},
        {providers::PaginationStrategy::FLAT_FILE_PARTITION, "flat_file_partition"},
        {providers::PaginationStrategy::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::PlanningDiagnosticCode> {
    static constexpr std::string_view TYPE_NAME = "PlanningDiagnosticCode";
    static constexpr std::array<std::pair<providers::PlanningDiagnosticCode, std::string_view>, 15> VALUES{{
        {providers::PlanningDiagnosticCode::INVALID_DATE_RANGE, "invalid_date_range"},
        {providers::PlanningDiagnosticCode::INVALID_TIMEFRAME, "invalid_timeframe"},
        {providers::PlanningDiagnosticCode::UNSUPPORTED_MARKET, "unsupported_market"},
        {providers::PlanningDiagnosticCode::UNSUPPORTED_EXCHANGE, "unsupported_exchange"},
        {providers::PlanningDiagnosticCode::UNSUPPORTED_DATA_TYPE, "unsupported_data_type"},
        {providers::PlanningDiagnosticCode::UNSUPPORTED_TIMEFRAME, "unsupported_timeframe"},
        {providers::PlanningDiagnosticCode::UNSUPPORTED_RANGE, "unsupported_range"},
        {providers::PlanningDiagnosticCode::MISSING_CAPABILITY, "missing_capability"},
        {providers::PlanningDiagnosticCode::AUTHENTICATION_REQUIRED, "authentication_required"},
        {providers::PlanningDiagnosticCode::AUTHENTICATION_EXPIRED, "authentication_expired"},
        {providers::PlanningDiagnosticCode::SYMBOL_NOT_RESOLVED, "symbol_not_resolved"},
        {providers::PlanningDiagnosticCode::LARGE_DOWNLOAD, "large_download"},
        {providers::PlanningDiagnosticCode::LARGE_STORAGE, "large_storage"},
        {providers::PlanningDiagnosticCode::QUOTA_RISK, "quota_risk"},
        {providers::PlanningDiagnosticCode::LOW_CONFIDENCE, "low_confidence"},
    }};
};

template <>
struct EnumText<providers::CheckpointResumeMode> {
    static constexpr std::string_view TYPE_NAME = "CheckpointResumeMode";
    static constexpr std::array<std::pair<providers::CheckpointResumeMode, std::string_view>, 5> VALUES{{
        {providers::CheckpointResumeMode::NONE, "none"},
        {providers::CheckpointResumeMode::WINDOW, "window"},
        {providers::CheckpointResumeMode::PAGE, "page"},
        {providers::CheckpointResumeMode::CURSOR, "cursor"},
        {providers::CheckpointResumeMode::TIMESTAMP, "timestamp"},
    }};
};

template <>
struct EnumText<providers::ExecutionOrdering> {
    static constexpr std::string_view TYPE_NAME = "ExecutionOrdering";
    static constexpr std::array<std::pair<providers::ExecutionOrdering, std::string_view>, 3> VALUES{{
        {providers::ExecutionOrdering::SEQUENTIAL, "sequential"},
        {providers::ExecutionOrdering::PARALLEL, "parallel"},
        {providers::ExecutionOrdering::PROVIDER_DEFINED, "provider_defined"},
    }};
};

template <>
struct EnumText<providers::PlanPriority> {
    static constexpr std::string_view TYPE_NAME = "PlanPriority";
    static constexpr std::array<std::pair<providers::PlanPriority, std::string_view>, 3> VALUES{{
        {providers::PlanPriority::LOW, "low"},
        {providers::PlanPriority::NORMAL, "normal"},
        {providers::PlanPriority::HIGH, "high"},
    }};
};

template <>
struct EnumText<providers::DiagnosticSeverity> {
    static constexpr std::string_view TYPE_NAME = "DiagnosticSeverity";
    static constexpr std::array<std::pair<providers::DiagnosticSeverity, std::string_view>, 3> VALUES{{
        {providers::DiagnosticSeverity::INFO, "info"},
        {providers::DiagnosticSeverity::WARNING, "warning"},
        {providers::DiagnosticSeverity::ERROR, "error"},
    }};
};

template <>
struct EnumText<providers::AuthenticationState> {
    static constexpr std::string_view TYPE_NAME = "AuthenticationState";
    static constexpr std::array<std::pair<providers::AuthenticationState, std::string_view>, 7> VALUES{{
        {providers::AuthenticationState::NOT_REQUIRED, "not_required"},
        {providers::AuthenticationState::MISSING, "missing"},
        {providers::AuthenticationState::CONFIGURED, "configured"},
        {providers::AuthenticationState::AUTHENTICATED, "authenticated"},
        {providers::AuthenticationState::EXPIRED, "expired"},
        {providers::AuthenticationState::FAILED, "failed"},
        {providers::AuthenticationState::UNKNOWN, "unknown"},
    }};
};

template <>
struct EnumText<providers::HealthState> {
    static constexpr std::string_view TYPE_NAME = "HealthState";
    static constexpr std::array<std::pair<providers::HealthState, std::string_view>, 6> VALUES{{
        {providers::HealthState::UNKNOWN, "unknown"},
        {providers::HealthState::HEALTHY, "healthy"},
        {providers::HealthState::DEGRADED, "degraded"},
        {providers::HealthState::THROTTLED, "throttled"},
        {providers::HealthState::OFFLINE, "offline"},
        {providers::HealthState::FAILED, "failed"},
    }};
};

}  // namespace tav::core

namespace tav::providers {

// Fields typed "a member or text".
using ProviderKindValue = core::EnumOrText<ProviderKind>;
using ProviderStatusValue = core::EnumOrText<ProviderStatus>;
using ProviderLifecycleStateValue = core::EnumOrText<ProviderLifecycleState>;
using AuthenticationTypeValue = core::EnumOrText<AuthenticationType>;
using ProviderCapabilityValue = core::EnumOrText<ProviderCapability>;
using CredentialFieldTypeValue = core::EnumOrText<CredentialFieldType>;
using CredentialValidationRuleValue = core::EnumOrText<CredentialValidationRule>;
using PaginationStrategyValue = core::EnumOrText<PaginationStrategy>;
using PlanningDiagnosticCodeValue = core::EnumOrText<PlanningDiagnosticCode>;
using CheckpointResumeModeValue = core::EnumOrText<CheckpointResumeMode>;
using ExecutionOrderingValue = core::EnumOrText<ExecutionOrdering>;
using PlanPriorityValue = core::EnumOrText<PlanPriority>;
using DiagnosticSeverityValue = core::EnumOrText<DiagnosticSeverity>;
using AuthenticationStateValue = core::EnumOrText<AuthenticationState>;
using HealthStateValue = core::EnumOrText<HealthState>;

}  // namespace tav::providers
