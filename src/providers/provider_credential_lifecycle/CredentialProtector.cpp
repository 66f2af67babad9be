#include "providers/provider_credential_lifecycle/CredentialProtector.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view ASSOCIATED_DATA_PREFIX = "tavrello-credentials-v1";
constexpr std::size_t NONCE_BYTES = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TAG_BYTES = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::string_view SEALED_MAGIC = "TAVCRED2";
constexpr std::size_t FINGERPRINT_BYTES = 16;
constexpr std::size_t HEADER_BYTES = SEALED_MAGIC.size() + 2 * FINGERPRINT_BYTES;
constexpr std::string_view KEY_FINGERPRINT_CONTEXT = "tavrello-credential-key-fingerprint";

using CredentialFingerprint = std::array<unsigned char, FINGERPRINT_BYTES>;

//! A keyed hash of a fixed text: names the key without revealing it.
CredentialFingerprint credential_key_fingerprint(const std::array<unsigned char, 32>& key) {
    CredentialFingerprint out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(KEY_FINGERPRINT_CONTEXT.data()),
                       KEY_FINGERPRINT_CONTEXT.size(), key.data(), key.size());
    return out;
}

CredentialFingerprint credential_binding_fingerprint(std::string_view associated_data) {
    CredentialFingerprint out{};
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(associated_data.data()),
                       associated_data.size(), nullptr, 0);
    return out;
}
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);

void ensure_sodium() {
    if (sodium_init() < 0) {
        throw SecureStorageUnavailableError("The credential protection library could not be initialised.");
    }
}

std::string first_line_of(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
        line.pop_back();
    }
    return line;
}

fs::path home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw SecureStorageUnavailableError("The home folder for the credential key could not be found.");
}

