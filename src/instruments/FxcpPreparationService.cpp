// instruments/FxcpPreparationService.cpp
#include "instruments/FxcpPreparationService.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

#include "core/Errors.hpp"
#include "core/Sha256.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"
#include "storage/BlockFileReader.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

constexpr const char* CLEANUP_ESCAPED = "FXCP staging cleanup escaped its reserved root.";
constexpr const char* CANCELLED = "Forex conversion preparation was cancelled.";

void check_cancelled(const core::CancellationToken& cancellation) {
    if (cancellation.is_cancelled()) {
        throw core::CancelledError(CANCELLED);
    }
}

//! True when `path` names something strictly below `root`; both resolved.
bool strictly_inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

std::string file_sha256(const fs::path& path) {
    storage::BlockFileReader file(path);
    core::Sha256 hash;
    for (;;) {
        const auto block = file.next(storage::BlockFileReader::DEFAULT_BLOCK_SIZE);
        if (block.empty()) {
            break;
        }
        hash.update(block.data(), block.size());
    }
    return hash.finish_hex();
}

std::string iso(core::UtcTimeNs instant) { return conversion_iso_text(instant); }

core::Json text_list(const std::vector<std::string>& items) {
    core::Json list = core::Json::array();
    for (const auto& item : items) {
        list.push_back(item);
    }
    return list;
}

core::Json segment_list(const std::vector<FxcpSegment>& segments) {
    core::Json list = core::Json::array();
    for (const auto& segment : segments) {
        list.push_back(segment.to_json());
    }
    return list;
}

core::Json route_list(const std::vector<ConversionPath>& routes) {
    core::Json list = core::Json::array();
    for (const auto& route : routes) {
        list.push_back(route.to_json());
    }
    return list;
}

//! The replay pair's routing graph: the canonical pairs plus the pair itself.
ForexCurrencyGraph routing_graph(const std::string& symbol) {
    std::vector<std::string> symbols = FxcpBinder::default_canonical_symbols();
    symbols.push_back(symbol);
    return ForexCurrencyGraph(symbols);  // refuses an invalid replay pair
}

}  // namespace

// --- one prepare() call -------------------------------------------------------------

//! The counters, lists and trace of one preparation; nothing outlives it.
class FxcpPreparationService::Run {
public:
    Run(FxcpPreparationService& service, std::string symbol, core::UtcTime start, core::UtcTime end,
        bool allow_acquisition, const core::CancellationToken& cancellation,
        const FxcpAcquisitionProgress& acquisition_progress)
        : service_(service), symbol_(std::move(symbol)), start_(start), end_(end),
          allow_acquisition_(allow_acquisition), cancellation_(cancellation),
          acquisition_progress_(acquisition_progress), trace_(service.log_directory_) {}

    FxcpPreparationResult& result() noexcept { return result_; }
    FxcpNativeTrace& trace() noexcept { return trace_; }

    void prepare_pairs(const std::vector<std::string>& pairs, std::vector<std::string>& errors) {
        for (const auto& pair : pairs) {
            check_cancelled(cancellation_);
            prepare_pair(pair, errors);
        }
    }

private:
    void prepare_pair(const std::string& pair, std::vector<std::string>& errors) {
        const FxcpStore& store = service_.store_;
        const std::string& provider = service_.provider_id_;
        const auto gaps = store.missing_intervals(pair, provider, start_, end_);

        core::Json missing = core::Json::array();
        for (const auto& [left, right] : gaps) {
            core::Json bounds = core::Json::object();
            bounds["start"] = FxcpNativeTrace::boundary(left);
            bounds["end"] = FxcpNativeTrace::boundary(right);
            missing.push_back(std::move(bounds));
        }
        core::Json lookup = core::Json::object();
        lookup["primary_symbol"] = symbol_;
        lookup["pair"] = pair;
        lookup["provider_id"] = provider;
        lookup["existing_segments"] = segment_list(store.segments(pair, provider));
        lookup["missing_coverage"] = std::move(missing);
        trace_.record("FXCP Auxiliary Lookup", lookup);

        if (gaps.empty()) {
            for (auto& segment : store.covering(pair, provider, start_, end_)) {
                result_.reused_segments.push_back(std::move(segment));
            }
            core::Json reused = core::Json::object();
            reused["pair"] = pair;
            reused["ready"] = true;
            reused["provider_acquisition_started"] = false;
            trace_.record("FXCP Auxiliary Reused", reused);
            return;
        }
        if (!allow_acquisition_ || !service_.acquirer_) {
            errors.push_back(pair + ": conversion coverage required");
            core::Json skipped = core::Json::object();
            skipped["pair"] = pair;
            skipped["ready"] = false;
            skipped["provider_acquisition_started"] = false;
            skipped["reason"] = "coverage_missing_or_acquisition_unavailable";
            trace_.record("FXCP Auxiliary Acquisition", skipped);
            return;
        }
        for (const auto& [left, right] : gaps) {
            check_cancelled(cancellation_);
            fill_gap(pair, left, right, errors);
        }
    }

