// drawing/DrawingOrderCommand.hpp
//
// One reversible z-order move of a drawing, by id, between two positions of
// the scene's back-to-front order. Callers compute the positions as the
// scene's own z-order operations do (front n - 1, forward min(i + 1, n - 1),
// backward max(i - 1, 0), back 0).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "drawing/DrawingCommand.hpp"
#include "drawing/GuardedCallback.hpp"

namespace tav::drawing {

class DrawingScene;

inline const std::string DRAWING_ORDER_COMMAND_LABEL = "Reorder Drawing";

class DrawingOrderCommand final : public DrawingCommand {
public:
    DrawingOrderCommand(DrawingScene& scene, std::string object_id, std::size_t before_index, std::size_t after_index,
                        std::string label = DRAWING_ORDER_COMMAND_LABEL, DrawingChangedCallback changed = {});

    //! ValueError when the drawing is no longer in the scene.
    void undo() override { move_to(before_index); }
    void redo() override { move_to(after_index); }
    [[nodiscard]] const std::string& command_label() const override { return label; }

    //! The scene, or nullptr once it is gone.
    [[nodiscard]] DrawingScene* scene() const noexcept;

    std::string object_id;
    std::size_t before_index = 0;
    std::size_t after_index = 0;
    std::string label;
    DrawingChangedCallback changed;

private:
    void move_to(std::size_t index);

    DrawingScene* scene_;
    std::weak_ptr<const void> scene_alive_;
};

}  // namespace tav::drawing
