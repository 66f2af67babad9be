// replay/SimulationRuntimeReference.hpp
//
// One service the simulation runtime registry points at: a non-owning,
// type-tagged address. The registry lives below the trading, indicator,
// journal, news, challenge and drawing areas, so it cannot name their types;
// the code that registers a service knows its type, and whoever reads it back
// asks for the same type (another type reads as null, never as a wrong cast).
// Two references are the same when they point at the same object.
//
// The trade engine adapter's reference also carries how to hand it the
// position and account managers, since the registry rebinds them whenever
// either changes.
#pragma once

#include <functional>
#include <typeindex>
#include <typeinfo>

#include "core/Errors.hpp"

namespace tav::replay {

class SimulationRuntimeReference {
public:
    //! Calls the adapter's set_managers(position_manager, account_manager).
    using ManagerBinding =
        std::function<void(const SimulationRuntimeReference& position, const SimulationRuntimeReference& account)>;

    //! None.
    SimulationRuntimeReference() = default;

    //! The object at `object` (none when null); it must outlive its registration.
    template <class T>
    [[nodiscard]] static SimulationRuntimeReference of(T* object) {
        SimulationRuntimeReference reference;
        if (object != nullptr) {
            reference.address_ = static_cast<void*>(object);
            reference.type_ = std::type_index(typeid(T));
        }
        return reference;
    }

    //! A trade engine adapter offering `set_managers(Position&, Account&)`; the
    //! binding throws core::TypeError when the managers are not of those types.
    template <class Position, class Account, class Adapter>
    [[nodiscard]] static SimulationRuntimeReference trade_engine_adapter(Adapter* adapter) {
        auto reference = of(adapter);
        if (adapter != nullptr) {
            reference.binding_ = [adapter](const SimulationRuntimeReference& position,
                                           const SimulationRuntimeReference& account) {
                auto* positions = position.get<Position>();
                auto* accounts = account.get<Account>();
                if (positions == nullptr || accounts == nullptr) {
                    throw core::TypeError(
                        "TradeEngineAdapter.set_managers needs the registered position and account managers.");
                }
                adapter->set_managers(*positions, *accounts);
            };
        }
        return reference;
    }

    //! Any reference with a binding of its own (tests, stand-ins).
    [[nodiscard]] SimulationRuntimeReference with_manager_binding(ManagerBinding binding) const {
        auto reference = *this;
        reference.binding_ = std::move(binding);
        return reference;
    }

    [[nodiscard]] bool is_none() const noexcept { return address_ == nullptr; }
    explicit operator bool() const noexcept { return address_ != nullptr; }
    [[nodiscard]] const void* address() const noexcept { return address_; }
    [[nodiscard]] std::type_index type() const noexcept { return type_; }
    //! The object when it is a `T`; null when none or of another type.
    template <class T>
    [[nodiscard]] T* get() const noexcept {
        return address_ != nullptr && type_ == std::type_index(typeid(T)) ? static_cast<T*>(address_) : nullptr;
    }
    [[nodiscard]] bool offers_manager_binding() const noexcept { return static_cast<bool>(binding_); }
    [[nodiscard]] const ManagerBinding& manager_binding() const noexcept { return binding_; }

    //! The very same object (or both none).
    [[nodiscard]] bool same_object(const SimulationRuntimeReference& other) const noexcept {
        return address_ == other.address_;
    }

private:
    void* address_ = nullptr;
    std::type_index type_ = std::type_index(typeid(void));
    ManagerBinding binding_;
};

}  // namespace tav::replay
