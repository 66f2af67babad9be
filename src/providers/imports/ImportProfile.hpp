// providers/imports/ImportProfile.hpp
//
// Saved import settings (adapter, column mapping, zone, options) applied
// again to later files with the same header fingerprint; the registry that
// holds them in memory and the store that keeps them in import_profiles.json.
//
// The registry is a plain value changed only on the GUI thread; an import
// session takes an immutable snapshot, so registrations never race lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "providers/imports/ImportEnums.hpp"
#include "providers/imports/ImportRecords.hpp"

namespace tav::providers::imports {

struct ImportProfile {
    std::string profile_id;
    std::string display_name;
    std::string adapter_id;
    ImportColumnMapping default_column_mapping;
    ImportTimezoneResolution timezone;
    core::Json validation_config = empty_metadata();
    core::Json normalization_config = empty_metadata();
    core::EnumOrText<SymbolResolutionStrategy> symbol_resolution_strategy = SymbolResolutionStrategy::PROVIDER_MAPPING;
    //! The stored options.
    ImportOptions import_options;
    std::vector<FormatOrText> supported_formats;
    core::Json metadata = empty_metadata();
    std::int64_t schema_version = 1;
    //! How profiles are matched to files.
    std::string header_fingerprint;
    std::string delimiter;
    std::string encoding;
    std::int64_t header_row_index = 0;
    std::int64_t skipped_rows = 0;
    //! A regular expression the user typed; kept, never applied.
    std::string filename_pattern;
    std::string source_name;

    //! The stored options overlaid by `overrides`; a default value in the
    //! overrides ("M1", tick, unknown, empty) never replaces a stored choice.
    [[nodiscard]] ImportOptions options_with_overrides(const ImportOptions& overrides = {}) const;
};

class ImportProfileRegistry {
public:
    ImportProfileRegistry() = default;
    //! Registers each profile in order.
    explicit ImportProfileRegistry(const std::vector<ImportProfile>& profiles);

    //! Validates, then stores under the trimmed, lower-cased id (replacing one held there).
    void register_profile(ImportProfile profile);
    std::optional<ImportProfile> remove(std::string_view profile_id);
    //! Throws core::ValueError "Unsupported import profile: {profile_id}".
    [[nodiscard]] const ImportProfile& get(std::string_view profile_id) const;
    //! Ordered by normalised id.
    [[nodiscard]] std::vector<ImportProfile> all() const;
    [[nodiscard]] std::vector<ImportProfile> find_by_adapter(std::string_view adapter_id) const;
    //! Compared trimmed and lower-cased; "" finds the profiles without a fingerprint.
    [[nodiscard]] std::vector<ImportProfile> find_by_fingerprint(std::string_view fingerprint) const;
    //! Registers and returns a copy under `new_profile_id`, named `display_name`
    //! or the source's name followed by " Copy".
    ImportProfile duplicate(std::string_view profile_id, std::string_view new_profile_id,
                            std::string_view display_name = {});
    //! Throws core::ValueError naming the first broken rule.
    static void validate(const ImportProfile& profile);

    //! An immutable copy for one import session.
    [[nodiscard]] std::shared_ptr<const ImportProfileRegistry> snapshot() const {
        return std::make_shared<const ImportProfileRegistry>(*this);
    }

private:
    std::map<std::string, ImportProfile> profiles_;
};

//! The trimmed, lower-cased id profiles are keyed by.
[[nodiscard]] std::string normalize_profile_id(std::string_view profile_id);

//! The profile file: {"version": 1, "profiles": [...]}.
class ImportProfileStore {
public:
    static constexpr std::int64_t FILE_VERSION = 1;
    static constexpr const char* FILE_NAME = "import_profiles.json";

    explicit ImportProfileStore(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! Writes the whole registry atomically (folder created when missing; the
    //! temporary file ".{name}.{pid}.tmp" is gone afterwards in every case).
    void save(const ImportProfileRegistry& registry) const;
    //! An empty registry without a file; all or nothing otherwise: any damage throws
    //! core::ValueError "Saved import profiles are invalid and were not loaded.".
    [[nodiscard]] ImportProfileRegistry load() const;
    //! Removes the temporary files of saves a killed process left beside the
    //! file; returns how many.
    std::size_t remove_stale_temporaries() const;

private:
    std::filesystem::path path_;
};

//! The saved forms of a profile and of options (options carry no profile id).
[[nodiscard]] core::Json profile_to_json(const ImportProfile& profile);
[[nodiscard]] core::Json options_to_profile_json(const ImportOptions& options);
//! The options of that saved form; throws core::Error for anything malformed.
[[nodiscard]] ImportOptions options_from_profile_json(const core::Json& object);
//! Throws core::Error for anything malformed.
[[nodiscard]] ImportProfile profile_from_json(const core::Json& object);

}  // namespace tav::providers::imports
