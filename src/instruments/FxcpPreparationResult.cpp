// instruments/FxcpPreparationResult.cpp
#include "instruments/FxcpPreparationResult.hpp"

namespace tav::instruments {
namespace {

template <class T, class F>
core::Json list_of(const std::vector<T>& items, F&& convert) {
    core::Json list = core::Json::array();
    for (const auto& item : items) {
        list.push_back(convert(item));
    }
    return list;
}

}  // namespace

core::Json FxcpPreparationResult::to_json() const {
    const auto text = [](const std::string& value) { return core::Json(value); };
    const auto segment = [](const FxcpSegment& value) { return value.to_json(); };
    core::Json mapping = core::Json::object();
    mapping["status"] = status;
    mapping["required_pairs"] = list_of(required_pairs, text);
    mapping["prepared_segments"] = list_of(prepared_segments, segment);
    mapping["reused_segments"] = list_of(reused_segments, segment);
    mapping["unsupported_currencies"] = list_of(unsupported_currencies, text);
    mapping["acquisitions"] = acquisitions;
    mapping["source_bytes"] = source_bytes;
    mapping["fxcp_bytes"] = fxcp_bytes;
    mapping["errors"] = list_of(errors, text);
    mapping["optional_pairs"] = list_of(optional_pairs, text);
    mapping["optional_errors"] = list_of(optional_errors, text);
    mapping["routes"] = list_of(routes, [](const ConversionPath& path) { return path.to_json(); });
    mapping["diagnostics"] = list_of(diagnostics, [](const core::Json& record) { return record; });
    return mapping;
}

}  // namespace tav::instruments
