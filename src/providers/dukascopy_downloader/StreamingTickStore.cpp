// providers/dukascopy_downloader/StreamingTickStore.cpp
//
// Spill file layout (native byte order, read only by this store): the 8 bytes
// "TAVSPL01", the row count as a 64-bit integer, one byte of flags for the
// volume, bid volume and ask volume columns that are present (bits 0, 1, 2),
// then time, bid, ask, mid and the present volume columns one after another,
// each as `rows` 8-byte values.
#include "providers/dukascopy_downloader/StreamingTickStore.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Errors.hpp"

namespace tav::providers::dukascopy {

namespace {

constexpr char MAGIC[8] = {'T', 'A', 'V', 'S', 'P', 'L', '0', '1'};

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

}  // namespace

StreamingTickStore::StreamingTickStore(StageProfiler* profiler) : profiler_(profiler) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dukascopy_ticks_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        core::throw_os_error("Cannot create staging folder", pattern, errno);
    }
    folder_ = pattern;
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
    row_count_ += frame.size();
    pending_.push_back(std::move(frame));
    if (pending_.size() >= BATCH_SIZE) {
        spill();
    }
}

HourTickTable StreamingTickStore::take_spare_table() {
    if (spare_.empty()) {
        return {};
    }
    HourTickTable table = std::move(spare_.back());
    spare_.pop_back();
    return table;
}

void StreamingTickStore::spill() {
    if (pending_.empty()) {
        return;
    }
    if (folder_.empty()) {
        throw core::RuntimeError("The staging store is closed");
    }
    const auto started = SteadyClock::now();
    // Tables that disagree on their volume columns are joined in memory
    // first; otherwise they are written one after another per column, which
    // is the same file without building the joined table.
    const auto& first = pending_.front().frame;
    const bool uniform = std::all_of(pending_.begin(), pending_.end(), [&](const HourTickTable& t) {
        return t.frame.volume.has_value() == first.volume.has_value() &&
               t.frame.bid_volume.has_value() == first.bid_volume.has_value() &&
               t.frame.ask_volume.has_value() == first.ask_volume.has_value();
    });
    if (!uniform) {
        HourTickTable joined;
        for (const auto& table : pending_) {
            joined.append(table);
        }
        pending_.assign(1, std::move(joined));
    }
    std::uint64_t rows = 0;
    for (const auto& table : pending_) {
        rows += table.size();
    }
    const auto& shape = pending_.front().frame;
    const unsigned char flags = static_cast<unsigned char>((shape.volume ? 1 : 0) | (shape.bid_volume ? 2 : 0) |
                                                           (shape.ask_volume ? 4 : 0));
    const auto path = folder_ / spill_name(spill_files_.size());
    const std::string text = path.string();
    {
        File out{std::fopen(text.c_str(), "wb")};
        if (out.handle == nullptr) {
            core::throw_os_error("Cannot create spill file", text, errno);
        }
        if (std::fwrite(MAGIC, 1, sizeof MAGIC, out.handle) != sizeof MAGIC ||
            std::fwrite(&rows, sizeof rows, 1, out.handle) != 1 || std::fwrite(&flags, 1, 1, out.handle) != 1) {
            core::throw_os_error("Cannot write spill file", text, errno);
        }
        for (const auto& table : pending_) {
            write_column(out.handle, table.frame.time, text);
        }
        for (auto column : {&storage::VAZATickFrame::bid, &storage::VAZATickFrame::ask}) {
            for (const auto& table : pending_) {
                write_column(out.handle, table.frame.*column, text);
            }
        }
        for (const auto& table : pending_) {
            write_column(out.handle, table.mid, text);
        }
        for (auto column : {&storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume,
                            &storage::VAZATickFrame::ask_volume}) {
            if (shape.*column) {
                for (const auto& table : pending_) {
                    write_column(out.handle, *(table.frame.*column), text);
                }
            }
        }
        const int closed = std::fclose(out.handle);
        out.handle = nullptr;
        if (closed != 0) {
            core::throw_os_error("Cannot write spill file", text, errno);
        }
    }
    spill_files_.push_back(path);
    for (auto& table : pending_) {
        if (spare_.size() < BATCH_SIZE) {
            spare_.push_back(std::move(table));
        }
    }
    pending_.clear();
    profile("streaming_chunk_write", seconds_since(started));
}

HourTickTable StreamingTickStore::read(const std::filesystem::path& file) const {
    const std::string text = file.string();
    File in{std::fopen(text.c_str(), "rb")};
    if (in.handle == nullptr) {
        core::throw_os_error("Cannot open spill file", text, errno);
    }
    char magic[sizeof MAGIC];
    std::uint64_t rows = 0;
    unsigned char flags = 0;
    if (std::fread(magic, 1, sizeof magic, in.handle) != sizeof magic ||
        std::memcmp(magic, MAGIC, sizeof MAGIC) != 0 || std::fread(&rows, sizeof rows, 1, in.handle) != 1 ||
        std::fread(&flags, 1, 1, in.handle) != 1) {
        throw core::OsError("Spill file '" + text + "' is damaged");
    }
    HourTickTable table;
    read_column(in.handle, table.frame.time, rows, text);
    read_column(in.handle, table.frame.bid, rows, text);
    read_column(in.handle, table.frame.ask, rows, text);
    read_column(in.handle, table.mid, rows, text);
    unsigned char bit = 1;
    for (auto column : {&storage::VAZATickFrame::volume, &storage::VAZATickFrame::bid_volume,
                        &storage::VAZATickFrame::ask_volume}) {
        if ((flags & bit) != 0) {
            read_column(in.handle, (table.frame.*column).emplace(), rows, text);
        }
        bit = static_cast<unsigned char>(bit << 1);
    }
    return table;
}

void StreamingTickStore::iter_dataframes(const std::function<void(HourTickTable&)>& visit) {
    spill();
    for (const auto& file : spill_files_) {
        HourTickTable table = read(file);
        visit(table);
    }
}

HourTickTable StreamingTickStore::to_dataframe() {
    const auto started = SteadyClock::now();
    struct Profile {
        const StreamingTickStore& store;
        SteadyClock::time_point started;
        ~Profile() { store.profile("streaming_chunk_load", seconds_since(started)); }
    } timing{*this, started};
    spill();
    HourTickTable all;
    all.reserve(row_count_);
    for (const auto& file : spill_files_) {
        all.append(read(file));
    }
    return all;
}

void StreamingTickStore::close() {
    const auto started = SteadyClock::now();
    pending_.clear();
    spare_.clear();
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        folder_.clear();
        spill_files_.clear();
        profile("cleanup", seconds_since(started));
        if (error) {
            throw core::OsError("Cannot remove staging folder: " + error.message());
        }
    }
}

}  // namespace tav::providers::dukascopy
