// replay/BoundedTickHistoricalContextProvider.cpp
#include "replay/BoundedTickHistoricalContextProvider.hpp"

#include <algorithm>

#include "core/Log.hpp"
#include "replay/bounded_tick_context.hpp"
#include "replay/tick_preparation_text.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryReader.hpp"

namespace tav::replay {

namespace {

TickPreparationInstrument normalised(const TickPreparationInstrument& given) {
    TickPreparationInstrument out;
    out.symbol = trimmed_upper(given.symbol);
    out.provider = trimmed(given.provider);
    out.market_id = trimmed(given.market_id);
    out.timezone_name = trimmed(given.timezone_name);
    if (out.timezone_name.empty()) {
        out.timezone_name = "UTC";
    }
    out.calendar_id = trimmed(given.calendar_id);
    out.calendar_version = trimmed(given.calendar_version);
    return out;
}

}  // namespace

std::shared_ptr<storage::DatasetSourceCoordinator> process_dataset_source_coordinator() {
    // Aliasing an empty owner: the process-wide coordinator outlives every user.
    return {std::shared_ptr<void>{}, &storage::dataset_source_coordinator()};
}

BoundedTickHistoricalContextProvider::BoundedTickHistoricalContextProvider(
    std::filesystem::path path, core::UtcTime replay_start, const TickPreparationInstrument& instrument,
    std::int64_t source_generation, std::optional<std::int64_t> session_generation,
    std::shared_ptr<storage::DatasetSourceCoordinator> sources)
    : path_(std::move(path)), replay_start_(replay_start), instrument_(normalised(instrument)),
      source_generation_(source_generation),
      sources_(sources != nullptr ? std::move(sources) : process_dataset_source_coordinator()),
      generation_(session_generation.value_or(sources_->session_generation())) {}

TickTimeframePreparationRequest BoundedTickHistoricalContextProvider::request_identity(
    std::string_view timeframe, int context_bars, std::optional<std::int64_t> source_generation) const {
    storage::OVTBinaryReader reader(path_);
    reader.open();
    const std::int64_t source = source_generation ? *source_generation
                                                  : sources_->source_generation(path_) + source_generation_;
    return TickTimeframePreparationRequest::from_reader(path_, reader, replay_start_, timeframe, context_bars,
                                                        generation_.current(), source, instrument_);
}

const std::shared_ptr<const TickTimeframePreparedContext>* BoundedTickHistoricalContextProvider::find(
    const TickTimeframePreparationRequest& request) const {
    for (const auto& entry : cache_) {
        if (entry->request() == request) {
            return &entry;
        }
    }
    return nullptr;
}

void BoundedTickHistoricalContextProvider::store(std::shared_ptr<const TickTimeframePreparedContext> prepared) {
    for (auto& entry : cache_) {
        if (entry->request() == prepared->request()) {
            entry = std::move(prepared);
            return;
        }
    }
    cache_.push_back(std::move(prepared));
}

std::shared_ptr<const TickTimeframePreparedContext> BoundedTickHistoricalContextProvider::prepare(
    std::string_view timeframe, int context_bars) {
    const storage::DatasetSourceReadScope lease = sources_->acquire_read(path_);
    const TickTimeframePreparationRequest request =
        request_identity(timeframe, context_bars, lease.lease().source_generation + source_generation_);
    if (const auto* cached = find(request); cached != nullptr && (*cached)->can_reuse_for(request, generation_.current())) {
        return *cached;
    }
    BoundedTickContextOptions options;
    options.source_lease = &lease.lease();
    options.coordinator = sources_.get();
    options.tick_budget = tick_budget_;
    auto context = std::make_shared<const TickBootstrapContext>(
        bounded_tick_context(path_, replay_start_, request.timeframe, request.context_bars, options));
    if (context->budget_exhausted) {
        core::get_logger("replay.tick_preparation")
            ->info("Synchronous tick history of {} {} stopped at its budget: {} of {} candles after {} ticks",
                   request.symbol, request.timeframe, context->candles.size(), request.context_bars,
                   context->ticks_loaded);
    }
    auto prepared = std::make_shared<const TickTimeframePreparedContext>(request, std::move(context));
    store(prepared);
    return prepared;
}

bool BoundedTickHistoricalContextProvider::is_prepared(std::string_view timeframe, int context_bars) const {
    const TickTimeframePreparationRequest request = request_identity(timeframe, context_bars);
    const auto* cached = find(request);
    return cached != nullptr && (*cached)->can_reuse_for(request, generation_.current()) &&
           !(*cached)->context().budget_exhausted;
}

bool BoundedTickHistoricalContextProvider::accepts_prepared(
    const std::shared_ptr<const TickTimeframePreparedContext>& prepared) {
    if (prepared == nullptr) {
        return false;
    }
    const TickTimeframePreparationRequest request =
        request_identity(prepared->request().timeframe, prepared->request().context_bars);
    if (!prepared->can_reuse_for(request, generation_.current())) {
        return false;
    }
    store(prepared);
    return true;
}

void BoundedTickHistoricalContextProvider::prime(std::string_view timeframe, int context_bars,
                                                 TickBootstrapContext context) {
    store(std::make_shared<const TickTimeframePreparedContext>(
        request_identity(timeframe, context_bars), std::make_shared<const TickBootstrapContext>(std::move(context))));
}

std::int64_t BoundedTickHistoricalContextProvider::invalidate_all_prepared_contexts() {
    cache_.clear();
    return generation_.invalidate_all();
}

std::int64_t BoundedTickHistoricalContextProvider::invalidate_dataset_contexts() {
    cache_.clear();
    return generation_.invalidate_dataset();
}

std::int64_t BoundedTickHistoricalContextProvider::invalidate_session_contexts() {
    cache_.clear();
    return generation_.invalidate_session();
}

std::vector<std::string> BoundedTickHistoricalContextProvider::cached_timeframes() const {
    std::vector<std::string> out;
    for (const auto& entry : cache_) {
        if (std::find(out.begin(), out.end(), entry->request().timeframe) == out.end()) {
            out.push_back(entry->request().timeframe);
        }
    }
    return out;
}

}  // namespace tav::replay
