// providers/dukascopy_downloader/StreamingTickStore.cpp
//
// Spill file layout (native byte order, read only by this store): the 8 bytes
// "TAVSPL02", then every table appended to the file one after another, each
// as its row count (a 64-bit integer), one byte of flags for the volume, bid
// volume and ask volume columns that are present (bits 0, 1, 2), then time,
// bid, ask, mid and the present volume columns, each as `rows` 8-byte values.
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/Errors.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr char MAGIC[8] = {'T', 'A', 'V', 'S', 'P', 'L', '0', '2'};

// "ticks_" and six digits, then ".bin".
bool is_spill_name(std::string_view name) noexcept {
    constexpr std::string_view HEAD = "ticks_";
    constexpr std::string_view TAIL = ".bin";
    if (name.size() != HEAD.size() + 6 + TAIL.size() || !name.starts_with(HEAD) || !name.ends_with(TAIL)) {
        return false;
    }
    const std::string_view digits = name.substr(HEAD.size(), 6);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

using SteadyClock = std::chrono::steady_clock;

double seconds_since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

struct File {
    std::FILE* handle = nullptr;
    ~File() {
        if (handle != nullptr) {
            std::fclose(handle);
        }
    }
};

template <typename T>
void write_column(std::FILE* out, const std::vector<T>& column, const std::string& path) {
    if (!column.empty() && std::fwrite(column.data(), sizeof(T), column.size(), out) != column.size()) {
        core::throw_os_error("Cannot write spill file", path, errno);
    }
}

template <typename T>
void read_column(std::FILE* in, std::vector<T>& column, std::size_t rows, const std::string& path) {
    column.resize(rows);
    if (rows != 0 && std::fread(column.data(), sizeof(T), rows, in) != rows) {
        throw core::OsError("Spill file '" + path + "' is truncated");
    }
}

std::string spill_name(std::size_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "ticks_%06zu.bin", index);
    return name;
}

unsigned char volume_flags(const storage::VAZATickFrame& frame) {
    return static_cast<unsigned char>((frame.volume ? 1 : 0) | (frame.bid_volume ? 2 : 0) |
                                      (frame.ask_volume ? 4 : 0));
}

constexpr std::optional<std::vector<double>> storage::VAZATickFrame::*VOLUME_COLUMNS[] = {
    &storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume, &storage::VAZATickFrame::ask_volume};

}  // namespace

StreamingTickStore::StreamingTickStore(StageProfiler* profiler) : profiler_(profiler) {
    // Held from the start: the start-up sweep of another program never takes it.
    core::HeldWorkingFolder staging =
        core::create_held_working_folder(std::filesystem::temp_directory_path(), staging_folder_scheme());
    folder_ = std::move(staging.path);
    hold_ = std::move(staging.hold);
}

std::size_t StreamingTickStore::remove_stale_folders() {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(error);
    if (error) {
        return 0;
    }
    return core::remove_stale_working_folders(parent, staging_folder_scheme());
}

const core::WorkingFolderScheme& StreamingTickStore::staging_folder_scheme() {
    // Folders of releases before the mark hold spill files of the first two
    // layouts ("TAVSPL01", "TAVSPL02") only.
    static const core::WorkingFolderScheme scheme{"dukascopy_ticks_", is_spill_name, "TAVSPL0"};
    return scheme;
}

StreamingTickStore::~StreamingTickStore() {
    try {
        close();
    } catch (...) {
        // The folder is in the system's temporary location; nothing more can be done here.
    }
}

void StreamingTickStore::profile(const char* stage, double seconds) const {
    if (profiler_ != nullptr) {
        profiler_->add(stage, seconds);
    }
}

void StreamingTickStore::append(HourTickTable frame) {
    if (frame.empty()) {
        return;
    }
    if (folder_.empty()) {
        appended_after_close_ = true;
        return;
    }
    const auto started = SteadyClock::now();
    const auto& f = frame.frame;
    const unsigned char flags = volume_flags(f);
    const auto [earliest, latest] = std::minmax_element(f.time.begin(), f.time.end());
    if (open_ == nullptr) {
        current_ = SpillFile{folder_ / spill_name(files_.size()), 0, 0, flags, true};
        open_ = std::fopen(current_.path.string().c_str(), "wb");
        if (open_ == nullptr) {
            core::throw_os_error("Cannot create spill file", current_.path.string(), errno);
        }
        if (std::fwrite(MAGIC, 1, sizeof MAGIC, open_) != sizeof MAGIC) {
            core::throw_os_error("Cannot write spill file", current_.path.string(), errno);
        }
        current_write_seconds_ = 0.0;
    }
    const std::string text = current_.path.string();
    const std::uint64_t rows = frame.size();
    if (std::fwrite(&rows, sizeof rows, 1, open_) != 1 || std::fwrite(&flags, 1, 1, open_) != 1) {
        core::throw_os_error("Cannot write spill file", text, errno);
    }
    write_column(open_, f.time, text);
    write_column(open_, f.bid, text);
    write_column(open_, f.ask, text);
    write_column(open_, frame.mid, text);
    for (const auto column : VOLUME_COLUMNS) {
        if (f.*column) {
            write_column(open_, *(f.*column), text);
        }
    }
    current_.in_parts = current_.in_parts && flags == current_.flags && (!latest_ || *earliest > *latest_);
    latest_ = latest_ ? std::max(*latest_, *latest) : *latest;
    ++current_.tables;
    current_.rows += frame.size();
    row_count_ += frame.size();
    spare_ = std::move(frame);
    current_write_seconds_ += seconds_since(started);
    if (current_.tables >= BATCH_SIZE) {
        finish_spill_file();
    }
}

