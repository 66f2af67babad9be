// core/JsonArrayFileMirror.cpp
#include "core/JsonArrayFileMirror.hpp"

#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/StaleTemporaries.hpp"

namespace tav::core {

namespace fs = std::filesystem;

namespace {

const JsonStyle& file_style() {
    static const JsonStyle style = JsonStyle::indented(2);
    return style;
}

fs::path hidden_beside(const fs::path& path, std::string_view suffix) {
    std::string name(1, '.');
    name += path.filename().native();
    name += suffix;
    return path.parent_path() / name;
}

constexpr std::string_view OPENING = "[\n";
// The array's closing line, which an append moves behind the new members.
constexpr std::string_view CLOSING = "\n]";
constexpr std::string_view SEPARATOR = ",\n";
constexpr std::string_view EMPTY = "[]";

// Thrown inside a background write that forget() stopped.
struct WriteStopped {};

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

JsonArrayFileMirror::JsonArrayFileMirror(fs::path path)
    : path_(std::move(path)),
      spare_path_(hidden_beside(path_, ".spare")),
      kept_path_(hidden_beside(path_, ".spare.kept")) {
    (void)remove_stale_temporaries(path_);
}

JsonArrayFileMirror::~JsonArrayFileMirror() {
    if (worker_.joinable()) worker_.join();
}

std::size_t JsonArrayFileMirror::remove_stale_temporaries(const fs::path& path) {
    if (path.filename().empty()) return 0;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string file = path.filename().string();
    const std::string spare = hidden_beside(path, ".spare").filename().string();
    std::size_t removed = core::remove_stale_temporaries(
        folder, temp_names::hidden_unique(), [&](std::string_view of) { return of == file || of == spare; });
    // The published file's second name, linked while the spare replaced it.
    const fs::path kept = hidden_beside(path, ".spare.kept");
    const TempNameScheme kept_link(
        [kept](const fs::path&) { return kept; },
        [name = kept.filename().string(), file](std::string_view candidate) -> std::optional<TempFileOrigin> {
            if (candidate != name) return std::nullopt;
            return TempFileOrigin{file, std::nullopt};
        });
    removed += core::remove_stale_temporaries_of(path, kept_link);
    return removed;
}

std::string JsonArrayFileMirror::member_text(const Json& value) {
    // Dumped as the only member of an array, so the indentation is the file's:
    // "[\n" + member + "\n]".
    Json single = Json::array();
    single.push_back(value);
    const std::string text = dump_json(single, file_style());
    return text.substr(OPENING.size(), text.size() - OPENING.size() - CLOSING.size());
}

std::string JsonArrayFileMirror::file_text(std::size_t count, const MemberText& member) {
    if (count == 0) return std::string(EMPTY);
    std::string out(OPENING);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += SEPARATOR;
        out += member(i);
    }
    out += CLOSING;
    return out;
}

std::optional<JsonArrayFileMirror::Stamp> JsonArrayFileMirror::stamp_of(const fs::path& path) noexcept {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return Stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::uint64_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

bool JsonArrayFileMirror::still_as_left(const std::optional<Version>& version, const fs::path& path) const noexcept {
    return version && stamp_of(path) == version->stamp;
}

void JsonArrayFileMirror::forget() noexcept {
    if (worker_.joinable()) {
        cancel_ = true;
        worker_.join();
        cancel_ = false;
        worker_done_ = false;
        worker_error_ = nullptr;
    }
    noted_count_ = 0;
    noted_member_ = {};
    published_.reset();
    spare_.reset();
    missing_from_spare_.clear();
}

void JsonArrayFileMirror::publish_whole(std::size_t count, const MemberText& member) {
    {
        AtomicFile file(path_);
        FileWriter& out = file.writer();
        if (count == 0) {
            out.write(EMPTY);
        } else {
            out.write(OPENING);
            for (std::size_t i = 0; i < count; ++i) {
                if (cancel_.load(std::memory_order_relaxed)) throw WriteStopped{};
                if (i > 0) out.write(SEPARATOR);
                out.write(member(i));
            }
            out.write(CLOSING);
        }
        file.commit();
    }
    const std::optional<Stamp> published = stamp_of(path_);
    if (published) published_ = Version{count, *published};
    std::error_code ignored;
    if (count == 0 || !published) {
        fs::remove(spare_path_, ignored);
        return;
    }
    // The spare is a copy of the version just published, read through one
    // descriptor whose file is checked to be that version: failing here only
    // costs the next append its speed.
    try {
        Descriptor source{::open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
        struct stat status {};
        if (source.fd < 0 || ::fstat(source.fd, &status) != 0 ||
            static_cast<std::uint64_t>(status.st_ino) != published->inode ||
            static_cast<std::uint64_t>(status.st_size) != published->size) {
            fs::remove(spare_path_, ignored);
            return;
        }
        publish_atomically(spare_path_, [&](FileWriter& out) {
            std::array<char, 1 << 16> buffer{};
            for (;;) {
                if (cancel_.load(std::memory_order_relaxed)) throw WriteStopped{};
                const ssize_t got = ::read(source.fd, buffer.data(), buffer.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) throw OsError("The history copy could not be read: " + path_.string());
                if (got == 0) break;
                out.write(buffer.data(), static_cast<std::size_t>(got));
            }
        });
        if (const auto stamp = stamp_of(spare_path_)) spare_ = Version{count, *stamp};
    } catch (const WriteStopped&) {
        throw;
    } catch (const std::exception&) {
        fs::remove(spare_path_, ignored);
    }
}

void JsonArrayFileMirror::write_all(std::size_t count, const MemberText& member) {
    forget();
    publish_whole(count, member);
}

void JsonArrayFileMirror::write_appended(std::size_t count, const MemberText& member) {
    std::exception_ptr failed;
    try {
        settle();
    } catch (...) {
        failed = std::current_exception();
    }
    if (!append_through_spare(count, member)) write_all(count, member);
    if (failed) std::rethrow_exception(failed);
}

void JsonArrayFileMirror::write_appended_in_background(std::size_t count, MemberText member) {
    std::exception_ptr failed;
    if (worker_.joinable()) {
        if (!worker_done_.load(std::memory_order_acquire)) {
            noted_count_ = count;
            noted_member_ = std::move(member);
            return;
        }
        noted_member_ = {};
        try {
            join_worker();
        } catch (...) {
            failed = std::current_exception();
        }
    }
    if (count < BACKGROUND_MEMBERS) {
        if (!append_through_spare(count, member)) write_all(count, member);
    } else if (!append_through_spare(count, member)) {
        published_.reset();
        spare_.reset();
        missing_from_spare_.clear();
        worker_done_ = false;
        noted_count_ = count;
        worker_ = std::thread([this, count, member = std::move(member)] {
            try {
                publish_whole(count, member);
            } catch (const WriteStopped&) {
                published_.reset();
                spare_.reset();
            } catch (...) {
                published_.reset();
                spare_.reset();
                worker_error_ = std::current_exception();
            }
            worker_done_.store(true, std::memory_order_release);
        });
    }
    if (failed) std::rethrow_exception(failed);
}

void JsonArrayFileMirror::join_worker() {
    worker_.join();
    worker_done_ = false;
    std::exception_ptr error = std::exchange(worker_error_, nullptr);
    if (error) std::rethrow_exception(error);
}

void JsonArrayFileMirror::catch_up() {
    if (worker_.joinable() && worker_done_.load(std::memory_order_acquire)) settle();
}

void JsonArrayFileMirror::settle() {
    if (!worker_.joinable()) return;
    const std::size_t count = std::exchange(noted_count_, 0);
    const MemberText member = std::exchange(noted_member_, {});
    join_worker();
    if (member && published_ && count > published_->count) write_appended(count, member);
}

bool JsonArrayFileMirror::append_through_spare(std::size_t count, const MemberText& member) {
    // The spare must be an earlier version this mirror published, with at
    // least one member (an empty array has no closing line to move).
    if (!published_ || !spare_ || count <= published_->count || spare_->count == 0 ||
        spare_->count > published_->count || missing_from_spare_.size() != published_->count - spare_->count ||
        spare_->stamp.size < CLOSING.size() || !still_as_left(published_, path_) ||
        !still_as_left(spare_, spare_path_)) {
        return false;
    }
    std::string tail;
    for (const std::string& text : missing_from_spare_) {
        tail += SEPARATOR;
        tail += text;
    }
    std::vector<std::string> added;
    added.reserve(count - published_->count);
    for (std::size_t i = published_->count; i < count; ++i) {
        added.push_back(member(i));
        tail += SEPARATOR;
        tail += added.back();
    }
    tail += CLOSING;

    const Version previous = *published_;
    const std::uint64_t offset = spare_->stamp.size - CLOSING.size();
    // From here on the spare is being changed: whatever fails leaves it unknown.
    spare_.reset();
    missing_from_spare_.clear();
    std::error_code error;
    fs::remove(kept_path_, error);
    try {
        AtomicFile file(path_, AtomicFileOptions{}
                                   .with_temp_name([spare = spare_path_](const fs::path&) { return spare; })
                                   .with_kept_temp_contents(true));
        file.writer().write_at(offset, tail.data(), tail.size());
        // The published file stays linked under another hidden name, to become the next spare.
        fs::create_hard_link(path_, kept_path_, error);
        if (error) return false;  // no hard links here: whole writes only
        file.commit();
    } catch (const std::exception&) {
        fs::remove(kept_path_, error);
        return false;
    }
    published_.reset();
    if (const auto stamp = stamp_of(path_)) published_ = Version{count, *stamp};
    fs::rename(kept_path_, spare_path_, error);
    if (error) {
        fs::remove(kept_path_, error);
        return true;
    }
    if (const auto stamp = stamp_of(spare_path_); stamp && *stamp == previous.stamp) {
        spare_ = previous;
        missing_from_spare_ = std::move(added);
    }
    return true;
}

}  // namespace tav::core
