// instruments/quantity_model.hpp
//
// The quantity model in one include: the unit-less exact quantity, the rules
// an instrument or product applies to it, the normaliser that applies them,
// and the quantities of one position.
#pragma once

#include "instruments/PositionModel.hpp"          // IWYU pragma: export
#include "instruments/PositionQuantity.hpp"       // IWYU pragma: export
#include "instruments/QuantityNormalizer.hpp"     // IWYU pragma: export
#include "instruments/QuantitySpecification.hpp"  // IWYU pragma: export
#include "instruments/QuantityUnit.hpp"           // IWYU pragma: export
