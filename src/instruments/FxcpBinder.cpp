// instruments/FxcpBinder.cpp
#include "instruments/FxcpBinder.hpp"

#include <algorithm>
#include <set>

#include "core/Sha256.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments {

// --- FxcpOfflineContext -----------------------------------------------------------

FxcpOfflineContext::FxcpOfflineContext(FxcpSessionManifest manifest, const FxcpStore& store)
    : manifest_(std::move(manifest)), source_(store, manifest_.segments()), resolver_(source_) {}

CurrencyConversionResult FxcpOfflineContext::resolve(std::string_view source_currency,
                                                     std::string_view target_currency,
                                                     core::UtcTimeNs replay_timestamp,
                                                     std::string_view instrument_symbol,
                                                     std::string_view active_pair,
                                                     const std::optional<RateValue>& active_rate) {
    const std::string source = require_fxcp_currency_code(source_currency);
    const std::string target = require_fxcp_currency_code(target_currency);
    const ConversionPath& path = manifest_.path();
    if (source != path.source_currency() || target != path.target_currency()) {
        if (source == target) {
            return resolver_.resolve(source, target, replay_timestamp);
        }
        throw CurrencyConversionUnavailable(source, target, replay_timestamp, instrument_symbol,
                                            "outside_frozen_fxcp_manifest");
    }
    return resolver_.resolve_path(source, target, replay_timestamp, std::span<const ConversionGraphStep>(path.steps()),
                                  instrument_symbol, active_pair, active_rate);
}

// --- FxcpBinder -------------------------------------------------------------------

std::vector<std::string> FxcpBinder::default_canonical_symbols() {
    return {FXCP_CANONICAL_SYMBOLS.begin(), FXCP_CANONICAL_SYMBOLS.end()};
}

FxcpBinder::FxcpBinder(FxcpStore store, std::vector<std::string> canonical_symbols)
    : store_(std::move(store)), canonical_symbols_(std::move(canonical_symbols)) {}

std::string FxcpBinder::manifest_id(std::string_view symbol, std::string_view account_currency,
                                    std::string_view provider_id, core::UtcTimeNs start, core::UtcTimeNs end,
                                    const ConversionPath& path, const std::vector<FxcpSegment>& segments) {
    std::string identity(symbol);
    identity += '|';
    identity += require_fxcp_currency_code(account_currency);
    identity += '|';
    identity += provider_id;
    identity += '|';
    identity += conversion_iso_text(start);
    identity += '|';
    identity += conversion_iso_text(end);
    for (const auto& step : path.steps()) {
        identity += '|';
        identity += step.label();
    }
    for (const auto& segment : segments) {
        identity += '|';
        identity += segment.segment_id;
        identity += ':';
        identity += segment.fingerprint;
    }
    return "fxcpm-" + core::sha256_hex(identity).substr(0, 24);
}

std::unique_ptr<FxcpOfflineContext> FxcpBinder::bind(std::string_view primary_symbol,
                                                     std::string_view account_currency,
                                                     core::UtcTimeNs replay_start, core::UtcTimeNs replay_end,
                                                     std::string_view provider_id) const {
    const std::string symbol = normalize_pair_symbol(primary_symbol);
    const core::UtcTime start = normalize_fxcp_coverage_boundary(replay_start);
    const core::UtcTime end = normalize_fxcp_coverage_boundary(replay_end);

    std::vector<std::string> symbols = canonical_symbols_;
    symbols.push_back(symbol);
    const ForexCurrencyGraph graph(symbols);  // refuses an invalid replay pair
    const std::string account = require_fxcp_currency_code(account_currency);
    ConversionPath path = graph.route(symbol.substr(3, 3), account);

    FxcpSessionManifest::Fields fields;
    for (const auto& step : path.steps()) {
        if (step.pair() == symbol) {
            fields.active_primary_pairs.push_back(step.pair());
            continue;
        }
        auto covering = store_.covering(step.pair(), provider_id, start, end);
        if (covering.empty()) {
            throw ConversionCoverageUnavailable("Conversion coverage required before monetary trading: " +
                                                step.pair() + " " + conversion_iso_text(start) + " to " +
                                                conversion_iso_text(end) + ".");
        }
        for (auto& segment : covering) {
            fields.segments.push_back(std::move(segment));
        }
    }
    std::set<std::string, std::less<>> seen;
    std::erase_if(fields.segments, [&](const FxcpSegment& s) { return !seen.insert(s.segment_id).second; });

    fields.primary_symbol = symbol;
    fields.account_currency = account;
    fields.provider_id = std::string(provider_id);
    fields.replay_start = conversion_iso_text(start);
    fields.replay_end = conversion_iso_text(end);
    fields.manifest_id = manifest_id(symbol, account, provider_id, start, end, path, fields.segments);
    fields.path = std::move(path);
    return std::make_unique<FxcpOfflineContext>(FxcpSessionManifest(std::move(fields)), store_);
}

std::unique_ptr<FxcpOfflineContext> FxcpBinder::bind_runtime_ready(std::string_view primary_symbol,
                                                                   std::string_view account_currency,
                                                                   core::UtcTimeNs replay_start,
                                                                   core::UtcTimeNs replay_end,
                                                                   std::string_view provider_id) const {
    auto context = bind(primary_symbol, account_currency, replay_start, replay_end, provider_id);
    const std::string& symbol = context->manifest().primary_symbol();
    const std::string quote = symbol.substr(3, 3);
    const std::string& account = context->manifest().account_currency();
    if (quote != account) {
        try {
            (void)context->resolve(quote, account, replay_start, symbol);
        } catch (const CurrencyConversionUnavailable& error) {
            context->close();
            throw ConversionCoverageUnavailable(
                std::string("Conversion artifact is not causally resolvable at replay start: ") + error.what());
        }
    }
    return context;
}

std::unique_ptr<FxcpOfflineContext> FxcpBinder::restore(const core::Json& payload) const {
    static constexpr const char* INCONSISTENT = "Saved FXCP manifest is inconsistent.";
    // The shell's restore handles only the conversion-context family, so
    // nothing else may leave here: a malformed save is "inconsistent", a pack
    // problem keeps the store's own message.
    std::optional<FxcpSessionManifest> manifest;
    try {
        manifest.emplace(FxcpSessionManifest::from_json(payload));
    } catch (const std::exception&) {
        throw ConversionCoverageUnavailable(INCONSISTENT);
    }
    if (manifest->fxcp_version() != FXCP_VERSION || manifest->causal_policy() != FXCP_CAUSAL_POLICY) {
        throw ConversionCoverageUnavailable("Saved FXCP manifest version or causal policy is unsupported.");
    }
    std::string expected;
    try {
        expected = manifest_id(manifest->primary_symbol(), manifest->account_currency(), manifest->provider_id(),
                               *parse_conversion_time(manifest->replay_start()),
                               *parse_conversion_time(manifest->replay_end()), manifest->path(),
                               manifest->segments());
    } catch (const std::exception&) {
        throw ConversionCoverageUnavailable(INCONSISTENT);
    }
    if (expected != manifest->manifest_id()) {
        throw ConversionCoverageUnavailable(INCONSISTENT);
    }
    try {
        return std::make_unique<FxcpOfflineContext>(std::move(*manifest), store_);
    } catch (const ConversionCoverageUnavailable&) {
        throw;
    } catch (const std::exception& error) {
        throw ConversionCoverageUnavailable(error.what());
    }
}

}  // namespace tav::instruments
