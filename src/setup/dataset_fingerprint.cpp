// setup/dataset_fingerprint.cpp
#include "setup/dataset_fingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/Sha256.hpp"
#include "setup/SimulationPersistenceError.hpp"

namespace tav::setup {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool read_exactly(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char>& buffer) {
    buffer.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

std::string dataset_fingerprint(const std::filesystem::path& path) {
    const auto failure = [&] { return SimulationIOError("Replay dataset could not be fingerprinted: " + path.string()); };
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw failure();
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::string size_text = std::to_string(size);

    core::Sha256 hash;
    hash.update(DATASET_FINGERPRINT_ALGORITHM);
    hash.update(size_text);
    std::vector<unsigned char> sample;
    const std::size_t head = size < DATASET_FINGERPRINT_SAMPLE_BYTES ? static_cast<std::size_t>(size)
                                                                     : DATASET_FINGERPRINT_SAMPLE_BYTES;
    if (!read_exactly(fd.get(), 0, head, sample)) {
        throw failure();
    }
    hash.update(sample.data(), sample.size());
    if (size > DATASET_FINGERPRINT_SAMPLE_BYTES) {
        if (!read_exactly(fd.get(), size - DATASET_FINGERPRINT_SAMPLE_BYTES, DATASET_FINGERPRINT_SAMPLE_BYTES, sample)) {
            throw failure();
        }
        hash.update(sample.data(), sample.size());
    }
    return std::string(DATASET_FINGERPRINT_ALGORITHM) + ":" + size_text + ":" + hash.finish_hex();
}

}  // namespace tav::setup
