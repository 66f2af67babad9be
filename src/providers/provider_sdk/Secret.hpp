// providers/provider_sdk/Secret.hpp
//
// A credential or session value (an API secret, an access token, a login
// callback's request token). The value is reachable only through `reveal()`,
// so it cannot slip into a log line or a printed record by accident: the
// stream form prints a fixed placeholder and there is no fmt formatter. The
// bytes are wiped when the value is destroyed, overwritten or moved out.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace tav::providers {

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) noexcept : value_(std::move(value)) {}
    Secret(const Secret& other) : value_(other.value_) {}
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    //! The value itself, for the one place that must send or store it.
    [[nodiscard]] const std::string& reveal() const noexcept { return value_; }
    [[nodiscard]] bool empty() const noexcept { return value_.empty(); }

    //! Compares in constant time for equal lengths.
    friend bool operator==(const Secret& a, const Secret& b) noexcept;

    //! Writes "[secret]", never the value.
    friend std::ostream& operator<<(std::ostream& out, const Secret& secret);

private:
    std::string value_;
};

//! Credential or session values by field id. The ids may be logged, the values never.
using SecretMap = std::map<std::string, Secret, std::less<>>;

//! The field ids of the map, comma separated, in order (what a log line may show).
[[nodiscard]] std::string secret_keys(const SecretMap& values);

}  // namespace tav::providers
