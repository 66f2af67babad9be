// core/CsvReader.cpp
#include "core/CsvReader.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core/Errors.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tav::core {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

//! Bytes a stop mask covers.
constexpr std::size_t STOP_BLOCK = 64;

//! The stop bytes (delimiter, '\n', '\r') among the STOP_BLOCK bytes at `data`,
//! bit i for byte i.
std::uint64_t csv_stop_mask(const char* data, char delimiter) noexcept {
#if defined(__SSE2__)
    const __m128i delimiters = _mm_set1_epi8(delimiter);
    const __m128i line_feeds = _mm_set1_epi8('\n');
    const __m128i returns = _mm_set1_epi8('\r');
    std::uint64_t mask = 0;
    for (std::size_t part = 0; part < STOP_BLOCK / 16; ++part) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + part * 16));
        const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(block, delimiters),
                                           _mm_or_si128(_mm_cmpeq_epi8(block, line_feeds), _mm_cmpeq_epi8(block, returns)));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(stops))) << (part * 16);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < STOP_BLOCK; ++i) {
        const char c = data[i];
        if (c == delimiter || c == '\n' || c == '\r') {
            mask |= std::uint64_t{1} << i;
        }
    }
    return mask;
#endif
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("Cannot read " + path.string(), errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw_os_error("Cannot read " + path.string(), error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw OsError("Cannot read " + path.string() + ": not a regular file");
    }
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ > 0) {
        void* address = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            throw_os_error("Cannot read " + path.string(), error);
        }
        // Readers walk the file once from front to back.
        (void)::madvise(address, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const char*>(address);
        mapped_ = true;
    }
    // The mapping keeps the file's pages reachable; the descriptor is not needed.
    ::close(fd);
}

MappedFile::~MappedFile() { release(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      path_(std::move(other.path_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        released_ = std::exchange(other.released_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        path_ = std::move(other.path_);
    }
    return *this;
}

void MappedFile::release() noexcept {
    if (mapped_) {
        ::munmap(const_cast<char*>(data_), size_);
    }
    data_ = nullptr;
    size_ = 0;
    released_ = 0;
    mapped_ = false;
}

void MappedFile::release_before(std::size_t offset) noexcept {
    if (!mapped_) {
        return;
    }
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = std::min(offset, size_) / page * page;
    if (end < released_) {
        // A new pass from the front: the pages it has read again go back too.
        released_ = 0;
    }
    if (end > released_) {
        // The mapping starts on a page boundary, so [released_, end) is whole pages.
        (void)::madvise(const_cast<char*>(data_) + released_, end - released_, MADV_DONTNEED);
        released_ = end;
    }
}

CsvReader::CsvReader(std::string_view text, CsvOptions options) : text_(text), options_(options) {
    if (text_.starts_with(UTF8_BOM)) {
        pos_ = UTF8_BOM.size();
    }
}

bool CsvReader::at_end() const noexcept {
    if (!options_.skip_blank_lines) {
        return pos_ >= text_.size();
    }
    for (std::size_t i = pos_; i < text_.size(); ++i) {
        if (text_[i] != '\n' && text_[i] != '\r') {
            return false;
        }
    }
    return true;
}

bool CsvReader::consume_line_end() noexcept {
    if (pos_ >= text_.size()) {
        return false;
    }
    if (text_[pos_] == '\r') {
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') {
            ++pos_;
        }
        ++line_;
        return true;
    }
    if (text_[pos_] == '\n') {
        ++pos_;
        ++line_;
        return true;
    }
    return false;
}

void CsvReader::skip_blank_lines() noexcept {
    while (consume_line_end()) {
    }
}

bool CsvReader::next() {
    fields_.clear();
    scratch_.clear();
    if (options_.skip_blank_lines) {
        skip_blank_lines();
    }
    if (pos_ >= text_.size()) {
        return false;
    }
    record_line_ = line_;
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    for (;;) {
        if (pos_ < size && data[pos_] == '"') {
            read_quoted();
        } else {
            const std::size_t begin = pos_;
            const std::uint64_t rest = begin >= stop_begin_ && begin < stop_end_ ? stop_mask_ >> (begin - stop_begin_) : 0;
            pos_ = rest != 0 ? begin + static_cast<std::size_t>(__builtin_ctzll(rest)) : unquoted_field_end(begin);
            fields_.push_back(Field{begin, pos_ - begin, false});
        }
        if (pos_ < size && data[pos_] == options_.delimiter) {
            ++pos_;
            continue;
        }
        consume_line_end();
        return true;
    }
}

std::size_t CsvReader::unquoted_field_end(std::size_t at) noexcept {
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    for (;;) {
        if (at >= stop_begin_ && at < stop_end_) {
            const std::uint64_t rest = stop_mask_ >> (at - stop_begin_);
            if (rest != 0) {
                return at + static_cast<std::size_t>(__builtin_ctzll(rest));
            }
            at = stop_end_;
        }
        if (size - at < STOP_BLOCK) {
            // The last bytes of the text, fewer than a block: one at a time.
            while (at < size) {
                const char c = data[at];
                if (c == options_.delimiter || c == '\n' || c == '\r') {
                    break;
                }
                ++at;
            }
            return at;
        }
        stop_begin_ = at;
        stop_end_ = at + STOP_BLOCK;
        stop_mask_ = csv_stop_mask(data + at, options_.delimiter);
    }
}

void CsvReader::read_quoted() {
    const std::size_t size = text_.size();
    const std::int64_t opened_on = line_;
    ++pos_;  // the opening quote
    std::size_t segment = pos_;
    std::size_t scratch_begin = 0;
    bool in_scratch = false;
    for (;;) {
        const std::size_t quote = text_.find('"', pos_);
        if (quote == std::string_view::npos) {
            throw ValueError("CSV text ends inside a quoted field that starts on line " + std::to_string(opened_on) +
                             ".");
        }
        line_ += std::count(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                            text_.begin() + static_cast<std::ptrdiff_t>(quote), '\n');
        if (quote + 1 < size && text_[quote + 1] == '"') {
            // A doubled quote: keep one and go on inside the field.
            if (!in_scratch) {
                scratch_begin = scratch_.size();
                in_scratch = true;
            }
            scratch_.append(text_.substr(segment, quote + 1 - segment));
            pos_ = quote + 2;
            segment = pos_;
            continue;
        }
        // The closing quote; anything up to the next delimiter belongs to the field.
        const std::size_t content_end = quote;
        pos_ = quote + 1;
        const std::size_t tail = pos_;
        while (pos_ < size && text_[pos_] != options_.delimiter && text_[pos_] != '\n' && text_[pos_] != '\r') {
            ++pos_;
        }
        if (!in_scratch && tail == pos_) {
            fields_.push_back(Field{segment, content_end - segment, false});
            return;
        }
        if (!in_scratch) {
            scratch_begin = scratch_.size();
        }
        scratch_.append(text_.substr(segment, content_end - segment));
        scratch_.append(text_.substr(tail, pos_ - tail));
        fields_.push_back(Field{scratch_begin, scratch_.size() - scratch_begin, true});
        return;
    }
}

}  // namespace tav::core
