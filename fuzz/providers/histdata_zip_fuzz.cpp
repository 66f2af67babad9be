// A HistData archive as the import walks it: the entries' names, kinds and
// declared sizes, then each member streamed out. An archive that is damaged,
// unsafe, too large or without a member ends in the import's own error; a
// member never inflates past what it declares.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/imports/HistDataImportAdapter.hpp"
#include "providers/imports/ImportErrors.hpp"

namespace {

using namespace tav::providers::imports;

constexpr std::uintmax_t HISTDATA_ZIP_FUZZ_MAX_BYTES = std::uintmax_t{1} << 20;

struct HistDataZipSeedEntry {
    const char* name;
    std::string_view text;
};

void write_histdata_zip_seed(const std::filesystem::path& path, const std::vector<HistDataZipSeedEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return;
    }
    for (const auto& entry : entries) {
        if (entry.name[std::string_view(entry.name).size() - 1] == '/') {
            (void)zip_dir_add(archive, entry.name, ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.text.data(), entry.text.size(), 0);
        if (source != nullptr && zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
        }
    }
    (void)zip_close(archive);
}

void write_histdata_zip_seeds(const std::filesystem::path& folder) {
    constexpr std::string_view bars =
        "20240102 170000;2062.315000;2063.015000;2062.125000;2062.975000;0\n"
        "20240102 170100;2062.965000;2063.245000;2062.875000;2063.105000;0\n";
    constexpr std::string_view ticks =
        "20240102 170000123,1.104570,1.104610,0\n"
        "20240102 170000456,1.104580,1.104620,0\n";
    write_histdata_zip_seed(folder / "HISTDATA_COM_ASCII_XAUUSD_M1202401.zip",
                            {{"DAT_ASCII_XAUUSD_M1_202401.csv", bars}, {"DAT_ASCII_XAUUSD_M1_202401.txt", "status"}});
    write_histdata_zip_seed(folder / "HISTDATA_COM_ASCII_EURUSD_T202401.zip",
                            {{"2024/", ""}, {"2024/DAT_ASCII_EURUSD_T_202401.csv", ticks},
                             {"2024/DAT_ASCII_EURUSD_T_202402.csv", ticks}});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_histdata_zip_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path archive = tav::fuzz::input_file(data, size, "archive.zip");
    HistDataArchiveLimits limits;
    limits.max_entries = 256;
    limits.max_member_total_bytes = 4 * HISTDATA_ZIP_FUZZ_MAX_BYTES;
    tav::fuzz::allow_errors<ImportWorkflowError>([&] {
        const std::vector<std::string> members = HistDataImportAdapter::zip_members(archive, limits);
        for (std::size_t i = 0; i < members.size() && i < 4; ++i) {
            const std::filesystem::path target = tav::fuzz::scratch_folder() / ("member_" + std::to_string(i) + ".csv");
            tav::fuzz::allow_errors<ImportWorkflowError>([&] {
                HistDataImportAdapter::copy_archive_member({archive, members[i]}, target,
                                                           HISTDATA_ZIP_FUZZ_MAX_BYTES);
            });
            std::filesystem::remove(target);
        }
    });
    return 0;
}