    void fill_gap(const std::string& pair, core::UtcTime left, core::UtcTime right, std::vector<std::string>& errors) {
        const core::UtcTime request_start = left - FXCP_CAUSAL_LOOKBACK;
        core::Json started = core::Json::object();
        started["pair"] = pair;
        started["provider_acquisition_started"] = true;
        started["request_start"] = FxcpNativeTrace::boundary(request_start);
        started["request_end"] = FxcpNativeTrace::boundary(right);
        trace_.record("FXCP Auxiliary Acquisition", started);

        std::optional<FxcpAcquisition> acquisition;
        try {
            acquisition.emplace(service_.acquirer_(pair, request_start, right, FxcpAcquisitionControl{cancellation_, acquisition_progress_}));
        } catch (const core::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            core::Json record = failure_record(pair, "auxiliary_acquisition", left, right, error.what());
            record["acquisition_start"] = iso(request_start);
            if (const auto* acquisition_error = dynamic_cast<const FxcpAcquisitionError*>(&error)) {
                const core::Json& extra = acquisition_error->diagnostic();
                if (extra.is_object()) {
                    for (const auto& [key, value] : extra.items()) {
                        record[key] = value;
                    }
                }
            }
            fail(pair, record, error.what(), errors, "FXCP Auxiliary Acquisition Result");
            return;
        }

        std::optional<FxcpSegment> segment;
        try {
            segment.emplace(service_.pack_source(pair, *acquisition, left, right, cancellation_));
        } catch (const core::CancelledError&) {
            throw;
        } catch (const std::exception& error) {
            core::Json record = failure_record(pair, "fxcp_build", left, right, error.what());
            record["artifact_path"] = acquisition->path().string();
            fail(pair, record, error.what(), errors, "FXCP Auxiliary Publication");
            return;
        }

        std::error_code ignored;
        const auto source_size = fs::file_size(acquisition->path(), ignored);
        result_.source_bytes += acquisition->bytes_downloaded() != 0
                                    ? acquisition->bytes_downloaded()
                                    : (ignored ? 0 : static_cast<std::uint64_t>(source_size));
        ++result_.acquisitions;
        core::Json published = core::Json::object();
        published["pair"] = pair;
        published["result"] = "success";
        published["published_segment"] = segment->to_json();
        result_.prepared_segments.push_back(std::move(*segment));
        trace_.record("FXCP Auxiliary Publication", published);

        if (acquisition->cleanup_root()) {
            try {
                clean_up(*acquisition->cleanup_root());
            } catch (const std::exception& error) {
                errors.push_back(pair + ": " + error.what());
            }
        }
    }

    [[nodiscard]] core::Json failure_record(const std::string& pair, const char* stage, core::UtcTime left,
                                            core::UtcTime right, const char* message) const {
        core::Json record = core::Json::object();
        record["pair"] = pair;
        record["provider_id"] = service_.provider_id_;
        record["stage"] = stage;
        record["status"] = "failed";
        record["coverage_start"] = iso(left);
        record["coverage_end"] = iso(right);
        record["message"] = message;
        return record;
    }

