// instruments/forex_conversion_context.cpp
//
// The internal session conversion context: manifest, frozen source, context
// and preflight.
#include <algorithm>

#include "core/Sha256.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/FrozenInternalRateSource.hpp"
#include "instruments/FrozenSessionConversionContext.hpp"
#include "instruments/SessionConversionManifest.hpp"
#include "storage/TickStoreErrors.hpp"

namespace tav::instruments {
namespace {

core::UtcTimeNs required_time(const core::Json& mapping, std::string_view key) {
    const auto at = parse_conversion_time(mapping_text(mapping, key));
    if (!at) {
        throw core::ValueError("Conversion manifest time '" + std::string(key) + "' is not a time.");
    }
    return *at;
}

}  // namespace

// --- SessionConversionManifest ------------------------------------------------

core::Json SessionConversionManifest::to_json() const {
    core::Json datasets = core::Json::array();
    for (const auto& entry : fields_.datasets) {
        datasets.push_back(entry.to_json());
    }
    core::Json mapping = core::Json::object();
    mapping["manifest_id"] = fields_.manifest_id;
    mapping["account_currency"] = fields_.account_currency;
    mapping["primary_symbol"] = fields_.primary_symbol;
    mapping["primary_base_currency"] = fields_.primary_base_currency;
    mapping["primary_quote_currency"] = fields_.primary_quote_currency;
    mapping["provider_id"] = fields_.provider_id;
    mapping["replay_start"] = fields_.replay_start;
    mapping["replay_end"] = fields_.replay_end;
    mapping["path"] = fields_.path.to_json();
    mapping["datasets"] = std::move(datasets);
    mapping["active_primary_pairs"] = fields_.active_primary_pairs;
    mapping["causal_policy"] = fields_.causal_policy;
    mapping["max_hops"] = fields_.max_hops;
    return mapping;
}

SessionConversionManifest SessionConversionManifest::from_json(const core::Json& mapping) {
    if (!mapping.is_object()) {
        throw core::TypeError("Conversion manifest must be a mapping.");
    }
    Fields fields;
    fields.manifest_id = mapping_text(mapping, "manifest_id");
    fields.provider_id = mapping_text(mapping, "provider_id");
    fields.account_currency = require_context_currency_code(mapping_text(mapping, "account_currency"));
    fields.primary_symbol = require_supported_pair(mapping_text(mapping, "primary_symbol"));
    fields.primary_base_currency = require_context_currency_code(mapping_text(mapping, "primary_base_currency"));
    fields.primary_quote_currency = require_context_currency_code(mapping_text(mapping, "primary_quote_currency"));
    fields.replay_start = conversion_iso_text(required_time(mapping, "replay_start"));
    fields.replay_end = conversion_iso_text(required_time(mapping, "replay_end"));
    const core::Json* path = core::find_key(mapping, "path");
    fields.path = ConversionPath::from_json(path != nullptr ? *path : core::Json::object());
    if (const core::Json* datasets = core::find_key(mapping, "datasets"); datasets != nullptr && !datasets->is_null()) {
        if (!datasets->is_array()) {
            throw core::TypeError("Conversion manifest datasets must be a list.");
        }
        for (const auto& item : *datasets) {
            fields.datasets.push_back(InternalConversionDataset::from_json(item));
        }
    }
    if (const core::Json* pairs = core::find_key(mapping, "active_primary_pairs"); pairs != nullptr && !pairs->is_null()) {
        if (!pairs->is_array()) {
            throw core::TypeError("Conversion manifest active pairs must be a list.");
        }
        for (const auto& item : *pairs) {
            fields.active_primary_pairs.push_back(require_supported_pair(item.is_string() ? item.get<std::string>()
                                                                                          : core::dump_json(item)));
        }
    }
    fields.causal_policy = mapping_text(mapping, "causal_policy");
    fields.max_hops = MAX_CONVERSION_HOPS;
    if (const core::Json* hops = core::find_key(mapping, "max_hops"); hops != nullptr && !hops->is_null()) {
        if (!hops->is_number_integer() && !(hops->is_number_float() && hops->get<double>() == static_cast<double>(static_cast<long long>(hops->get<double>())))) {
            throw core::ValueError("Conversion manifest max_hops must be a whole number.");
        }
        const auto value = hops->is_number_integer() ? hops->get<long long>() : static_cast<long long>(hops->get<double>());
        if (value < -1000000 || value > 1000000) {
            throw core::ValueError("Conversion manifest max_hops is out of range.");
        }
        fields.max_hops = value == 0 ? MAX_CONVERSION_HOPS : static_cast<int>(value);
    }
    return SessionConversionManifest(std::move(fields));
}

std::string session_manifest_id(const SessionConversionManifest::Fields& fields) {
    std::string identity = fields.account_currency + "|" + fields.primary_symbol + "|" + fields.provider_id + "|" +
                           fields.replay_start + "|" + fields.replay_end;
    for (const auto& step : fields.path.steps()) {
        identity += "|" + step.label();
    }
    for (const auto& dataset : fields.datasets) {
        identity += "|" + dataset.dataset_id + ":" + dataset.fingerprint;
    }
    return "fxcm-" + core::sha256_hex(identity).substr(0, 20);
}

// --- FrozenInternalRateSource -------------------------------------------------

FrozenInternalRateSource::FrozenInternalRateSource(const std::vector<InternalConversionDataset>& datasets) {
    for (const auto& entry : datasets) {
        by_pair_[normalize_pair_symbol(entry.pair)].push_back(
            {resolved_path(entry.path).string(), entry.dataset_type == "tick", entry.end()});
    }
}

std::optional<HistoricalRateObservation> FrozenInternalRateSource::latest_at_or_before(
    std::string_view pair, core::UtcTimeNs replay_timestamp) {
    const std::string wanted = require_supported_pair(pair);
    const auto found = by_pair_.find(wanted);
    if (found == by_pair_.end()) {
        return std::nullopt;
    }
    std::optional<HistoricalRateObservation> best;
    for (const auto& dataset : found->second) {
        std::optional<HistoricalRateObservation> observation;
        if (dataset.tick) {
            auto store = stores_.find(dataset.path);
            if (store == stores_.end()) {
                auto opened = std::make_unique<storage::VAZAStreamingTickStore>(dataset.path);
                opened->open();
                store = stores_.emplace(dataset.path, std::move(opened)).first;
            }
            if (const auto tick = latest_tick_at_or_before(*store->second, replay_timestamp, dataset.coverage_end)) {
                observation.emplace(wanted, tick->mid(), tick->timestamp(), dataset.path, "tick");
            }
        } else {
            auto table = tables_.find(dataset.path);
            if (table == tables_.end()) {
                auto read = read_price_table(dataset.path, {"time"}, {"open"});
                if (!read) {
                    continue;  // not cached: read again at the next lookup
                }
                table = tables_.emplace(dataset.path, std::move(*read)).first;
            }
            if (const PriceRow* row = last_row_at_or_before(table->second, replay_timestamp)) {
                observation.emplace(wanted, row->price, row->timestamp, dataset.path, "candle");
            }
        }
        if (observation && observation->timestamp() <= replay_timestamp &&
            (!best || observation_preferred(*observation, *best))) {
            best = std::move(observation);
        }
    }
    return best;
}

void FrozenInternalRateSource::close() noexcept {
    for (auto& [path, store] : stores_) {
        store->close();
    }
    stores_.clear();
    tables_.clear();
}

// --- FrozenSessionConversionContext -------------------------------------------

namespace {
const SessionConversionManifest& validated(const SessionConversionManifest& manifest,
                                           const InternalForexConversionStore& store) {
    for (const auto& entry : manifest.datasets()) {
        store.validate_entry(entry);
    }
    return manifest;
}
}  // namespace

FrozenSessionConversionContext::FrozenSessionConversionContext(SessionConversionManifest manifest,
                                                               const InternalForexConversionStore& store)
    : manifest_(validated(manifest, store)), source_(manifest_.datasets()), resolver_(source_) {}

CurrencyConversionResult FrozenSessionConversionContext::resolve(std::string_view source_currency,
                                                                 std::string_view target_currency,
                                                                 core::UtcTimeNs replay_timestamp,
                                                                 std::string_view instrument_symbol,
                                                                 std::string_view active_pair,
                                                                 const std::optional<RateValue>& active_rate) {
    const std::string source = require_context_currency_code(source_currency);
    const std::string target = require_context_currency_code(target_currency);
    const auto& path = manifest_.path();
    if (source != path.source_currency() || target != path.target_currency()) {
        if (source == target) {
            return resolver_.resolve(source, target, replay_timestamp);
        }
        throw CurrencyConversionUnavailable(source, target, replay_timestamp, instrument_symbol,
                                            "outside_frozen_manifest");
    }
    return resolver_.resolve_path(source, target, replay_timestamp, std::span<const ConversionGraphStep>(path.steps()),
                                  instrument_symbol, active_pair, active_rate);
}

// --- ForexConversionPreflight -------------------------------------------------

namespace {

void validate_interval(FrozenSessionConversionContext& context, core::UtcTimeNs start, core::UtcTimeNs end,
                       const std::string& symbol, const std::string& source, const std::string& target) {
    if (source == target) {
        return;
    }
    const auto& active = context.manifest().active_primary_pairs();
    const bool priced_by_replay = std::find(active.begin(), active.end(), symbol) != active.end();
    // An active rate of 1 is a placeholder: it proves only the other steps.
    const std::string active_pair = priced_by_replay ? symbol : std::string();
    const std::optional<RateValue> active_rate =
        priced_by_replay ? std::optional<RateValue>(std::int64_t{1}) : std::nullopt;
    try {
        (void)context.resolve(source, target, start, symbol, active_pair, active_rate);
        (void)context.resolve(source, target, end, symbol, active_pair, active_rate);
    } catch (const CurrencyConversionError&) {
        context.close();
        throw ConversionCoverageUnavailable(
            "Unable to prepare historical account-currency conversion context for the complete replay interval.");
    }
}

}  // namespace

ForexConversionPreflight::ForexConversionPreflight(ForexCurrencyGraph graph, InternalForexConversionStore store,
                                                   AcquisitionCallback acquisition_callback)
    : graph_(std::move(graph)), store_(std::move(store)), acquisition_callback_(std::move(acquisition_callback)) {}

std::unique_ptr<FrozenSessionConversionContext> ForexConversionPreflight::prepare(
    std::string_view primary_symbol, std::string_view account_currency, core::UtcTimeNs replay_start,
    core::UtcTimeNs replay_end, std::string_view provider_id, bool allow_acquisition,
    const ConversionProgressCallback* progress_callback) const {
    const std::string symbol = require_supported_pair(primary_symbol);
    const std::string base = symbol.substr(0, 3);
    const std::string quote = symbol.substr(3, 3);
    const std::string account = require_context_currency_code(account_currency);
    if (replay_end < replay_start) {
        throw ConversionContextError("Replay conversion interval is invalid.");
    }
    ConversionPath path = graph_.route(quote, account);
    const core::UtcTimeNs acquisition_start = replay_start - CONVERSION_LOOKBACK;

    SessionConversionManifest::Fields fields;
    for (const auto& step : path.steps()) {
        if (step.pair() == symbol) {
            fields.active_primary_pairs.push_back(step.pair());
            continue;
        }
        std::optional<InternalConversionDataset> entry =
            store_.find_covering(step.pair(), provider_id, replay_start, replay_end);
        if (!entry) {
            if (!allow_acquisition || !acquisition_callback_) {
                throw ConversionCoverageUnavailable(
                    "Unable to prepare historical account-currency conversion context for this simulation. "
                    "Required internal history is unavailable.");
            }
            try {
                entry = acquisition_callback_(step, acquisition_start, replay_end, provider_id, store_,
                                              progress_callback);
            } catch (const ConversionContextError&) {
                throw;
            } catch (const std::exception&) {
                throw ConversionCoverageUnavailable(
                    "Unable to prepare historical account-currency conversion context because internal "
                    "acquisition failed.");
            }
        }
        store_.validate_entry(*entry);
        fields.datasets.push_back(std::move(*entry));
    }
    fields.account_currency = account;
    fields.primary_symbol = symbol;
    fields.primary_base_currency = base;
    fields.primary_quote_currency = quote;
    fields.provider_id = std::string(provider_id);
    fields.replay_start = conversion_iso_text(replay_start);
    fields.replay_end = conversion_iso_text(replay_end);
    fields.path = std::move(path);
    fields.manifest_id = session_manifest_id(fields);
    auto context = std::make_unique<FrozenSessionConversionContext>(SessionConversionManifest(std::move(fields)),
                                                                    store_);
    validate_interval(*context, replay_start, replay_end, symbol, quote, account);
    return context;
}

std::unique_ptr<FrozenSessionConversionContext> ForexConversionPreflight::restore(const core::Json& payload) const {
    std::optional<SessionConversionManifest> manifest;
    std::string expected_id;
    try {
        manifest.emplace(SessionConversionManifest::from_json(payload));
        expected_id = session_manifest_id(manifest->fields());
    } catch (const ConversionContextError&) {
        throw;
    } catch (const std::exception&) {
        throw ConversionCoverageUnavailable("The saved historical conversion manifest is invalid.");
    }
    const auto& m = *manifest;
    const auto start = *parse_conversion_time(m.replay_start());
    const auto end = *parse_conversion_time(m.replay_end());
    const bool consistent =
        m.primary_symbol().substr(0, 3) == m.primary_base_currency() &&
        m.primary_symbol().substr(3, 3) == m.primary_quote_currency() &&
        m.path().source_currency() == m.primary_quote_currency() &&
        m.path().target_currency() == m.account_currency() && m.max_hops() <= MAX_CONVERSION_HOPS &&
        static_cast<long long>(m.path().steps().size()) <= m.max_hops() && !(end < start) &&
        m.manifest_id() == expected_id && m.causal_policy() == DEFAULT_CAUSAL_POLICY;
    if (!consistent) {
        throw ConversionCoverageUnavailable("The saved historical conversion manifest is inconsistent.");
    }
    auto context = std::make_unique<FrozenSessionConversionContext>(m, store_);
    validate_interval(*context, start, end, m.primary_symbol(), m.path().source_currency(),
                      m.path().target_currency());
    return context;
}

}  // namespace tav::instruments
