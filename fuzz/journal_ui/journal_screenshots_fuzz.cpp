// The pictures of a journal entry as the AI export reads them: the entry's
// stored screenshot references and capture context, as another version or a
// hand may have written them into the OVJ journal, and the picture a capture
// left in the journal's screenshot folder, which may be any file. The export
// follows the references only inside the journal's folder, decodes every
// picture it finds with Qt, shrinks it and writes it as JPEG, and writes the
// package. The input holds the four references (one a line), the capture
// context (JSON text) and the picture's bytes, split at form feeds. Every
// input ends in a package or in the journal's own errors; the export never
// changes the journal, leaves nothing but its archive, and the archive holds
// the pictures its manifest counts.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <zip.h>

#include "core/Errors.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "journal/AIExportManager.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalManager.hpp"
#include "journal/ScreenshotMetadata.hpp"
#include "journal/SqliteDatabase.hpp"
#include "journal/ui/QtImageCodec.hpp"

namespace {

using namespace tav;
using namespace tav::journal;
namespace fs = std::filesystem;

constexpr std::string_view PICTURE = "MyJournal_Screenshots/2024/000001_HTF.png";

void write_seeds(const fs::path& folder) {
    const fs::path scratch = fuzz::scratch_folder() / "seed";
    fs::create_directories(scratch);
    const std::string references = std::string(PICTURE) +
                                   "\nMyJournal_Screenshots/2024/000001_MTF.png\n"
                                   "MyJournal_Screenshots\\2024\\000001_HTF.png\n../outside.png\n";
    core::Json context = core::Json::object();
    context["htf"] = ScreenshotMetadata{"Higher Timeframe", "H4", std::string(PICTURE), "2024-01-02T10:00:00+00:00",
                                        "EURUSD"}
                         .to_json();
    context["result"] = core::Json{{"role", "Result"}, {"timeframe", 5}, {"image", "/etc/passwd"}};
    const std::string stored = references + "\f" + core::dump_json(context) + "\f";
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(QColor(20, 120, 200, 128));
    for (const char* format : {"png", "jpg", "bmp", "gif", "ppm"}) {
        const fs::path file = scratch / ("chart." + std::string(format));
        (void)picture.save(QString::fromStdString(file.string()), format);
        fuzz::write_seed(folder / ("chart_" + std::string(format) + ".bin"), stored + fuzz::read_text(file));
    }
    fuzz::write_seed(folder / "not_a_picture.bin", "MyJournal.ovj\n\n\nMyJournal_Screenshots/2024\f[]\fGIF89a");
}

JournalCandidate closed_trade() {
    JournalCandidate candidate;
    candidate.trade_id = "T1";
    candidate.order_number = "1";
    candidate.symbol = "EURUSD";
    candidate.direction = "BUY";
    candidate.entry_price = 1.1;
    candidate.stop_loss = 1.09;
    candidate.result_r = 1.5;
    candidate.trade_status = std::string(TRADE_STATUS_CLOSED);
    return candidate;
}

//! The entry's stored references (one a line) and capture context as another
//! version or a hand would have written them.
void store_screenshots(const fs::path& journal, std::string_view references, std::string_view context) {
    SqliteDatabase database(journal, SqliteOpenMode::READ_WRITE);
    SqliteStatement update(database,
                           "UPDATE journal_entries SET htf_screenshot = ?1, mtf_screenshot = ?2, "
                           "entry_tf_screenshot = ?3, result_screenshot = ?4, screenshot_metadata = ?5");
    for (int column = 1; column <= 4; ++column) {
        const std::size_t end = std::min(references.find('\n'), references.size());
        update.bind(column, std::string(references.substr(0, end)));
        references.remove_prefix(std::min(end + 1, references.size()));
    }
    update.bind(5, std::string(context)).run();
}

using Archive = std::map<std::string, std::string>;

//! Every entry of the archive by name; nothing when it does not open.
Archive read_archive(const fs::path& path) {
    Archive entries;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr || zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            if (file != nullptr) zip_fclose(file);
            continue;
        }
        std::string text(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t read = zip_fread(file, text.data(), text.size());
        zip_fclose(file);
        if (read == static_cast<zip_int64_t>(text.size())) entries.emplace(stat.name, std::move(text));
    }
    zip_discard(archive);
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QGuiApplication application(*argc, *argv);
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 3);
    const fs::path root = fuzz::scratch_folder() / "screens";
    const fs::path journals = root / "Journals";
    const fs::path journal = journals / "MyJournal.ovj";
    const fs::path exports = root / "Export";
    fs::remove_all(root);
    fs::create_directories((journals / PICTURE).parent_path());
    fuzz::write_seed(journals / PICTURE, parts[2]);
    fuzz::write_seed(root / "outside.png", parts[2]);

    {
        JournalManager store(journals / "journal.json", false);
        (void)store.create_ovj(journal);
        (void)store.save_context_entry(closed_trade(), storage::TimeValue("2024-01-02T11:00:00Z"));
    }
    store_screenshots(journal, parts[0], parts[1]);

    const std::string journal_bytes = fuzz::read_text(journal);
    ui::QtImageCodec codec;
    AIExportManager exporter(journal, codec, "1.0.0");
    exporter.set_clock([] { return core::UtcTime{std::chrono::hours(473'458)}; });
    AIExportResult result;
    bool exported = false;
    fuzz::allow_errors<JournalValueError, OvjDatabaseError>([&] {
        result = exporter.export_package(exports);
        exported = true;
    });
    fuzz::require(fuzz::read_text(journal) == journal_bytes, "the export never changes the journal");
    if (!exported) return 0;
    fuzz::require(result.trades_exported == 1, "the closed trade is exported");
    std::vector<fs::path> left;
    for (const auto& item : fs::directory_iterator(exports)) left.push_back(item.path());
    fuzz::require(left.size() == 1 && left.front() == result.zip_path, "the export leaves only its archive");

    const Archive archive = read_archive(result.zip_path);
    std::int64_t pictures = 0;
    for (const auto& [name, text] : archive) pictures += name.ends_with(".jpg") ? 1 : 0;
    const auto manifest = archive.find(std::string(AI_PACKAGE_NAME) + "/manifest.json");
    fuzz::require(manifest != archive.end() &&
                      core::parse_json(manifest->second).at("total_screenshots").get<std::int64_t>() == pictures,
                  "the archive holds the pictures its manifest counts");
    return 0;
}
