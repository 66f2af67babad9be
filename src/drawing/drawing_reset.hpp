// drawing/drawing_reset.hpp
//
// The reset of the drawings for a new simulation or a session load. The undo
// history goes with the drawings: its commands hold drawings of the session
// that is closing and callbacks into its window, so keeping it would let undo
// bring an old session's drawing into the new one.
#pragma once

namespace tav::drawing {

class DrawingCommandDispatcher;
class DrawingObjectManager;
class DrawingScene;

//! Clears the scene and the history, forgets the hover, clears the selection
//! and tells the selection listener.
void clear_drawings(DrawingScene& scene, DrawingCommandDispatcher& dispatcher, DrawingObjectManager& manager);
//! The same for the process-wide scene, history and object manager.
void clear_drawings();

}  // namespace tav::drawing
