// providers/zerodha/ZerodhaKiteBrokerAdapter.hpp
//
// The Indian-market broker adapter over Zerodha's Kite Connect REST API
// (version 3): the browser login with its loopback callback, the session
// check, logout, the broker's instrument list with its lookup indexes, and one
// historical candle call per window. It neither paces nor retries: the
// provider runtime does both from the failure kinds raised here.
//
// Key, secret and access token live in memory only. None of them, nor an
// address with its query, ever reaches a message of this adapter; the
// access token goes out only in the Authorization header and in the logout
// query (the broker's published form), over HTTPS.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/zerodha/IndianProviderAdapter.hpp"
#include "providers/zerodha/InstrumentMasterCache.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"

namespace tav::providers::zerodha {

//! The broker's public API host; a setting, replaceable for tests.
inline constexpr std::string_view DEFAULT_KITE_API_BASE_URL = "https://api.kite.trade";
inline constexpr std::string_view DEFAULT_KITE_INSTRUMENTS_URL = "https://api.kite.trade/instruments";
inline constexpr std::string_view DEFAULT_KITE_LOGIN_URL = "https://kite.zerodha.com/connect/login";

struct ZerodhaKiteAdapterOptions {
    std::string api_base_url = std::string(DEFAULT_KITE_API_BASE_URL);
    std::string instruments_url = std::string(DEFAULT_KITE_INSTRUMENTS_URL);
    std::string login_url = std::string(DEFAULT_KITE_LOGIN_URL);
    //! None: default_http_transport.
    KiteTransport transport{};
    //! None: a cache for "zerodha" over `instrument_master_path`, or over the
    //! default path when no transport was given, else in memory.
    std::shared_ptr<InstrumentMasterCache> instrument_master_cache{};
    std::optional<std::filesystem::path> instrument_master_path{};
    //! None: the system clock (the login instant sets the session's expiry).
    std::function<core::UtcTime()> clock{};
};

class ZerodhaKiteBrokerAdapter final : public indian::IndianProviderAdapter,
                                       public indian::IndianAdapterSession,
                                       public indian::IndianAdapterInstruments,
                                       public InteractiveAuthenticationOperations,
                                       public SessionValidationOperation {
public:
    static constexpr std::string_view ADAPTER_ID = "zerodha_kite";

    explicit ZerodhaKiteBrokerAdapter(ZerodhaKiteAdapterOptions options = {});

    [[nodiscard]] const std::string& adapter_id() const override;
    [[nodiscard]] bool uses_default_transport() const noexcept { return default_transport_; }
    [[nodiscard]] bool authenticated() const noexcept;

    //! Takes key, secret and access token (else request token) from the values;
    //! ZerodhaAuthenticationError without a key, ZerodhaSessionExpiredError without a token.
    void authenticate(const SecretMap& values) override;

    [[nodiscard]] InteractiveAuthenticationChallenge begin_interactive_authentication(
        const SecretMap& credential_values, const std::string& callback_url) override;
    //! Never throws: every failure is an unsuccessful result with a fixed message.
    [[nodiscard]] AuthenticatedSessionResult complete_interactive_authentication(
        const SecretMap& credential_values, const InteractiveAuthenticationCallback& callback) override;
    void cancel_interactive_authentication(const InteractiveAuthenticationChallenge& /*challenge*/) override {}
    using SessionValidationOperation::validate_authenticated_session;
    //! The profile call; a success makes the adapter authenticated, a refusal clears its token.
    [[nodiscard]] bool validate_authenticated_session(const SecretMap& credential_values) override;

    //! Forgets the session without telling the broker.
    void disconnect() override;
    //! Ends the session at the broker, then forgets it; true when the broker
    //! confirmed or there was no session.
    [[nodiscard]] bool logout() override;

    //! Needs a session; downloads the list through the cache when missing, stale or forced.
    std::shared_ptr<const InstrumentMasterSnapshot> ensure_instrument_master(bool force = false) override;
    std::shared_ptr<const InstrumentMasterSnapshot> refresh_instrument_master(bool force = true) {
        return ensure_instrument_master(force);
    }
    [[nodiscard]] InstrumentMasterStatus instrument_master_status() const override;
    //! The records of the exchanges, in list order, after ensuring the list.
    [[nodiscard]] std::vector<InstrumentMasterRecord> synchronize_instruments(
        const std::vector<core::ExchangeId>& exchanges = {core::ExchangeId::NSE, core::ExchangeId::BSE});

    [[nodiscard]] std::vector<InstrumentMasterRecord> instruments() const override;
    //! A limit of 0 means 50.
    [[nodiscard]] std::vector<InstrumentMasterRecord> search_instruments(
        std::string_view query = {}, std::optional<core::ExchangeId> exchange = std::nullopt,
        std::string_view segment = {}, int limit = 50) const override;
    [[nodiscard]] std::optional<InstrumentMasterRecord> instrument_for_symbol(std::string_view canonical_symbol_id,
                                                                              core::ExchangeId exchange) const override;
    [[nodiscard]] std::optional<InstrumentMasterRecord> instrument_by_token(std::string_view token) const;
    [[nodiscard]] std::vector<InstrumentMasterRecord> instruments_by_isin(std::string_view isin) const;

    [[nodiscard]] std::string translate_symbol(std::string_view canonical_symbol_id,
                                               core::ExchangeId exchange_id) override;
    [[nodiscard]] std::string provider_symbol(std::string_view exchange_symbol, core::ExchangeId exchange_id) override;
    [[nodiscard]] indian::IndianProviderResponse fetch_historical_data(
        const indian::IndianProviderRequest& request) override;

private:
    struct Indexes;

    [[nodiscard]] http::HttpHeaders session_headers() const;
    void require_authenticated() const;
    void rebuild_indexes(const std::vector<InstrumentMasterRecord>& records);
    [[nodiscard]] std::shared_ptr<const Indexes> indexes() const;

    ZerodhaKiteAdapterOptions options_;
    bool default_transport_ = false;
    std::shared_ptr<InstrumentMasterCache> cache_;
    mutable std::mutex session_mutex_;
    Secret api_key_;
    Secret api_secret_;
    Secret access_token_;
    bool authenticated_ = false;
    mutable std::recursive_mutex index_mutex_;
    std::shared_ptr<const Indexes> indexes_;
};

}  // namespace tav::providers::zerodha
