// fuzz/support/FuzzInput.hpp
//
// What every fuzz target shares: the input as a file of the process's own
// scratch folder (for readers that take a path), and the reader's contract
// as code: an input ends in a value or in one of the reader's own errors,
// and anything else escapes to libFuzzer, which reports it as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace tav::fuzz {

//! A folder of this process's own under the temporary folder, made once and
//! removed at exit.
inline const std::filesystem::path& scratch_folder() {
    struct Folder {
        std::filesystem::path path;
        Folder() : path(std::filesystem::temp_directory_path() / ("tav-fuzz-" + std::to_string(::getpid()))) {
            std::filesystem::remove_all(path);
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

//! A file's bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

//! The input written to `name` in the scratch folder; returns its path.
inline std::filesystem::path input_file(const std::uint8_t* data, std::size_t size, std::string_view name) {
    const std::filesystem::path path = scratch_folder() / name;
    write_file(path, {data, size});
    return path;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

//! A target that reads several files takes them from one input, split at
//! form feeds: `count` parts, the last holding the rest of the input (form
//! feeds included); parts the input lacks are empty.
inline std::vector<std::string_view> split_parts(std::string_view input, std::size_t count) {
    std::vector<std::string_view> parts;
    parts.reserve(count);
    while (parts.size() + 1 < count) {
        const std::size_t end = input.find('\f');
        if (end == std::string_view::npos) break;
        parts.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

//! A broken rule of the reader's contract ends the target as a crash, which
//! libFuzzer reports with the input; `rule` says what broke.
inline void require(bool holds, std::string_view rule) {
    if (!holds) {
        std::cerr << "broken: " << rule << std::endl;
        std::abort();
    }
}

//! Runs `read`; an error of one of the `Allowed` families ends it quietly,
//! every other exception leaves the target.
template <typename Read>
void allow_errors(Read&& read) {
    read();
}

template <typename First, typename... Rest, typename Read>
void allow_errors(Read&& read) {
    try {
        allow_errors<Rest...>(read);
    } catch (const First&) {
    }
}

//! Seeds: when the environment names a folder in TAV_FUZZ_WRITE_SEEDS, the
//! target's `write` fills it with inputs made by the code's own writers and
//! the program ends; otherwise nothing happens. Call from LLVMFuzzerInitialize.
template <typename Write>
void write_seeds_when_asked(Write&& write) {
    const char* folder = std::getenv("TAV_FUZZ_WRITE_SEEDS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    const std::filesystem::path path(folder);
    std::filesystem::create_directories(path);
    write(path);
    std::exit(0);
}

//! A seed file of `text`.
inline void write_seed(const std::filesystem::path& path, std::string_view text) {
    write_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

//! A seed file copied from a file a writer made.
inline void copy_seed(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace tav::fuzz