HourTickTable StreamingTickStore::take_spare_table() { return std::exchange(spare_, HourTickTable{}); }

void StreamingTickStore::close_open_file() noexcept {
    if (open_ != nullptr) {
        std::fclose(open_);
        open_ = nullptr;
    }
}

void StreamingTickStore::start_reading() {
    finish_spill_file();
    // Reading starts the publication: no hour is decoded into the spare table any more.
    spare_ = HourTickTable{};
}

void StreamingTickStore::finish_spill_file() {
    if (appended_after_close_) {
        throw core::RuntimeError("The staging store is closed");
    }
    if (open_ == nullptr) {
        return;
    }
    const auto started = SteadyClock::now();
    const int closed = std::fclose(open_);
    open_ = nullptr;
    if (closed != 0) {
        core::throw_os_error("Cannot write spill file", current_.path.string(), errno);
    }
    files_.push_back(current_);
    spill_files_.push_back(current_.path);
    profile("streaming_chunk_write", current_write_seconds_ + seconds_since(started));
}

void StreamingTickStore::read(const SpillFile& file, HourTickTable& table,
                              const std::function<void(HourTickTable&)>& visit) const {
    const std::string text = file.path.string();
    File in{std::fopen(text.c_str(), "rb")};
    if (in.handle == nullptr) {
        core::throw_os_error("Cannot open spill file", text, errno);
    }
    char magic[sizeof MAGIC];
    if (std::fread(magic, 1, sizeof magic, in.handle) != sizeof magic ||
        std::memcmp(magic, MAGIC, sizeof MAGIC) != 0) {
        throw core::OsError("Spill file '" + text + "' is damaged");
    }
    for (std::size_t t = 0; t < file.tables; ++t) {
        std::uint64_t rows = 0;
        unsigned char flags = 0;
        if (std::fread(&rows, sizeof rows, 1, in.handle) != 1 || std::fread(&flags, 1, 1, in.handle) != 1) {
            throw core::OsError("Spill file '" + text + "' is damaged");
        }
        read_column(in.handle, table.frame.time, rows, text);
        read_column(in.handle, table.frame.bid, rows, text);
        read_column(in.handle, table.frame.ask, rows, text);
        read_column(in.handle, table.mid, rows, text);
        unsigned char bit = 1;
        for (const auto column : VOLUME_COLUMNS) {
            auto& target = table.frame.*column;
            if ((flags & bit) != 0) {
                if (!target) {
                    target.emplace();
                }
                read_column(in.handle, *target, rows, text);
            } else {
                target.reset();
            }
            bit = static_cast<unsigned char>(bit << 1);
        }
        visit(table);
    }
}

HourTickTable StreamingTickStore::read_whole(const SpillFile& file) const {
    if (file.tables == 1) {
        HourTickTable only;
        read(file, only, [](HourTickTable&) {});
        return only;
    }
    HourTickTable whole;
    whole.reserve(file.rows);
    HourTickTable part;
    read(file, part, [&](HourTickTable& table) { whole.append(table); });
    return whole;
}

void StreamingTickStore::iter_dataframes(const std::function<void(HourTickTable&)>& visit) {
    start_reading();
    for (const auto& file : files_) {
        HourTickTable table = read_whole(file);
        visit(table);
    }
}

void StreamingTickStore::iter_batch_parts(const std::function<void(HourTickTable&, bool)>& visit) {
    start_reading();
    HourTickTable part;
    for (const auto& file : files_) {
        if (!file.in_parts) {
            HourTickTable table = read_whole(file);
            visit(table, true);
            continue;
        }
        std::size_t handed = 0;
        read(file, part, [&](HourTickTable& table) { visit(table, ++handed == file.tables); });
    }
}

HourTickTable StreamingTickStore::to_dataframe() {
    const auto started = SteadyClock::now();
    struct Profile {
        const StreamingTickStore& store;
        SteadyClock::time_point started;
        ~Profile() { store.profile("streaming_chunk_load", seconds_since(started)); }
    } timing{*this, started};
    start_reading();
    HourTickTable all;
    all.reserve(row_count_);
    HourTickTable part;
    for (const auto& file : files_) {
        read(file, part, [&](HourTickTable& table) { all.append(table); });
    }
    return all;
}

void StreamingTickStore::close() {
    const auto started = SteadyClock::now();
    close_open_file();
    spare_ = HourTickTable{};
    if (!folder_.empty()) {
        hold_.release();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        folder_.clear();
        spill_files_.clear();
        files_.clear();
        profile("cleanup", seconds_since(started));
        if (error) {
            throw core::OsError("Cannot remove staging folder: " + error.message());
        }
    }
}

}  // namespace tav::providers::dukascopy