    void fail(const std::string& pair, const core::Json& record, const std::string& message,
              std::vector<std::string>& errors, const char* stage) {
        errors.push_back(pair + ": " + message);
        result_.diagnostics.push_back(record);
        service_.store_.record_diagnostic(record);
        core::Json failed = core::Json::object();
        failed["pair"] = pair;
        failed["result"] = "failed";
        failed["reason"] = message;
        trace_.record(stage, failed);
    }

    //! Only folders below the store's staging folder may go: the callback's
    //! answer must not be able to delete anything else.
    void clean_up(const fs::path& folder) const {
        const fs::path staging = resolved_path(service_.store_.root() / "staging");
        const fs::path target = resolved_path(folder);
        if (!strictly_inside(target, staging)) {
            throw FxcpError(CLEANUP_ESCAPED);
        }
        if (fs::is_directory(target)) {
            fs::remove_all(target);
        }
    }

    FxcpPreparationService& service_;
    std::string symbol_;
    core::UtcTime start_;
    core::UtcTime end_;
    bool allow_acquisition_;
    const core::CancellationToken& cancellation_;
    const FxcpAcquisitionProgress& acquisition_progress_;
    FxcpNativeTrace trace_;
    FxcpPreparationResult result_;
};

// --- the service ------------------------------------------------------------------

FxcpPreparationService::FxcpPreparationService(FxcpStore store, std::string provider_id, FxcpAcquirer acquirer,
                                               std::optional<fs::path> log_directory)
    : store_(std::move(store)), provider_id_(std::move(provider_id)), acquirer_(std::move(acquirer)),
      log_directory_(std::move(log_directory)) {}

std::pair<std::vector<std::string>, std::vector<std::string>> FxcpPreparationService::required_pairs(
    std::string_view primary_symbol, const std::vector<std::string>& account_currencies) const {
    const std::string symbol = normalize_pair_symbol(primary_symbol);
    const ForexCurrencyGraph graph = routing_graph(symbol);
    const std::string quote = symbol.substr(3, 3);
    std::set<std::string> required;
    std::set<std::string> unsupported;
    for (const auto& currency : account_currencies) {
        const std::string account = require_fxcp_currency_code(currency);
        try {
            const ConversionPath route = graph.route(quote, account);
            for (const auto& step : route.steps()) {
                if (step.pair() != symbol) {
                    required.insert(step.pair());
                }
            }
        } catch (const ConversionContextError&) {
            unsupported.insert(account);
        }
    }
    return {{required.begin(), required.end()}, {unsupported.begin(), unsupported.end()}};
}

std::vector<ConversionPath> FxcpPreparationService::route_details(
    std::string_view primary_symbol, const std::vector<std::string>& account_currencies) const {
    const std::string symbol = normalize_pair_symbol(primary_symbol);
    const ForexCurrencyGraph graph = routing_graph(symbol);
    const std::string quote = symbol.substr(3, 3);
    std::vector<ConversionPath> routes;
    for (const auto& currency : account_currencies) {
        const std::string account = require_fxcp_currency_code(currency);
        try {
            routes.push_back(graph.route(quote, account));
        } catch (const ConversionContextError&) {
            // no route: the currency is reported as unsupported elsewhere
        }
    }
    return routes;
}

