// storage/OVTBinaryWriter.cpp
#include "storage/OVTBinaryWriter.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/IsoTime.hpp"
#include "core/LittleEndian.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

core::Json with_defaults(core::Json metadata, std::uint32_t chunk_size) {
    if (!metadata.is_object()) {
        throw core::TypeError("VAZA metadata must be a JSON object.");
    }
    if (!metadata.contains("format_version")) {
        metadata["format_version"] = vaza::FORMAT_VERSION;
    }
    if (!metadata.contains("chunk_size")) {
        metadata["chunk_size"] = chunk_size;
    }
    if (!metadata.contains("creation_timestamp")) {
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        metadata["creation_timestamp"] = core::format_iso_utc(core::UtcTime{now});
    }
    return metadata;
}

std::array<std::byte, vaza::HEADER_SIZE> encode_header(std::uint32_t metadata_length, std::uint32_t chunk_size,
                                                       std::uint64_t tick_count, std::uint64_t index_offset,
                                                       std::uint64_t index_count) {
    std::array<std::byte, vaza::HEADER_SIZE> bytes{};
    core::SpanByteWriter out(bytes);
    out.write_bytes(vaza::MAGIC);
    out.write_u16(vaza::FORMAT_VERSION);
    out.write_u16(vaza::HEADER_SIZE);
    out.write_u32(metadata_length);
    out.write_u32(chunk_size);
    out.write_u16(vaza::TICK_RECORD_SIZE);
    out.write_u16(0);  // flags
    out.write_u32(0);  // reserved
    out.write_u64(tick_count);
    out.write_u64(index_offset);
    out.write_u64(index_count);
    out.write_zeros(16);
    return bytes;
}

void write_record_bytes(core::FileWriter& out, std::span<const VAZATickRecord> records) {
    if constexpr (std::endian::native == std::endian::little) {
        out.write(std::as_bytes(records));
    } else {
        std::array<std::byte, vaza::TICK_RECORD_SIZE> bytes{};
        for (const auto& record : records) {
            core::SpanByteWriter field(bytes);
            field.write_i64(record.timestamp_ns);
            field.write_f64(record.bid);
            field.write_f64(record.ask);
            field.write_f64(record.volume);
            out.write(bytes);
        }
    }
}

}  // namespace

OVTBinaryWriter::OVTBinaryWriter(fs::path path, core::Json metadata, std::uint32_t chunk_size)
    : path_(std::move(path)),
      chunk_size_(chunk_size == 0 ? vaza::DEFAULT_CHUNK_SIZE : chunk_size) {
    if (chunk_size_ > MAX_CHUNK_SIZE) {
        throw core::ValueError("VAZA chunk size is too large: " + std::to_string(chunk_size_));
    }
    metadata_ = with_defaults(std::move(metadata), chunk_size_);
}

OVTBinaryWriter::OVTBinaryWriter(core::FileWriter& target, core::Json metadata, std::uint32_t chunk_size)
    : OVTBinaryWriter(target.path(), std::move(metadata), chunk_size) {
    attached_ = &target;
}

OVTBinaryWriter::~OVTBinaryWriter() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; the file is left for its owner to validate or discard.
    }
}

void OVTBinaryWriter::open() {
    if (open_) {
        return;
    }
    tick_count_ = 0;
    index_.clear();
    try {
        const std::string encoded = core::dump_json(metadata_, core::JsonStyle::compact_sorted());
        if (encoded.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw OVTBinaryFormatError("VAZA metadata is too large.");
        }
        if (attached_ != nullptr) {
            if (attached_->position() != 0) {
                throw core::RuntimeError("VAZA writer target must be empty: " + path_.string());
            }
            out_ = attached_;
        } else {
            if (path_.has_parent_path()) {
                fs::create_directories(path_.parent_path());
            }
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                const int error = errno;
                const std::string message = "Could not create '" + path_.string() + "': " + std::strerror(error);
                if (error == ENOENT) {
                    throw core::FileNotFoundError(message);
                }
                throw core::OsError(message);
            }
            owned_.emplace(fd, path_);
            out_ = &*owned_;
        }
        open_ = true;
        metadata_length_ = static_cast<std::uint32_t>(encoded.size());
        out_->write(encode_header(metadata_length_, chunk_size_, 0, 0, 0));
        out_->write(encoded);
    } catch (...) {
        try {
            close();
        } catch (...) {
            // The first error is the one that matters.
        }
        throw;
    }
}

