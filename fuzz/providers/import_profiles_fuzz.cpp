// The saved import profiles: all or nothing, so a damaged file ends in the
// store's one ValueError and no profile. Whatever loads is valid and can be
// written and read back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/imports/ImportProfile.hpp"

namespace {

using namespace tav;
using namespace tav::providers::imports;

void write_import_profile_seeds(const std::filesystem::path& folder) {
    ImportProfile profile;
    profile.profile_id = "Yahoo-Daily";
    profile.display_name = "Daily";
    profile.adapter_id = "csv";
    profile.header_fingerprint = "ABCDEF0123456789abcdef01";
    profile.default_column_mapping.set_role(ImportColumnRole::TIMESTAMP, "Date");
    profile.timezone = {ImportTimezoneMode::EXCHANGE_TIME, "Asia/Kolkata", "", empty_metadata()};
    profile.import_options.timeframe = "H1";
    profile.import_options.symbol_id = "RELIANCE";
    profile.import_options.market_id = core::MarketId::NSE;
    profile.import_options.metadata = {{"invalid_row_policy", "reject"}, {"explicit_timeframe", false}};
    profile.validation_config = {{"max_gap", 3}};
    ImportProfileRegistry registry;
    registry.register_profile(profile);
    profile.profile_id = "histdata-m1";
    profile.adapter_id = "histdata";
    profile.delimiter = ";";
    profile.filename_pattern = "DAT_ASCII_.*_M1_.*";
    registry.register_profile(profile);
    const ImportProfileStore store(tav::fuzz::scratch_folder() / "seed" / ImportProfileStore::FILE_NAME);
    store.save(registry);
    tav::fuzz::copy_seed(store.path(), folder / ImportProfileStore::FILE_NAME);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_import_profile_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ImportProfileStore store(tav::fuzz::input_file(data, size, ImportProfileStore::FILE_NAME));
    std::optional<ImportProfileRegistry> loaded;
    tav::fuzz::allow_errors<core::ValueError>([&] { loaded = store.load(); });
    if (!loaded) {
        return 0;
    }
    for (const ImportProfile& profile : loaded->all()) {
        (void)profile_to_json(profile);
        (void)profile.options_with_overrides();
    }
    // What was loaded must survive its own round trip.
    store.save(*loaded);
    (void)store.load();
    return 0;
}
