// tests/providers/HistDataImportTest.cpp
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <tuple>
#include <utility>

#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "providers/imports/HistDataImportAdapter.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportReviewText.hpp"

namespace tav::providers::imports {
namespace {

using testing::import_fixture;
using testing::ImportTempFolder;

//! Headerless HistData tick rows from `day` of January 2024, one per second from 09:30.
std::string ticks(int day, int count, double bid = 1.1045) {
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "202401%02d 0930%02d000,%.5f,%.5f,0\n", day, i, bid, bid + 0.0001);
        text += line;
    }
    return text;
}

//! Writes a ZIP archive of (entry name, content) pairs.
std::filesystem::path write_zip(const std::filesystem::path& path,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot create " << path;
        return path;
    }
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        EXPECT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0) << name;
    }
    EXPECT_EQ(zip_close(archive), 0);
    return path;
}

std::size_t private_folders() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
        count += entry.path().filename().string().rfind("tavrello_histdata_", 0) == 0 ? 1 : 0;
    }
    return count;
}

std::string error_text(const std::function<void()>& action) {
    try {
        action();
    } catch (const core::Error& error) {
        return error.what();
    }
    return {};
}

TEST(HistDataImportTest, ASingleTickFileIsClaimedAndImportedAsUtcForex) {
    const HistDataImportAdapter adapter;
    const auto source = ImportSource::from_path(import_fixture("DAT_ASCII_EURUSD_T_202401.csv"));
    const auto claim = adapter.detect(source);
    ASSERT_TRUE(claim.has_value());
    EXPECT_DOUBLE_EQ(claim->confidence, 0.99);
    EXPECT_EQ(claim->adapter_priority(), 50);
    EXPECT_EQ(claim->format_id, ImportFormat::CSV);
    EXPECT_EQ(claim->metadata["member_count"], 1);

    const ImportAdapterResult result = adapter.import_data(source, {}, {}, nullptr);
    const auto& meta = result.dataset.metadata();
    EXPECT_EQ(meta.symbol_id, "EURUSD");
    EXPECT_EQ(meta.market_id.text(), "forex");
    EXPECT_EQ(meta.exchange_id.text(), "forex");
    EXPECT_EQ(meta.timezone_name, "UTC");
    EXPECT_EQ(result.timeframe, "Tick");
    EXPECT_EQ(result.provider_id, "histdata");
    EXPECT_EQ(meta.source->adapter_id, "histdata");
    EXPECT_EQ(result.statistics["rows"], 5);

    ImportTempFolder folder;
    EXPECT_FALSE(adapter.detect(ImportSource::from_path(folder.write("EURUSD_ticks.csv", ticks(2, 3)))));

    // Where HistData has no volume it writes the largest 32-bit number: no volume, not two billion.
    const ImportAdapterResult filled = adapter.import_data(
        ImportSource::from_path(folder.write("DAT_ASCII_EURUSD_T_202402.csv",
                                             "20240201 093000000,1.08450,1.08460,2147483647\n"
                                             "20240201 093001000,1.08452,1.08462,3\n")),
        {}, {}, nullptr);
    const auto records = filled.dataset.tick_records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].volume, 0.0);
    EXPECT_EQ(records[1].volume, 3.0);
}