void OVTBinaryWriter::require_open() const {
    if (!open_) {
        throw OVTBinaryFormatError("Writer is not open.");
    }
}

void OVTBinaryWriter::write_dataframe(const VAZATickFrame& ticks) {
    require_open();
    const std::size_t rows = ticks.size();
    const auto same_length = [rows](const std::optional<std::vector<double>>& column) {
        return !column || column->size() == rows;
    };
    if (ticks.bid.size() != rows || ticks.ask.size() != rows || !same_length(ticks.volume) ||
        !same_length(ticks.bid_volume) || !same_length(ticks.ask_volume)) {
        throw core::ValueError("VAZA tick table columns differ in length.");
    }
    if (rows == 0) {
        return;
    }
    scratch_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        double volume;
        if (ticks.volume) {
            volume = (*ticks.volume)[i];
        } else {
            volume = (ticks.bid_volume ? (*ticks.bid_volume)[i] : 0.0) +
                     (ticks.ask_volume ? (*ticks.ask_volume)[i] : 0.0);
        }
        scratch_[i] = VAZATickRecord{core::epoch_ns(ticks.time[i]), ticks.bid[i], ticks.ask[i], volume};
    }
    write_records(scratch_);
}

void OVTBinaryWriter::write_ticks(std::span<const Tick> ticks) {
    require_open();
    scratch_.resize(ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const Tick& tick = ticks[i];
        scratch_[i] = VAZATickRecord{core::epoch_ns(tick.timestamp()), tick.bid(), tick.ask(), tick.volume()};
    }
    write_records(scratch_);
}

void OVTBinaryWriter::write_records(std::span<const VAZATickRecord> records) {
    require_open();
    for (std::size_t at = 0; at < records.size(); at += chunk_size_) {
        write_chunk(records.subspan(at, std::min<std::size_t>(chunk_size_, records.size() - at)));
    }
}

void OVTBinaryWriter::write_chunk(std::span<const VAZATickRecord> slice) {
    if (index_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw OVTBinaryFormatError("VAZA container holds too many chunks.");
    }
    VAZAIndexEntry entry;
    entry.chunk_number = static_cast<std::uint32_t>(index_.size());
    entry.tick_start = tick_count_;
    entry.tick_count = static_cast<std::uint32_t>(slice.size());
    // The first and last record, not the extremes: the writer keeps table order.
    entry.start_ns = slice.front().timestamp_ns;
    entry.end_ns = slice.back().timestamp_ns;
    entry.file_offset = out_->position();
    entry.data_bytes = static_cast<std::uint32_t>(slice.size() * vaza::TICK_RECORD_SIZE);

    std::array<std::byte, vaza::CHUNK_HEADER_SIZE> header{};
    core::SpanByteWriter out(header);
    out.write_bytes(vaza::CHUNK_MARKER);
    out.write_u32(entry.chunk_number);
    out.write_u32(entry.tick_count);
    out.write_i64(entry.start_ns);
    out.write_i64(entry.end_ns);
    out.write_u32(entry.data_bytes);
    out.write_u32(0);  // reserved
    out_->write(header);
    write_record_bytes(*out_, slice);

    index_.push_back(entry);
    tick_count_ += slice.size();
}

void OVTBinaryWriter::finalise() {
    const std::uint64_t index_offset = out_->position();
    std::array<std::byte, vaza::INDEX_RECORD_SIZE> record{};
    for (const auto& entry : index_) {
        core::SpanByteWriter out(record);
        out.write_u32(entry.chunk_number);
        out.write_u64(entry.tick_start);
        out.write_u32(entry.tick_count);
        out.write_i64(entry.start_ns);
        out.write_i64(entry.end_ns);
        out.write_u64(entry.file_offset);
        out.write_u32(entry.data_bytes);
        out_->write(record);
    }
    out_->write_at(0, encode_header(metadata_length_, chunk_size_, tick_count_, index_offset, index_.size()));
}

void OVTBinaryWriter::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    core::FileWriter* out = std::exchange(out_, nullptr);
    try {
        if (out != nullptr) {
            out_ = out;
            finalise();
            out_ = nullptr;
            if (owned_) {
                owned_->close();
            } else {
                out->flush();
            }
        }
    } catch (...) {
        out_ = nullptr;
        owned_.reset();  // abandons the descriptor; the error tells the caller the file is unusable
        throw;
    }
    owned_.reset();
}

}  // namespace tav::storage
