// instruments/PositionModel.hpp
//
// One position's quantities in the unit and rules of its instrument. No
// relation between entry, remaining and closed quantity is enforced: the
// position record that offers this form owns those rules.
#pragma once

#include <string>
#include <string_view>

#include "instruments/PositionQuantity.hpp"
#include "instruments/QuantitySpecification.hpp"
#include "instruments/QuantityUnit.hpp"

namespace tav::instruments {

class PositionModel {
public:
    //! Throws the quantity errors.
    PositionModel(const QuantityInput& entry_quantity, const QuantityInput& remaining_quantity,
                  const QuantityInput& closed_quantity = core::Decimal(0), QuantityUnit unit = QuantityUnit::UNIT,
                  QuantitySpecification specification = QuantitySpecification());
    //! The unit as stored text, read strictly: throws core::ValueError
    //! "'{unit}' is not a valid QuantityUnit" for an unknown one.
    PositionModel(const QuantityInput& entry_quantity, const QuantityInput& remaining_quantity,
                  const QuantityInput& closed_quantity, std::string_view unit,
                  QuantitySpecification specification = QuantitySpecification());

    [[nodiscard]] const PositionQuantity& entry_quantity() const noexcept { return entry_quantity_; }
    [[nodiscard]] const PositionQuantity& remaining_quantity() const noexcept { return remaining_quantity_; }
    [[nodiscard]] const PositionQuantity& closed_quantity() const noexcept { return closed_quantity_; }
    [[nodiscard]] QuantityUnit unit() const noexcept { return unit_; }
    [[nodiscard]] const QuantitySpecification& specification() const noexcept { return specification_; }

    //! The remaining quantity normalised by the specification.
    [[nodiscard]] PositionQuantity normalized_quantity() const;
    //! The remaining quantity as the specification displays it.
    [[nodiscard]] std::string display_quantity() const;

    bool operator==(const PositionModel&) const = default;

private:
    PositionQuantity entry_quantity_;
    PositionQuantity remaining_quantity_;
    PositionQuantity closed_quantity_;
    QuantityUnit unit_;
    QuantitySpecification specification_;
};

}  // namespace tav::instruments
