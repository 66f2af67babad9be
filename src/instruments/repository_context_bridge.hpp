// instruments/repository_context_bridge.hpp
//
// Hands the replay instrument context down to the market-data library, which
// sits below this layer and sees the context only through two ports: the
// repository's builder of a dataset's stored context form, and the candle
// loader's view of the active context. The composition root wires both.
#pragma once

#include <memory>

#include "instruments/ReplayInstrumentContext.hpp"
#include "storage/DataRepository.hpp"
#include "storage/LoaderReplayContext.hpp"

namespace tav::instruments {

//! The repository's builder: `ReplayInstrumentContext::from_dataset(dataset,
//! no symbol metadata, dataset_id).to_dict()`.
[[nodiscard]] storage::ReplayContextFormBuilder replay_context_form_builder();

//! The candle loader's view of a context.
class LoaderContextAdapter final : public storage::LoaderReplayContext {
public:
    explicit LoaderContextAdapter(ReplayInstrumentContext context) : context_(std::move(context)) {}

    [[nodiscard]] core::UtcTime canonical_timestamp(core::LocalTime naive) const override {
        return context_.canonical_timestamp(naive);
    }
    //! The capabilities' volume capability when the semantics were declared or it is available.
    [[nodiscard]] std::optional<storage::VolumeCapability> declared_volume_capability() const override;
    [[nodiscard]] core::Json to_dict() const override { return context_.to_dict(); }

    [[nodiscard]] const ReplayInstrumentContext& context() const noexcept { return context_; }

private:
    ReplayInstrumentContext context_;
};

//! A shared adapter, as DataManager::set_replay_context takes it.
[[nodiscard]] std::shared_ptr<const storage::LoaderReplayContext> loader_context(ReplayInstrumentContext context);

}  // namespace tav::instruments
