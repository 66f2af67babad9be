// Reading the Dukascopy backend choice.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/data_source_manager/DukascopyBackend.hpp"

namespace tav::providers::dukascopy {
namespace {

TEST(DukascopyBackend, NormalizeReadsNamesInAnyCaseAndDefaultsToRezir) {
    const std::vector<std::pair<std::optional<std::string>, DukascopyBackend>> cases{
        {std::nullopt, DukascopyBackend::REZIR}, {"", DukascopyBackend::REZIR},
        {"  ", DukascopyBackend::REZIR},         {" rezir ", DukascopyBackend::REZIR},
        {"legacy", DukascopyBackend::LEGACY},    {"Auto", DukascopyBackend::AUTO},
    };
    for (const auto& [value, backend] : cases) {
        EXPECT_EQ(normalize_backend(value), backend) << value.value_or("<unset>");
    }
    EXPECT_EQ(backend_text(DukascopyBackend::LEGACY), "LEGACY");
    for (const std::string bad : {"bi5", "legacy2", "re zir", "  jetta "}) {
        try {
            (void)normalize_backend(bad);
            ADD_FAILURE() << bad;
        } catch (const core::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Unsupported Dukascopy backend: " + bad);
        }
    }
}

}  // namespace
}  // namespace tav::providers::dukascopy
