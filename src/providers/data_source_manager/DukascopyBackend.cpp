// providers/data_source_manager/DukascopyBackend.cpp
#include "providers/data_source_manager/DukascopyBackend.hpp"

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::providers::dukascopy {

DukascopyBackend normalize_backend(const std::optional<std::string>& value) {
    if (!value) {
        return DukascopyBackend::REZIR;
    }
    const auto text = core::ascii_upper(core::trim_ascii(*value));
    if (text.empty()) {
        return DukascopyBackend::REZIR;
    }
    for (const auto& [member, name] : core::EnumText<DukascopyBackend>::VALUES) {
        if (text == name) {
            return member;
        }
    }
    throw core::ValueError("Unsupported Dukascopy backend: " + *value);
}

std::string_view backend_text(DukascopyBackend backend) noexcept {
    for (const auto& [member, name] : core::EnumText<DukascopyBackend>::VALUES) {
        if (member == backend) {
            return name;
        }
    }
    return "REZIR";
}

}  // namespace tav::providers::dukascopy