FxcpPreparationResult FxcpPreparationService::prepare(std::string_view primary_symbol, core::UtcTimeNs replay_start,
                                                      core::UtcTimeNs replay_end,
                                                      const std::vector<std::string>& account_currencies,
                                                      const std::vector<std::string>& optional_account_currencies,
                                                      bool allow_acquisition,
                                                      const core::CancellationToken& cancellation,
                                                      const FxcpAcquisitionProgress& acquisition_progress) {
    const core::UtcTime start = normalize_fxcp_coverage_boundary(replay_start);
    const core::UtcTime end = normalize_fxcp_coverage_boundary(replay_end);
    const std::string symbol = normalize_pair_symbol(primary_symbol);

    // Every symbol and code is checked before anything is traced or fetched.
    auto [required, unsupported] = required_pairs(symbol, account_currencies);
    std::vector<ConversionPath> routes = route_details(symbol, account_currencies);
    auto [optional_all, optional_unsupported] = required_pairs(symbol, optional_account_currencies);
    std::vector<std::string> optional;
    std::set_difference(optional_all.begin(), optional_all.end(), required.begin(), required.end(),
                        std::back_inserter(optional));

    Run run(*this, symbol, start, end, allow_acquisition, cancellation, acquisition_progress);
    FxcpPreparationResult& result = run.result();
    result.required_pairs = required;
    result.unsupported_currencies = unsupported;
    result.optional_pairs = optional;
    result.routes = std::move(routes);

    core::Json plan = core::Json::object();
    plan["primary_symbol"] = symbol;
    plan["account_currencies"] = text_list(account_currencies);
    plan["provider_id"] = provider_id_;
    plan["required_pairs"] = text_list(required);
    plan["unsupported_currencies"] = text_list(unsupported);
    plan["routes"] = route_list(result.routes);
    plan["allow_acquisition"] = allow_acquisition;
    plan["required_start"] = FxcpNativeTrace::boundary(start);
    plan["required_end"] = FxcpNativeTrace::boundary(end);
    run.trace().record("FXCP Preparation Plan", plan);

    run.prepare_pairs(required, result.errors);

    if (result.errors.empty() && unsupported.empty()) {
        const FxcpBinder binder(FxcpStore(store_.root().parent_path()));
        for (const auto& currency : account_currencies) {
            check_cancelled(cancellation);
            const std::string account = require_fxcp_currency_code(currency);
            // A currency the pair itself prices needs no proof: the replay's
            // own price converts it.
            if (required_pairs(symbol, {account}).first.empty()) {
                continue;
            }
            try {
                binder.bind_runtime_ready(symbol, account, start, end, provider_id_)->close();
            } catch (const ConversionCoverageUnavailable& error) {
                result.errors.push_back(account + " runtime readiness: " + error.what());
            }
        }
    }

    run.prepare_pairs(optional, result.optional_errors);
    for (const auto& currency : optional_unsupported) {
        result.optional_errors.push_back(currency + ": unsupported account currency");
    }

    if (result.errors.empty() && unsupported.empty()) {
        result.status = FXCP_STATUS_TRADE_READY;
    } else if (!result.errors.empty()) {
        result.status = FXCP_STATUS_COVERAGE_REQUIRED;
    } else {
        result.status = FXCP_STATUS_PARTIALLY_SUPPORTED;
    }
    for (const auto& segment : result.prepared_segments) {
        std::error_code ignored;
        const auto size = fs::file_size(segment.path, ignored);
        result.fxcp_bytes += ignored ? 0 : static_cast<std::uint64_t>(size);
    }

    core::Json outcome = core::Json::object();
    outcome["primary_symbol"] = symbol;
    outcome["status"] = result.status;
    outcome["required_pairs"] = text_list(result.required_pairs);
    outcome["acquisitions"] = result.acquisitions;
    outcome["errors"] = text_list(result.errors);
    outcome["prepared_segments"] = segment_list(result.prepared_segments);
    outcome["reused_segments"] = segment_list(result.reused_segments);
    run.trace().record("FXCP Preparation Result", outcome);
    return std::move(result);
}

std::string FxcpPreparationService::evaluate(std::string_view primary_symbol, std::string_view account_currency,
                                             core::UtcTimeNs replay_start, core::UtcTimeNs replay_end) const {
    const FxcpBinder binder(FxcpStore(store_.root().parent_path()));
    try {
        binder.bind_runtime_ready(primary_symbol, account_currency, replay_start, replay_end, provider_id_)->close();
    } catch (const ConversionCoverageUnavailable&) {
        return std::string(FXCP_STATUS_COVERAGE_REQUIRED);
    }
    return std::string(FXCP_STATUS_TRADE_READY);
}

