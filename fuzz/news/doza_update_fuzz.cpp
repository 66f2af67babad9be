// A news update merged into the installed news.doza, which may be damaged or
// written by another version: the installed file is read, the incoming
// releases replace their stored ones or are appended, and the database is
// published again. Every input ends in the merged database or in the
// database's own error; a refused update leaves the installed file byte for
// byte and nothing beside it, and a merged one reads back with every incoming
// release, the identity of the installed one and no event lost.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "news/DOZAFormat.hpp"
#include "news/DOZAReader.hpp"
#include "news/DOZAWriter.hpp"
#include "news/FixtureNewsNormalizer.hpp"

namespace {

using namespace tav;
using namespace tav::news;
namespace fs = std::filesystem;

NormalizedNewsEvent release(const char* title, const char* currency, const char* forecast) {
    ProviderNormalizationContext context;
    context.provider_key = "fixture";
    context.generated_utc = core::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}};
    return FixtureNewsNormalizer().normalize(core::Json{{"provider_key", "fixture"},
                                                        {"title", title},
                                                        {"currency", currency},
                                                        {"impact", "High"},
                                                        {"time_status", "scheduled"},
                                                        {"local_date", "2026-03-11"},
                                                        {"local_time", "08:30"},
                                                        {"source_timezone", "America/New_York"},
                                                        {"forecast", forecast},
                                                        {"previous", "0.4%"}},
                                             context);
}

DOZAWriter fixed_writer() {
    return DOZAWriter(std::string(DOZA_GENERATOR_VERSION),
                      {[] { return std::string("5b1f6f0e-0000-4000-8000-000000000001"); },
                       [] { return core::UtcTime{std::chrono::sys_days{std::chrono::year{2026} / 3 / 12}}; }});
}

//! The incoming batch: a new release of the installed CPI and an event of its own.
std::vector<NormalizedNewsEvent> incoming() {
    return {release("US CPI", "USD", "0.5%"), release("ECB Rate Decision", "EUR", "4.0%")};
}

void write_seeds(const fs::path& folder) {
    const fs::path installed = fuzz::scratch_folder() / "seed";
    fs::create_directories(installed);
    (void)fixed_writer().write(std::vector<NormalizedNewsEvent>{release("US CPI", "USD", "0.3%"),
                                                                release("BoE Rate Decision", "GBP", "5.25%")},
                               installed);
    fuzz::copy_seed(DOZAWriter::database_file_for(installed), folder / "installed.doza");
    (void)fixed_writer().update(incoming(), installed);
    fuzz::copy_seed(DOZAWriter::database_file_for(installed), folder / "updated.doza");
}

std::vector<fs::path> folder_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path());
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = fuzz::scratch_folder() / "News";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = DOZAWriter::database_file_for(folder);
    fuzz::write_file(file, {data, size});

    std::optional<DOZADatabase> installed;
    fuzz::allow_errors<DOZADatabaseError>([&] { installed = DOZAReader().read(file); });
    const std::vector<NormalizedNewsEvent> batch = incoming();
    try {
        (void)fixed_writer().update(batch, folder);
    } catch (const DOZADatabaseError&) {
        fuzz::require(fuzz::read_text(file) == fuzz::as_text(data, size) && folder_files(folder).size() == 1,
                      "a refused update leaves the installed file as it was and nothing beside it");
        return 0;
    }
    fuzz::require(installed.has_value(), "only a database that reads is updated");
    fuzz::require(folder_files(folder).size() == 1, "an update leaves nothing beside the database");
    const DOZADatabase merged = DOZAReader().read(file);
    std::set<std::string> releases;
    for (const NormalizedNewsEvent& event : merged.events) releases.insert(event->release_id);
    for (const NormalizedNewsEvent& event : batch) {
        fuzz::require(releases.contains(event->release_id), "every incoming release is in the database");
    }
    fuzz::require(merged.events.size() >= installed->events.size() &&
                      merged.events.size() <= installed->events.size() + batch.size(),
                  "no installed event is lost");
    const core::Json* uuid = core::find_key(installed->metadata, "database_uuid");
    if (uuid != nullptr && uuid->is_string() && !uuid->get<std::string>().empty()) {
        fuzz::require(merged.metadata.at("database_uuid") == *uuid, "the database keeps its identity");
    }
    return 0;
}