//! Reads exactly one key from an open descriptor.
bool read_key(int fd, std::array<unsigned char, 32>& key) {
    std::size_t done = 0;
    while (done < key.size()) {
        const ssize_t got = ::read(fd, key.data() + done, key.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;
}

bool write_all(int fd, const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

SodiumCredentialProtector::SodiumCredentialProtector(fs::path key_file, std::string associated_data)
    : key_file_(std::move(key_file)), associated_data_(std::move(associated_data)) {
    ensure_sodium();
}

SodiumCredentialProtector::~SodiumCredentialProtector() { sodium_memzero(key_.data(), key_.size()); }

bool SodiumCredentialProtector::load_key(bool create) {
    if (key_loaded_) {
        return true;
    }
    const int fd = ::open(key_file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            throw CredentialKeyUnavailableError("The credential key file could not be read.");
        }
        if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
            ::close(fd);
            throw CredentialKeyUnavailableError("The credential key file is open to other users.");
        }
        const bool read_ok = read_key(fd, key_);
        ::close(fd);
        if (!read_ok) {
            sodium_memzero(key_.data(), key_.size());
            throw CredentialKeyUnavailableError("The credential key file is damaged.");
        }
        key_loaded_ = true;
        return true;
    }
    if (errno != ENOENT) {
        throw CredentialKeyUnavailableError("The credential key file could not be read.");
    }
    if (!create) {
        return false;
    }
    std::error_code error;
    fs::create_directories(key_file_.parent_path(), error);
    if (error) {
        throw SecureStorageUnavailableError("The folder of the credential key could not be created.");
    }
    ::chmod(key_file_.parent_path().c_str(), S_IRWXU);
    // Exclusive creation: when another process made the key first, use that one.
    const int created =
        ::open(key_file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (created < 0) {
        if (errno == EEXIST) {
            return load_key(false);
        }
        throw SecureStorageUnavailableError("The credential key file could not be created.");
    }
    randombytes_buf(key_.data(), key_.size());
    const bool written = write_all(created, key_.data(), key_.size()) && ::fsync(created) == 0;
    ::close(created);
    if (!written) {
        sodium_memzero(key_.data(), key_.size());
        ::unlink(key_file_.c_str());
        throw SecureStorageUnavailableError("The credential key file could not be written.");
    }
    if (const int folder = ::open(key_file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    key_loaded_ = true;
    return true;
}

ProtectedBytes SodiumCredentialProtector::protect(std::string_view payload) {
    std::lock_guard lock(mutex_);
    load_key(true);
    ProtectedBytes sealed(HEADER_BYTES + NONCE_BYTES + payload.size() + TAG_BYTES);
    auto* header = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(header, SEALED_MAGIC.data(), SEALED_MAGIC.size());
    const CredentialFingerprint key_id = credential_key_fingerprint(key_);
    const CredentialFingerprint binding_id = credential_binding_fingerprint(associated_data_);
    std::memcpy(header + SEALED_MAGIC.size(), key_id.data(), key_id.size());
    std::memcpy(header + SEALED_MAGIC.size() + FINGERPRINT_BYTES, binding_id.data(), binding_id.size());
    unsigned char* out = header + HEADER_BYTES;
    randombytes_buf(out, NONCE_BYTES);
    unsigned long long sealed_size = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + NONCE_BYTES, &sealed_size, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
        reinterpret_cast<const unsigned char*>(associated_data_.data()), associated_data_.size(), nullptr, out,
        key_.data());
    sealed.resize(HEADER_BYTES + NONCE_BYTES + static_cast<std::size_t>(sealed_size));
    return sealed;
}

std::string SodiumCredentialProtector::unprotect(const ProtectedBytes& sealed) {
    std::lock_guard lock(mutex_);
    if (!load_key(false)) {
        throw CredentialKeyUnavailableError("The credential key is missing.");
    }
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    std::size_t size = sealed.size();
    // Files of the first form carry no header: nonce and ciphertext only.
    if (size >= HEADER_BYTES && std::memcmp(in, SEALED_MAGIC.data(), SEALED_MAGIC.size()) == 0) {
        const CredentialFingerprint key_id = credential_key_fingerprint(key_);
        const CredentialFingerprint binding_id = credential_binding_fingerprint(associated_data_);
        if (sodium_memcmp(in + SEALED_MAGIC.size(), key_id.data(), key_id.size()) != 0) {
            throw CredentialKeyUnavailableError("The saved provider credentials were sealed under another key.");
        }
        if (sodium_memcmp(in + SEALED_MAGIC.size() + FINGERPRINT_BYTES, binding_id.data(), binding_id.size()) != 0) {
            throw CredentialKeyUnavailableError(
                "The saved provider credentials were sealed for another user or machine.");
        }
        in += HEADER_BYTES;
        size -= HEADER_BYTES;
    }
    if (size < NONCE_BYTES + TAG_BYTES) {
        throw SecureStorageUnavailableError("The saved provider credentials are incomplete.");
    }
    std::string payload(size - NONCE_BYTES - TAG_BYTES, '\0');
    unsigned long long payload_size = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(payload.data()), &payload_size, nullptr, in + NONCE_BYTES,
            size - NONCE_BYTES, reinterpret_cast<const unsigned char*>(associated_data_.data()),
            associated_data_.size(), in, key_.data()) != 0) {
        throw SecureStorageUnavailableError("The saved provider credentials could not be opened.");
    }
    payload.resize(static_cast<std::size_t>(payload_size));
    return payload;
}

fs::path default_credential_key_file() {
    fs::path data_home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        data_home = xdg;
    } else {
        data_home = home_directory() / ".local" / "share";
    }
    return data_home / "tavrello" / "credential.key";
}

std::string default_credential_associated_data() {
    std::string machine_id = first_line_of("/etc/machine-id");
    if (machine_id.empty()) {
        machine_id = first_line_of("/var/lib/dbus/machine-id");
    }
    return std::string(ASSOCIATED_DATA_PREFIX) + std::to_string(::getuid()) + machine_id;
}

std::unique_ptr<CredentialProtector> make_default_credential_protector() {
    return std::make_unique<SodiumCredentialProtector>(default_credential_key_file(),
                                                       default_credential_associated_data());
}

}  // namespace tav::providers