core::Json FxcpPreparationService::readiness_payload(std::string_view status, std::string_view symbol,
                                                     core::UtcTimeNs start, core::UtcTimeNs end,
                                                     const core::Json& primary_provenance,
                                                     const std::vector<FxcpSegment>& conversion_provenance,
                                                     const std::vector<std::string>& errors) {
    core::Json payload = core::Json::object();
    payload["status"] = std::string(status);
    payload["symbol"] = normalize_pair_symbol(symbol);
    payload["coverage_start"] = iso(normalize_fxcp_coverage_boundary(start));
    payload["coverage_end"] = iso(normalize_fxcp_coverage_boundary(end));
    payload["primary_provenance"] = primary_provenance;
    payload["conversion_provenance"] = segment_list(conversion_provenance);
    payload["errors"] = text_list(errors);
    return payload;
}

// --- packing a source -------------------------------------------------------------

FxcpSegment FxcpPreparationService::pack_source(const std::string& pair, const FxcpAcquisition& acquisition,
                                                core::UtcTime coverage_start, core::UtcTime coverage_end,
                                                const core::CancellationToken& cancellation) {
    const fs::path& path = acquisition.path();
    // The library's containers are republished by downloads; the lease keeps
    // the file we hash and the file we read the same one.
    const auto lease = storage::dataset_source_coordinator().acquire_read(path);
    const std::string source_fingerprint = file_sha256(path);

    storage::OVTBinaryReader reader(path);
    reader.open();
    const auto& index = reader.index();
    const std::int64_t start_ns = core::epoch_ns(coverage_start);
    const std::int64_t end_ns = core::epoch_ns(coverage_end);
    const auto chunk_count = static_cast<std::int64_t>(index.size());

    // Start at the chunk that holds the last tick at or before the start;
    // step back while the chosen chunk opens after it (empty chunks, shared
    // boundary times), so the result equals a scan from the first chunk.
    storage::VAZATickArray buffer;
    std::int64_t first = chunk_count == 0 ? 0 : reader.seek_chunk_for_timestamp(core::UtcTimeNs(coverage_start));
    while (first > 0) {
        reader.read_chunk_into(first, buffer);
        if (!buffer.empty() && buffer[0].timestamp_ns <= start_ns) {
            break;
        }
        --first;
    }

    std::size_t expected = 0;
    for (std::int64_t chunk = first; chunk < chunk_count; ++chunk) {
        const auto& entry = index[static_cast<std::size_t>(chunk)];
        if (entry.start_ns > end_ns) {
            break;
        }
        expected += entry.tick_count;
    }
    std::vector<std::int64_t> times;
    std::vector<double> mids;
    // The index is only a hint; never let a damaged one decide the allocation.
    const std::size_t reserve = std::min<std::size_t>(expected, reader.file_size() / storage::vaza::TICK_RECORD_SIZE + 1);
    times.reserve(reserve);
    mids.reserve(reserve);

    std::optional<std::int64_t> earliest;
    bool opened = false;
    for (std::int64_t chunk = first; chunk < chunk_count; ++chunk) {
        check_cancelled(cancellation);
        reader.read_chunk_into(chunk, buffer);
        for (const auto& tick : buffer) {
            if (tick.timestamp_ns > end_ns) {
                continue;
            }
            if (!earliest) {
                earliest = tick.timestamp_ns;
            }
            if (tick.timestamp_ns <= start_ns) {
                // Only the last observation at or before the start opens the pack.
                times.clear();
                mids.clear();
                opened = true;
            }
            times.push_back(tick.timestamp_ns);
            mids.push_back((tick.bid + tick.ask) / 2.0);
        }
        if (!buffer.empty() && buffer[buffer.size() - 1].timestamp_ns > end_ns) {
            break;  // time-ordered: no later chunk holds a tick to keep
        }
    }
    if (!earliest) {
        throw FxcpFormatError("conversion source contains no usable observations");
    }
    if (!opened) {
        throw FxcpFormatError("conversion source has no causal observation at coverage start " +
                              iso(coverage_start) + "; earliest source observation is " +
                              iso(core::from_epoch_ns(*earliest)));
    }
    return store_.write_segment(pair, acquisition.provider_id(), coverage_start, coverage_end, times, mids,
                                acquisition.source_kind(), source_fingerprint);
}

}  // namespace tav::instruments