TEST(HistDataImportTest, NamesAndArchiveEntriesAreChecked) {
    for (const auto& [name, member] : std::vector<std::pair<std::string, bool>>{
             {"DAT_ASCII_EURUSD_T_202401.csv", true},
             {"dat_ascii_gbpjpy_m1_2023.csv", true},
             {"HISTDATA_COM_ASCII_DAT_ASCII_EURUSD_T_202401.csv", true},
             {"DAT_ASCII_EURUSD_W_202401.csv", false},
             {"DAT_ASCII_EURUS_T_202401.csv", false},
         }) {
        EXPECT_EQ(HistDataImportAdapter::is_histdata_csv(name), member) << name;
    }
    for (const char* unsafe : {"../x.csv", "/x.csv", "C:x.csv", "a\\..\\..\\readme.txt", "\\abs.csv", "d/../../x"}) {
        EXPECT_EQ(error_text([&] { HistDataImportAdapter::validate_member(unsafe); }),
                  "The selected ZIP archive contains an unsafe file path.")
            << unsafe;
    }
    EXPECT_NO_THROW(HistDataImportAdapter::validate_member("2024/..data/DAT_ASCII_EURUSD_T_202401.csv"));

    ImportTempFolder folder;
    const HistDataImportAdapter adapter;
    const auto one = write_zip(folder.path() / "HISTDATA.zip",
                               {{"readme.txt", "hello"}, {"sub/DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 3)}});
    EXPECT_EQ(HistDataImportAdapter::members(ImportSource::from_path(one)),
              (std::vector<HistDataMember>{{one, "sub/DAT_ASCII_EURUSD_T_202401.csv"}}));
    EXPECT_EQ(adapter.detect(ImportSource::from_path(one))->format_id, ImportFormat::ZIP);

    struct Case {
        std::filesystem::path archive;
        const char* message;
    };
    const Case cases[] = {
        {write_zip(folder.path() / "unsafe.zip",
                   {{"DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 2)}, {"../evil.txt", "x"}}),
         "The selected ZIP archive contains an unsafe file path."},
        {write_zip(folder.path() / "empty.zip", {{"notes.txt", "x"}}),
         "Tavrello could not find a supported historical-data file in this ZIP archive."},
        {folder.write("broken.zip", "PK but not really"), "The selected ZIP archive could not be read."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { (void)adapter.detect(ImportSource::from_path(c.archive)); }), c.message);
    }
}

TEST(HistDataImportTest, FolderMembersMergeAcrossMonthsAndTheirPeriodsShowGaps) {
    ImportTempFolder folder;
    const HistDataImportAdapter adapter;
    // January 2, January 9 (twice, the second file repeating two ticks with equal
    // prices) and January 17: 6 days 23 hours and more is no gap, 7 days 23 hours is one.
    folder.write("fx/DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 3));
    write_zip(folder.path() / "fx" / "deep" / "feb.zip", {{"DAT_ASCII_EURUSD_T_202402.csv", ticks(9, 3)}});
    folder.write("fx/DAT_ASCII_EURUSD_T_202403.csv", ticks(9, 2));
    folder.write("fx/DAT_ASCII_EURUSD_T_202405.csv", ticks(17, 2));
    const auto source = ImportSource::from_path(folder.path() / "fx");
    const std::size_t folders_before = private_folders();

    std::vector<std::int64_t> percents;
    const ImportAdapterResult result = adapter.import_data(
        source, {}, [&](const core::Json& update) { percents.push_back(update["percent"].get<std::int64_t>()); },
        nullptr);
    EXPECT_EQ(result.dataset.record_count(), 8u);
    EXPECT_EQ(result.statistics["exact_boundary_duplicates"], 2);
    EXPECT_EQ(result.statistics["histdata_member_count"], 4);
    EXPECT_EQ(result.statistics["detected_format"], "folder");
    EXPECT_EQ(percents, (std::vector<std::int64_t>{25, 50, 75, 100}));
    EXPECT_EQ(result.dataset.metadata().source->source_paths, source.paths);
    EXPECT_EQ(result.dataset.metadata().source->metadata.at("histdata_members").size(), 4u);

    const ImportPreview preview = adapter.preview(source, {});
    EXPECT_EQ(preview.rows, 10);
    EXPECT_EQ(preview.metadata["histdata_member_count"], 4);
    EXPECT_EQ(preview.metadata["source_format"], "folder");
    EXPECT_EQ(preview.metadata["coverage_gaps"],
              core::Json::array({{{"start", "2024-01-09T14:30:02+00:00"},
                                  {"end", "2024-01-17T14:30:00+00:00"},
                                  {"duration_days", 7}}}));
    EXPECT_EQ(preview.metadata["source_periods"].size(), 4u);
    EXPECT_EQ(private_folders(), folders_before);

    folder.write("fx/DAT_ASCII_EURUSD_T_202404.csv", ticks(2, 3, 1.2));
    EXPECT_EQ(error_text([&] { (void)adapter.import_data(source, {}, {}, nullptr); }),
              "Conflicting HistData records share timestamp 2024-01-02T14:30:00+00:00.");
    folder.write("fx/DAT_ASCII_GBPUSD_T_202401.csv", ticks(3, 2));
    EXPECT_EQ(error_text([&] { (void)adapter.preview(source, {}); }),
              "The selected HistData source contains more than one symbol.");
    write_zip(folder.path() / "fx" / "other.zip", {{"photo.jpg", "x"}});
    EXPECT_EQ(error_text([&] { (void)adapter.detect(source); }),
              "Tavrello could not find a supported historical-data file in this ZIP archive.");
    EXPECT_EQ(private_folders(), folders_before);
}

TEST(HistDataImportTest, FolderWalksDoNotFollowDirectoryLinks) {
    ImportTempFolder folder;
    folder.write("elsewhere/DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 3));
    std::filesystem::create_directories(folder.path() / "selected");
    std::filesystem::create_directory_symlink(folder.path() / "elsewhere", folder.path() / "selected" / "link");
    EXPECT_EQ(error_text([&] {
                  (void)HistDataImportAdapter::members(ImportSource::from_path(folder.path() / "selected"));
              }),
              "Tavrello could not find supported historical-data files in the selected folder.");
}

TEST(HistDataImportTest, LinkEntriesManyEntriesAndLargeArchivesAreRefused) {
    ImportTempFolder folder;
    const std::string member = "DAT_ASCII_EURUSD_T_202401.csv";
    const auto linked = write_zip(folder.path() / "linked.zip", {{member, ticks(2, 2)}, {"link.csv", "/etc/passwd"}});
    {
        int code = 0;
        zip_t* archive = zip_open(linked.c_str(), 0, &code);
        ASSERT_NE(archive, nullptr);
        const zip_int64_t index = zip_name_locate(archive, "link.csv", 0);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                   static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                  0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    EXPECT_EQ(error_text([&] { (void)HistDataImportAdapter::zip_members(linked); }),
              "The selected ZIP archive contains an unsafe file path.");

    const auto three = write_zip(
        folder.path() / "three.zip",
        {{member, ticks(2, 2)}, {"a.txt", "a"}, {"DAT_ASCII_EURUSD_T_202402.csv", ticks(3, 2)}});
    EXPECT_EQ(HistDataImportAdapter::zip_members(three, {3, 1 << 20}).size(), 2U);
    EXPECT_EQ(error_text([&] { (void)HistDataImportAdapter::zip_members(three, {2, 1 << 20}); }),
              "The selected ZIP archive contains too many files to import.");
    // Each member fits on its own; together they declare too much.
    const std::uintmax_t one = ticks(2, 2).size();
    EXPECT_EQ(error_text([&] { (void)HistDataImportAdapter::zip_members(three, {3, one + 1}); }),
              "The selected ZIP archive expands to more than " + std::to_string(one + 1) +
                  " B, the most Tavrello imports from one archive; it was not read.");
}

TEST(HistDataImportTest, AnArchiveThatExpandsLikeABombIsRefusedBeforeAnyMemberIsRead) {
    ImportTempFolder folder;
    // 24 MB of one repeated tick row deflate to a few tens of kilobytes.
    std::string repeated;
    const std::string row = "20240102 093000000,1.10450,1.10460,0\n";
    repeated.reserve(24u << 20);
    while (repeated.size() + row.size() <= (24u << 20)) repeated += row;
    const auto bomb = write_zip(folder.path() / "HISTDATA_COM_ASCII_EURUSD_T202401.zip",
                                {{"DAT_ASCII_EURUSD_T_202401.csv", repeated}});
    const auto folders_before = private_folders();
    const std::string refusal = error_text([&] {
        (void)HistDataImportAdapter{}.detect(ImportSource::from_path(bomb));
    });
    EXPECT_TRUE(refusal.starts_with("The selected ZIP archive expands to ")) << refusal;
    EXPECT_NE(refusal.find(" times its size (24.0 MB from "), std::string::npos) << refusal;
    EXPECT_TRUE(refusal.ends_with(" KB), which no market-data export does; it was not read.")) << refusal;
    EXPECT_EQ(private_folders(), folders_before);

    // Many members, each too small to be judged alone, that together make one bomb.
    const std::string member(2u << 20, '0');
    std::vector<std::pair<std::string, std::string>> members;
    for (int month = 1; month <= 9; ++month) {
        members.emplace_back("DAT_ASCII_EURUSD_T_20240" + std::to_string(month) + ".csv", member);
    }
    const auto many = write_zip(folder.path() / "many.zip", members);
    EXPECT_TRUE(error_text([&] { (void)HistDataImportAdapter::zip_members(many); })
                    .starts_with("The selected ZIP archive expands to "));
}

TEST(HistDataImportTest, ArchiveCopiesAreBoundedAndTheCallersZoneReachesTheImport) {
    ImportTempFolder folder;
    const auto archive = write_zip(folder.path() / "m.zip", {{"DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 40)}});
    const HistDataImportAdapter small(512);
    EXPECT_EQ(error_text([&] { (void)small.detect(ImportSource::from_path(archive)); }),
              "The selected ZIP archive contains a file that is too large to import.");

    ImportOptions options;
    options.timezone = {ImportTimezoneMode::LOCAL_TIME, "America/New_York", "", empty_metadata()};
    const HistDataImportAdapter adapter;
    const ImportAdapterResult imported = adapter.import_data(ImportSource::from_path(archive), options, {}, nullptr);
    EXPECT_EQ(imported.dataset.metadata().timezone_name, "UTC");
    EXPECT_EQ(imported.dataset.metadata().metadata.at("source_timezone"), "America/New_York");
    EXPECT_EQ(adapter.preview(ImportSource::from_path(archive), options).timezone.timezone_name, "America/New_York");
}

TEST(HistDataImportTest, AnArchivePreviewReportsEachFileAndStopsBetweenFilesOnCancel) {
    ImportTempFolder folder;
    const auto archive = write_zip(folder.path() / "q.zip", {{"DAT_ASCII_EURUSD_T_202401.csv", ticks(2, 3)},
                                                            {"DAT_ASCII_EURUSD_T_202402.csv", ticks(3, 3)},
                                                            {"DAT_ASCII_EURUSD_T_202403.csv", ticks(4, 3)}});
    const ImportSource source = ImportSource::from_path(archive);
    const HistDataImportAdapter adapter;
    const std::size_t folders_before = private_folders();

    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> reports;
    const auto record = [&](const core::Json& payload) {
        EXPECT_EQ(payload.at("stage"), "previewing");
        EXPECT_EQ(payload.at("member_count"), 3);
        reports.emplace_back(payload.at("member").get<std::int64_t>(), payload.at("percent").get<std::int64_t>(),
                             payload.at("current_member").get<std::string>());
    };
    const ImportPreview look = adapter.preview_with_progress(source, {}, record, nullptr);
    EXPECT_EQ(look.rows, 9);
    EXPECT_EQ(look.detection.metadata.at("member_count"), 3);
    using Report = std::tuple<std::int64_t, std::int64_t, std::string>;
    EXPECT_EQ(reports, (std::vector<Report>{{1, 0, "DAT_ASCII_EURUSD_T_202401.csv"},
                                            {2, 33, "DAT_ASCII_EURUSD_T_202402.csv"},
                                            {3, 66, "DAT_ASCII_EURUSD_T_202403.csv"},
                                            {3, 100, ""}}));

    // Cancel pressed while the second file is read: the third is never copied.
    reports.clear();
    core::CancellationFlag cancel;
    const auto cancel_at_second = [&](const core::Json& payload) {
        record(payload);
        if (payload.at("member") == 2) cancel.cancel();
    };
    EXPECT_THROW((void)adapter.preview_with_progress(source, {}, cancel_at_second, &cancel), ImportCancelled);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(std::get<0>(reports.back()), 2);
    EXPECT_EQ(private_folders(), folders_before);

    // A copy under way stops at its next block.
    const std::filesystem::path target = folder.path() / "copy.csv";
    EXPECT_THROW(HistDataImportAdapter::copy_archive_member({archive, "DAT_ASCII_EURUSD_T_202401.csv"}, target,
                                                            1 << 20, &cancel),
                 ImportCancelled);
    HistDataImportAdapter::copy_archive_member({archive, "DAT_ASCII_EURUSD_T_202401.csv"}, target, 1 << 20);
    EXPECT_EQ(std::filesystem::file_size(target), ticks(2, 3).size());
}

// The confirmation's Rows are every row of every member, not the first
// member's count nor the rows its preview sampled.
TEST(HistDataImportTest, AnArchivesRowsCountEveryRowOfEveryMember) {
    ImportTempFolder folder;
    std::string long_month;
    for (int day = 2; day <= 6; ++day) {
        long_month += ticks(day, 60);  // 300 rows, more than a preview samples
    }
    const auto archive = write_zip(folder.path() / "two.zip", {{"DAT_ASCII_EURUSD_T_202401.csv", long_month},
                                                              {"DAT_ASCII_EURUSD_T_202402.csv", ticks(9, 3)}});
    const ImportPreview preview = HistDataImportAdapter().preview(ImportSource::from_path(archive), {});
    ASSERT_LT(preview.rows.value_or(0), 303);
    EXPECT_EQ(row_count_text(preview), "303");
    const auto fields = confirmation_details(preview, build_import_preflight(preview));
    EXPECT_EQ(fields[4], (ReviewField{"Rows", "303"}));
    const auto analysis = file_analysis_rows(ImportSource::from_path(archive), preview);
    EXPECT_EQ(analysis[15], (ReviewField{"Detected source", "HistData"}));
}

}  // namespace
}  // namespace tav::providers::imports
