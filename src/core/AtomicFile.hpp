// core/AtomicFile.hpp
//
// The one way files are published: write a temporary file in the
// destination's folder, sync it (unless told not to), let the caller validate
// it, then rename it over the destination and sync the folder. Readers therefore see either the old file
// or the complete new one, never a half-written one, and a failed publication
// (writer, validator or rename) removes its temporary file and keeps the old
// destination untouched. Only a process killed mid-publication leaves its
// temporary file behind; each scheme below knows its own names again, and the
// owners of a folder sweep such files at their next start
// (core/StaleTemporaries.hpp).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/Errors.hpp"
#include "core/FileWriter.hpp"

namespace tav::core {

//! Where a temporary file found in a folder came from, as its name tells.
struct TempFileOrigin {
    //! The file name of the destination it was drawn for.
    std::string destination;
    //! The process that drew it, for names that carry a process id.
    std::optional<long> writer_pid;
};

//! How a publication names its temporary file beside the destination, and how
//! such a file, left behind by a process that died before it could publish or
//! remove it, is told from the folder's other files afterwards (see
//! core/StaleTemporaries.hpp). The name must lie in the destination's folder
//! (rename is only atomic within one file system) and differ from the
//! destination.
class TempNameScheme {
public:
    using Namer = std::function<std::filesystem::path(const std::filesystem::path& destination)>;
    //! The origin of a file named `name` when this scheme could have drawn it.
    using Reader = std::function<std::optional<TempFileOrigin>(std::string_view name)>;

    TempNameScheme() = default;
    TempNameScheme(Namer namer, Reader reader) : namer_(std::move(namer)), reader_(std::move(reader)) {}
    //! A scheme that only names: what its publications leave behind is never
    //! recognised by a sweep.
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TempNameScheme> &&
                 std::is_invocable_r_v<std::filesystem::path, const F&, const std::filesystem::path&>)
    TempNameScheme(F namer) : namer_(std::move(namer)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::filesystem::path operator()(const std::filesystem::path& destination) const {
        return namer_(destination);
    }
    [[nodiscard]] explicit operator bool() const noexcept { return static_cast<bool>(namer_); }
    //! Nothing for a name this scheme never draws, or for a scheme without a reader.
    [[nodiscard]] std::optional<TempFileOrigin> origin_of(std::string_view name) const {
        return reader_ ? reader_(name) : std::nullopt;
    }

private:
    Namer namer_;
    Reader reader_;
};

namespace temp_names {

//! The destination name plus `suffix`: "ticks.vaza" -> "ticks.vaza.part".
[[nodiscard]] TempNameScheme suffix(std::string suffix);
//! A hidden, unique name: "meta.json" -> ".meta.json.<uuid4>.tmp".
[[nodiscard]] TempNameScheme hidden_unique();
//! A hidden name of the writing thread: "meta.json" ->
//! ".meta.json.<process id>.<thread id><suffix>", so concurrent writers of one
//! destination never share it.
[[nodiscard]] TempNameScheme hidden_per_thread(std::string suffix = ".tmp");
//! A hidden name of the writing process: "meta.json" -> ".meta.json.<process id>.tmp".
[[nodiscard]] TempNameScheme hidden_per_process();

}  // namespace temp_names

//! Receives the closed temporary file before it replaces the destination;
//! throwing refuses the publication, and the exception reaches the caller as is.
using TempFileValidator = std::function<void(const std::filesystem::path& temp_path)>;

//! GCC warns about designated initialisers that leave members out, so the
//! options also offer chained setters: `AtomicFileOptions{}.with_sync(true)`.
struct AtomicFileOptions {
    TempNameScheme temp_name = temp_names::hidden_unique();
    //! fsync the file before the rename and its folder after it, so a power cut
    //! leaves the old file or the whole new one. Only files nobody keeps
    //! (traces, scratch copies) turn it off.
    bool sync = true;
    TempFileValidator validate;
    //! Open an existing temporary file as it is instead of truncating it, for a
    //! caller that patches a prepared copy with write_at (the append position
    //! starts at the file's beginning). Meant for a fixed temp_name.
    bool keep_temp_contents = false;
    //! Create the temporary file only if no file (or link) has its name yet,
    //! drawing a new name from the scheme while one exists; never follow a link.
    bool exclusive = false;
    //! Permissions of the temporary file, and so of the published one (before the umask).
    unsigned file_mode = 0666;
    //! Publish only when no file has the destination's name yet: commit then
    //! raises PublicationTargetExistsError instead of replacing it.
    bool never_replace = false;

