// core/AtomicFile.cpp
#include "core/AtomicFile.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "core/Errors.hpp"
#include "core/PublicationStepReport.hpp"
#include "core/Uuid.hpp"

namespace tav::core {

namespace fs = std::filesystem;

namespace {

std::atomic<PublicationStepHook> step_hook{nullptr};

void reached(PublicationStep step, const fs::path& destination) {
    if (const PublicationStepHook hook = step_hook.load(std::memory_order_acquire)) {
        hook(step, destination);
    }
}

// Built by appending: GCC 12 reports a false -Wrestrict on "'" + text + "'".
std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.native();
    text += '\'';
    return text;
}

fs::path folder_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("Could not open folder " + quoted(folder) + " to sync it", errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        throw_os_error("Could not sync folder " + quoted(folder), error);
    }
}

}  // namespace

void set_publication_step_hook(PublicationStepHook hook) noexcept { step_hook.store(hook, std::memory_order_release); }

void report_publication_step(PublicationStep step, const fs::path& destination) { reached(step, destination); }

namespace temp_names {

TempNameScheme suffix(std::string suffix) {
    return [suffix = std::move(suffix)](const fs::path& destination) {
        fs::path temp = destination;
        temp += suffix;
        return temp;
    };
}

TempNameScheme hidden_unique() {
    return [](const fs::path& destination) {
        std::string name(1, '.');
        name += destination.filename().native();
        name += '.';
        name += random_uuid4();
        name += ".tmp";
        return destination.parent_path() / name;
    };
}

}  // namespace temp_names

AtomicFile::AtomicFile(fs::path destination, AtomicFileOptions options)
    : destination_(std::move(destination)), options_(std::move(options)) {
    if (destination_.filename().empty()) {
        throw ValueError("Atomic publication needs a file name, got " + quoted(destination_));
    }
    if (!options_.temp_name) {
        options_.temp_name = temp_names::hidden_unique();
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (options_.exclusive) {
        flags |= O_EXCL | O_NOFOLLOW;
    } else if (!options_.keep_temp_contents) {
        flags |= O_TRUNC;
    }
    // An exclusive creation draws further names while the drawn one is taken.
    constexpr int MAX_NAME_DRAWS = 100;
    int fd = -1;
    for (int draw = 0; fd < 0; ++draw) {
        temp_path_ = options_.temp_name(destination_);
        if (temp_path_.parent_path() != destination_.parent_path() || temp_path_.filename().empty() ||
            temp_path_ == destination_) {
            throw ValueError("Temporary file " + quoted(temp_path_) + " must be another file in the folder of " +
                             quoted(destination_));
        }
        fd = ::open(temp_path_.c_str(), flags, static_cast<mode_t>(options_.file_mode));
        const int error = errno;
        if (fd < 0 && !(options_.exclusive && error == EEXIST && draw + 1 < MAX_NAME_DRAWS)) {
            throw_os_error("Could not create temporary file " + quoted(temp_path_), error);
        }
    }
    try {
        writer_.emplace(fd, temp_path_);
    } catch (...) {
        ::close(fd);
        std::error_code ignored;
        fs::remove(temp_path_, ignored);
        throw;
    }
}

AtomicFile::~AtomicFile() { discard(); }

FileWriter& AtomicFile::writer() {
    if (finished_ || !writer_) {
        throw RuntimeError("Publication of " + quoted(destination_) + " is already finished");
    }
    return *writer_;
}

void AtomicFile::discard() noexcept {
    if (finished_) {
        return;
    }
    finished_ = true;
    writer_.reset();  // closes the descriptor without flushing
    std::error_code ignored;
    fs::remove(temp_path_, ignored);
}

void AtomicFile::commit() {
    FileWriter& out = writer();
    try {
        out.flush();
        reached(PublicationStep::TEMP_WRITTEN, destination_);
        if (options_.sync) {
            out.sync();
            reached(PublicationStep::SYNCED, destination_);
        }
        out.close();
        writer_.reset();
        if (options_.validate) {
            options_.validate(temp_path_);
        }
        reached(PublicationStep::BEFORE_RENAME, destination_);
        std::error_code error;
        if (options_.never_replace) {
            // A hard link never replaces an existing name; the temporary name goes after.
            if (::link(temp_path_.c_str(), destination_.c_str()) != 0) {
                const int link_error = errno;
                if (link_error == EEXIST) {
                    throw PublicationTargetExistsError("Could not publish " + quoted(destination_) +
                                                       ": a file of that name exists");
                }
                throw_os_error("Could not publish " + quoted(destination_), link_error);
            }
            fs::remove(temp_path_, error);
            error.clear();
        } else {
            fs::rename(temp_path_, destination_, error);
        }
        if (error) {
            throw OsError("Could not replace " + quoted(destination_) + " with " + quoted(temp_path_) + ": " +
                          error.message());
        }
        reached(PublicationStep::RENAMED, destination_);
    } catch (...) {
        discard();
        throw;
    }
    finished_ = true;
    committed_ = true;
    if (options_.sync) {
        // The new file is in place; this only makes the rename itself durable.
        sync_folder(folder_of(destination_));
    }
}

void publish_atomically(const fs::path& destination, const std::function<void(FileWriter&)>& write,
                        const AtomicFileOptions& options) {
    AtomicFile file(destination, options);
    write(file.writer());
    file.commit();
}

void publish_text_atomically(const fs::path& destination, std::string_view contents,
                             const AtomicFileOptions& options) {
    publish_atomically(destination, [contents](FileWriter& out) { out.write(contents); }, options);
}

void publish_bytes_atomically(const fs::path& destination, std::span<const std::byte> contents,
                              const AtomicFileOptions& options) {
    publish_atomically(destination, [contents](FileWriter& out) { out.write(contents); }, options);
}

}  // namespace tav::core
