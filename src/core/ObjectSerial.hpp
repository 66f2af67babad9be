// core/ObjectSerial.hpp
//
// A process-unique number for one live object, for caches that must tell
// objects apart. An address is no identity: a freed table can be reallocated
// at the same address and would then be taken for the old one, so caches key
// on this serial instead. Every construction, copy and move draws a new
// number (a copy is another object whose content may drift apart), and no
// number is ever handed out twice while the process runs (next_process_serial).
// Never 0.
#pragma once

#include <cstdint>

#include "core/ProcessSerial.hpp"

namespace tav::core {

class ObjectSerial {
public:
    ObjectSerial() noexcept : value_(next_process_serial()) {}
    ObjectSerial(const ObjectSerial&) noexcept : value_(next_process_serial()) {}
    ObjectSerial& operator=(const ObjectSerial&) noexcept {
        value_ = next_process_serial();
        return *this;
    }
    ~ObjectSerial() = default;

    [[nodiscard]] std::uint64_t value() const noexcept { return value_; }

private:
    std::uint64_t value_;
};

}  // namespace tav::core
