// providers/provider_sdk/Secret.cpp
#include "providers/provider_sdk/Secret.hpp"

#include <sodium.h>

#include <ostream>
#include <utility>

namespace tav::providers {
namespace {

// Overwrites every byte the string owns (a short value lives inside the
// object itself, so moving it out copies and leaves the bytes behind).
void wipe(std::string& value) noexcept {
    value.resize(value.capacity());
    sodium_memzero(value.data(), value.size());
    value.clear();
}

}  // namespace

Secret::Secret(Secret&& other) noexcept : value_(std::move(other.value_)) {
    wipe(other.value_);
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        wipe(value_);
        value_ = other.value_;
    }
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        wipe(value_);
        value_ = std::move(other.value_);
        wipe(other.value_);
    }
    return *this;
}

Secret::~Secret() {
    wipe(value_);
}

bool operator==(const Secret& a, const Secret& b) noexcept {
    return a.value_.size() == b.value_.size() &&
           sodium_memcmp(a.value_.data(), b.value_.data(), a.value_.size()) == 0;
}

std::ostream& operator<<(std::ostream& out, const Secret& /*secret*/) {
    return out << "[secret]";
}

std::string secret_keys(const SecretMap& values) {
    std::string keys;
    for (const auto& [key, value] : values) {
        if (!keys.empty()) {
            keys += ", ";
        }
        keys += key;
    }
    return keys;
}

}  // namespace tav::providers
