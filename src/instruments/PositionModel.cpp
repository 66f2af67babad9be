// instruments/PositionModel.cpp
#include "instruments/PositionModel.hpp"

#include "instruments/QuantityNormalizer.hpp"

namespace tav::instruments {

PositionModel::PositionModel(const QuantityInput& entry_quantity, const QuantityInput& remaining_quantity,
                             const QuantityInput& closed_quantity, QuantityUnit unit,
                             QuantitySpecification specification)
    : entry_quantity_(entry_quantity),
      remaining_quantity_(remaining_quantity),
      closed_quantity_(closed_quantity),
      unit_(unit),
      specification_(std::move(specification)) {}

PositionModel::PositionModel(const QuantityInput& entry_quantity, const QuantityInput& remaining_quantity,
                             const QuantityInput& closed_quantity, std::string_view unit,
                             QuantitySpecification specification)
    : PositionModel(entry_quantity, remaining_quantity, closed_quantity, core::parse_enum_strict<QuantityUnit>(unit),
                    std::move(specification)) {}

PositionQuantity PositionModel::normalized_quantity() const {
    return QuantityNormalizer(specification_).normalize(remaining_quantity_);
}

std::string PositionModel::display_quantity() const {
    return QuantityNormalizer(specification_).display(remaining_quantity_);
}

}  // namespace tav::instruments
