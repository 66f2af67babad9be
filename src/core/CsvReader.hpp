// core/CsvReader.hpp
//
// The project's one CSV reader, built for files of millions of rows: the file
// is memory-mapped, records are cut in place and fields come back as views
// into the mapped bytes, so reading a row allocates nothing. Only a quoted
// field with a doubled quote ("a ""b"" c") has to be rebuilt, and that goes
// into one scratch buffer the reader reuses.
//
// The grammar is RFC 4180 with the leniencies real exports need:
// - records end at "\r\n", "\n" or a lone "\r"; the last one may lack a line end;
// - a field that starts with '"' is quoted: delimiters and line breaks inside
//   it are data and "" stands for one quote; text between the closing quote
//   and the next delimiter is kept as it is (as spreadsheets do);
// - a quote inside an unquoted field is an ordinary character;
// - a UTF-8 byte-order mark before the first record is skipped;
// - empty lines are skipped unless asked otherwise.
// A quoted field still open at the end of the text is an error: the file is
// cut short and its last record cannot be trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tav::core {

//! A whole file, read-only and memory-mapped for as long as the object lives.
class MappedFile {
public:
    MappedFile() = default;
    //! Throws FileNotFoundError for a missing file, OsError for any other failure.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    [[nodiscard]] std::string_view text() const noexcept { return {data_, size_}; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

    //! Hands the whole pages before byte `offset` back to the kernel, for a
    //! reader that walks the file once from front to back: the text stays
    //! readable (a later read brings the pages back from the file) but no
    //! longer counts as this process's memory. An offset below an earlier
    //! one starts a new pass: its pages are handed back again as it goes.
    void release_before(std::size_t offset) noexcept;

private:
    void release() noexcept;

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t released_ = 0;
    bool mapped_ = false;
    std::filesystem::path path_;
};

struct CsvOptions {
    char delimiter = ',';
    bool skip_blank_lines = true;
};

//! Reads records one at a time from a text it does not own (keep the text,
//! for example a MappedFile, alive while reading). Field views stay valid
//! until the next call of next().
class CsvReader {
public:
    explicit CsvReader(std::string_view text, CsvOptions options = {});

    //! Reads the next record; false at the end of the text. Throws ValueError
    //! when the text ends inside a quoted field.
    bool next();

    //! Fields of the current record.
    [[nodiscard]] std::size_t size() const noexcept { return fields_.size(); }
    //! Field `index` of the current record; an empty view past the last field,
    //! so a short row reads as one with empty trailing fields.
    [[nodiscard]] std::string_view field(std::size_t index) const noexcept {
        if (index >= fields_.size()) {
            return {};
        }
        const Field& f = fields_[index];
        return {(f.in_scratch ? scratch_.data() : text_.data()) + f.begin, f.length};
    }
    [[nodiscard]] std::string_view operator[](std::size_t index) const noexcept { return field(index); }

    //! The 1-based line on which the current record starts.
    [[nodiscard]] std::int64_t line() const noexcept { return record_line_; }
    //! Bytes consumed so far (the offset of the next record).
    [[nodiscard]] std::size_t offset() const noexcept { return pos_; }
    [[nodiscard]] bool at_end() const noexcept;

private:
    struct Field {
        std::size_t begin = 0;
        std::size_t length = 0;
        bool in_scratch = false;
    };

    void skip_blank_lines() noexcept;
    //! Consumes a line end at pos_ if there is one; true when one was consumed.
    bool consume_line_end() noexcept;
    //! Where an unquoted field starting at `at` ends: the first delimiter, '\n'
    //! or '\r' at or after `at`, or the end of the text.
    std::size_t unquoted_field_end(std::size_t at) noexcept;
    void read_quoted();

    std::string_view text_;
    CsvOptions options_;
    std::size_t pos_ = 0;
    // Bit i of stop_mask_ is set when byte stop_begin_ + i is a delimiter or a
    // line-end byte, for the bytes [stop_begin_, stop_end_): each byte of the
    // text is compared once, however many fields it is cut into.
    std::size_t stop_begin_ = 0;
    std::size_t stop_end_ = 0;
    std::uint64_t stop_mask_ = 0;
    std::int64_t line_ = 1;
    std::int64_t record_line_ = 0;
    std::vector<Field> fields_;
    std::string scratch_;
};

}  // namespace tav::core