    [[nodiscard]] AtomicFileOptions with_temp_name(TempNameScheme scheme) const {
        AtomicFileOptions copy = *this;
        copy.temp_name = std::move(scheme);
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_sync(bool value) const {
        AtomicFileOptions copy = *this;
        copy.sync = value;
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_validator(TempFileValidator validator) const {
        AtomicFileOptions copy = *this;
        copy.validate = std::move(validator);
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_kept_temp_contents(bool value) const {
        AtomicFileOptions copy = *this;
        copy.keep_temp_contents = value;
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_exclusive(bool value) const {
        AtomicFileOptions copy = *this;
        copy.exclusive = value;
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_file_mode(unsigned mode) const {
        AtomicFileOptions copy = *this;
        copy.file_mode = mode;
        return copy;
    }
    [[nodiscard]] AtomicFileOptions with_never_replace(bool value) const {
        AtomicFileOptions copy = *this;
        copy.never_replace = value;
        return copy;
    }
};

//! A publication that must not replace a file found one in its place.
class PublicationTargetExistsError : public OsError {
public:
    using OsError::OsError;
};

//! The moments of a publication, in order. A test can end the process at any
//! of them (see set_publication_step_hook) to prove that a publication cut
//! short leaves the old file or the whole new one.
enum class PublicationStep {
    TEMP_WRITTEN,   //!< every byte is in the temporary file, not yet synced
    SYNCED,         //!< the temporary file is synced (sync only)
    BEFORE_RENAME,  //!< closed and validated; the destination is still the old file
    RENAMED,        //!< the new file is in place, its folder not yet synced
};

//! Called at every step of every publication of the process, with the
//! destination. For tests only; the program never sets one.
using PublicationStepHook = void (*)(PublicationStep step, const std::filesystem::path& destination);

//! Installs `hook` (nullptr removes it).
void set_publication_step_hook(PublicationStepHook hook) noexcept;

//! One publication in progress. Bytes go to the temporary file through
//! writer(); commit() publishes; destruction without a successful commit
//! removes the temporary file.
class AtomicFile {
public:
    //! Creates (or truncates, unless its contents are kept) the temporary file.
    //! OsError when it cannot be created (FileNotFoundError when the folder
    //! does not exist).
    explicit AtomicFile(std::filesystem::path destination, AtomicFileOptions options = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    [[nodiscard]] FileWriter& writer();
    [[nodiscard]] const std::filesystem::path& destination() const noexcept { return destination_; }
    [[nodiscard]] const std::filesystem::path& temp_path() const noexcept { return temp_path_; }
    [[nodiscard]] bool committed() const noexcept { return committed_; }

    //! Flush, sync when asked, close, validate, rename over the destination,
    //! sync the folder when asked. On failure the temporary file is gone and
    //! the error propagates; the object is then finished and cannot commit again.
    //! A failing folder sync (sync only) raises OsError after the new file is
    //! already in place: the content is published, its durability is not assured.
    void commit();
    //! Abandons the publication and removes the temporary file now.
    void discard() noexcept;

private:
    void release_hold() noexcept;

    std::filesystem::path destination_;
    std::filesystem::path temp_path_;
    AtomicFileOptions options_;
    std::optional<FileWriter> writer_;
    //! A second descriptor of the temporary file holding a lock on it until the
    //! publication ends: a sweep never takes a temporary file in use.
    int hold_fd_ = -1;
    bool committed_ = false;
    bool finished_ = false;
};

//! Publishes the bytes `write` produces through `destination`'s temporary file.
void publish_atomically(const std::filesystem::path& destination,
                        const std::function<void(FileWriter&)>& write,
                        const AtomicFileOptions& options = {});

void publish_text_atomically(const std::filesystem::path& destination, std::string_view contents,
                             const AtomicFileOptions& options = {});

void publish_bytes_atomically(const std::filesystem::path& destination, std::span<const std::byte> contents,
                              const AtomicFileOptions& options = {});

}  // namespace tav::core
