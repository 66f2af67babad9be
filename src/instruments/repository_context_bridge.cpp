// instruments/repository_context_bridge.cpp
#include "instruments/repository_context_bridge.hpp"

namespace tav::instruments {

storage::ReplayContextFormBuilder replay_context_form_builder() {
    return [](const storage::UniversalDataset& dataset, const std::string& dataset_id) {
        return ReplayInstrumentContext::from_dataset(dataset, nullptr, dataset_id).to_dict();
    };
}

std::optional<storage::VolumeCapability> LoaderContextAdapter::declared_volume_capability() const {
    const ReplayDataCapabilities& capabilities = context_.capabilities();
    storage::VolumeCapability capability = capabilities.volume_capability();
    if (capabilities.volume_semantics_declared || capability.available()) {
        return capability;
    }
    return std::nullopt;
}

std::shared_ptr<const storage::LoaderReplayContext> loader_context(ReplayInstrumentContext context) {
    return std::make_shared<const LoaderContextAdapter>(std::move(context));
}

}  // namespace tav::instruments
