// The workspace's own JSON files in Config: settings.json (rewritten with
// the workspace location, other keys kept) and symbols.json (the user's
// symbols). The same input is each file in turn. A damaged file is set aside
// and reported; anything else the readers raise is a finding.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/support/FuzzInput.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/UserDataManager.hpp"

namespace {

using namespace tav::storage;

UserDataManager workspace_files_manager(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    return UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt,
                           [](const std::string&) { return std::optional<std::string>{}; });
}

//! One repository for the whole run: building one creates the workspace tree.
DataRepository& workspace_files_repository() {
    static DataRepository repository{StorageSettings(workspace_files_manager(tav::fuzz::scratch_folder() / "app"))};
    return repository;
}

void write_workspace_files_seeds(const std::filesystem::path& folder) {
    UserDataManager manager = workspace_files_manager(tav::fuzz::scratch_folder() / "seed");
    (void)manager.save_user_data_directory();
    tav::fuzz::copy_seed(manager.get_settings_file(), folder / "settings.json");
    DataRepository repository{StorageSettings(manager)};
    (void)repository.add_symbol("eur/usd");
    (void)repository.add_symbol("XAUUSD");
    tav::fuzz::copy_seed(repository.symbols_path(), folder / "symbols.json");
    tav::fuzz::write_seed(folder / "settings_other_keys.json",
                          R"({"theme":"dark","user_data_directory":"D:/old","recent":{"files":[1,"caf\u00e9"]}})");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_workspace_files_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DataRepository& repository = workspace_files_repository();
    UserDataManager manager = repository.user_data_manager();

    tav::fuzz::write_file(manager.get_settings_file(), {data, size});
    (void)manager.save_user_data_directory();
    (void)manager.take_damaged_files();

    tav::fuzz::write_file(repository.symbols_path(), {data, size});
    (void)repository.custom_symbols();
    (void)repository.take_damaged_files();

    // The files set aside would pile up over a run.
    const std::filesystem::path config = manager.get_settings_file().parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(config)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != "settings.json" && name != "symbols.json") {
            std::filesystem::remove(entry.path());
        }
    }
    return 0;
}
