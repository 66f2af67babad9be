// controllers/DrawingCreationController.hpp
//
// Turns clicks on the chart into new drawings. It holds which tool is armed,
// the anchors collected so far and the transient preview that follows the
// pointer; when the last anchor arrives it creates the drawing through the
// tool registry, dresses it with its type's default template, adds it to the
// scene, records the creation as one undoable command, selects it alone and
// captures its time anchors.
//
// The state fields are public: the trading workspace reads `drawing_mode` to
// route events and resets the click points and risk/reward fields when a new
// simulation starts.
//
// Previews live only on the chart, never in the scene. A preview is created
// once per creation and afterwards only has its geometry restored, so a
// pointer move costs one geometry update and a preview-layer repaint and
// sends no scene event.
//
// A default template the tool's property framework refuses (only a damaged
// template file holds such values) never disables the tool: the failure is
// logged once per template and the drawing or preview keeps the tool's own
// defaults. The event entry points (`chart_clicked`, `handle_escape`,
// `finish_path_creation`) contain their failures: they log, cancel the
// creation under way (the tool stays armed) and return a neutral answer.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/DrawingControllerChart.hpp"
#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/DrawingTimeSource.hpp"
#include "drawing/PipSizeProvider.hpp"

namespace tav::drawing {
class DrawingCommandDispatcher;
class DrawingObjectManager;
class DrawingScene;
class DrawingTemplateStore;
class DrawingToolRegistry;
}  // namespace tav::drawing

namespace tav::controllers {

class DrawingSnapManager;

//! A chart-space point: logical x and price.
struct DrawingCreationPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const DrawingCreationPoint&) const = default;
};

//! The current candle frame, or nullptr.
using CandleFrameProvider = std::function<const core::CandleSeries*()>;
//! The current time source for anchor capture.
using TimeDomainProvider = std::function<drawing::DrawingTimeSource()>;

// Interaction modes.
inline constexpr std::string_view MODE_TRENDLINE = "trendline";
inline constexpr std::string_view MODE_FIBONACCI_RETRACEMENT = "fibonacci_retracement";
inline constexpr std::string_view MODE_FIBONACCI_EXTENSION = "fibonacci_extension";
inline constexpr std::string_view MODE_PATH = "path";
inline constexpr std::string_view MODE_RECTANGLE = "rectangle";
inline constexpr std::string_view MODE_HORIZONTAL = "horizontal";
inline constexpr std::string_view MODE_VERTICAL = "vertical";
inline constexpr std::string_view MODE_RR = "rr";

// Undo labels of the creations.
inline const std::string CREATE_TRENDLINE_LABEL = "Create Trendline";
inline const std::string CREATE_FIBONACCI_RETRACEMENT_LABEL = "Create Fibonacci Retracement";
inline const std::string CREATE_FIBONACCI_EXTENSION_LABEL = "Create Fibonacci Extension";
inline const std::string CREATE_PATH_LABEL = "Create Path";
inline const std::string CREATE_RECTANGLE_LABEL = "Create Rectangle";
inline const std::string CREATE_HORIZONTAL_LINE_LABEL = "Create Horizontal Line";
inline const std::string CREATE_VERTICAL_LINE_LABEL = "Create Vertical Line";
inline const std::string CREATE_RR_LABEL = "Create RR Drawing";

//! The risk/reward drawing the pointer describes against the entry click.
struct RRPointerGeometry {
    double entry_price = 0.0;
    double stop_price = 0.0;
    double target_price = 0.0;
    double left_x = 0.0;
    double right_x = 0.0;
    bool valid = false;
};

class DrawingCreationController {
public:
    //! The collaborators; a null member means the process-wide one.
    struct Services {
        const drawing::DrawingToolRegistry* registry = nullptr;
        const drawing::DrawingTemplateStore* templates = nullptr;
        drawing::DrawingObjectManager* objects = nullptr;
        drawing::DrawingCommandDispatcher* dispatcher = nullptr;
        const DrawingSnapManager* snap = nullptr;
    };

    explicit DrawingCreationController(Services services);
    DrawingCreationController() : DrawingCreationController(Services{}) {}
    DrawingCreationController(const DrawingCreationController&) = delete;
    DrawingCreationController& operator=(const DrawingCreationController&) = delete;

    //! Stores the chart (held weakly), the scene (nullptr: the process-wide
    //! one) and the providers; without a time-domain provider anchors are
    //! captured on a candle table of the frame provider's frame.
    void configure(const std::shared_ptr<DrawingControllerChart>& chart, drawing::DrawingScene* scene = nullptr,
                   CandleFrameProvider dataframe_provider = {}, TimeDomainProvider time_domain_provider = {});

    //! One creation click, or in pointer mode a selection click.
    void chart_clicked(double x, double y) noexcept;

    //! Arms the tool by its activation's interaction mode; false (nothing
    //! changed) for a mode outside the eight. LookupError for an activation
    //! the registry does not hold.
    bool activate_registered_tool(std::string_view tool_id);
    void set_trendline();
    void set_path();
    void set_fibonacci_retracement();
    void set_fibonacci_extension();
    void set_horizontal();
    void set_vertical();
    void set_rectangle();
    //! "short" (any case) arms the short activation, anything else the long one.
    void set_rr(std::string_view trade_type = "long");
    //! Pointer mode.
    void set_cursor();
    void set_keep_drawing(bool enabled) noexcept { keep_drawing_mode = enabled; }

    //! Removes every preview from the chart and clears the creation state;
    //! `drawing_mode` stays.
    void cancel_current_creation() noexcept;
    //! Pending creation: cancelled, tool kept, true. Else an armed tool is
    //! disarmed, true. Else false.
    bool handle_escape() noexcept;
    //! Commits the path being drawn; true when a path was created.
    bool finish_path_creation() noexcept;

    //! The preview rule of the armed tool for a pointer move.
    void update_preview(double x, double y);
    drawing::DrawingObjectPtr update_rr_preview(double x, double y);
    drawing::DrawingObjectPtr update_path_preview(double x, double y);
    drawing::DrawingObjectPtr update_fibonacci_extension_preview(double x, double y);

    //! The point as floats; asks the chart to keep room for its x.
    DrawingCreationPoint chart_space_point(double x, double y);
    //! The snap manager's answer for the point.
    [[nodiscard]] DrawingCreationPoint resolve_snap_point(double x, double y) const;
    //! Captures the item's time anchors from the current time source, if any.
    void capture_anchor(drawing::DrawingObject* item) const;
    //! Repaints the preview layer (the chart's `update` when it has no preview layer).
    void invalidate_preview() const;
    //! The risk/reward geometry against `rr_entry`; nothing without an entry.
    //! `committed` orders the two x values.
    [[nodiscard]] std::optional<RRPointerGeometry> rr_geometry_from_pointer(double x, double y,
                                                                            bool committed) const;

    //! True while anchors or a preview exist.
    [[nodiscard]] bool creation_pending() const noexcept;
    [[nodiscard]] bool armed() const noexcept { return drawing_mode.has_value(); }
    [[nodiscard]] bool mode_is(std::string_view mode) const noexcept { return drawing_mode && *drawing_mode == mode; }

    [[nodiscard]] std::shared_ptr<DrawingControllerChart> chart() const { return chart_.lock(); }
    [[nodiscard]] drawing::DrawingScene* scene() const noexcept;
    [[nodiscard]] drawing::DrawingObjectManager& objects() const noexcept { return *objects_; }
    //! The current time source: the provider's, else a candle table of the frame.
    [[nodiscard]] std::optional<drawing::DrawingTimeSource> time_source() const;
    [[nodiscard]] const core::CandleSeries* current_frame() const;

    // Public state.
    CandleFrameProvider dataframe_provider;
    TimeDomainProvider time_domain_provider;
    //! The pip size and price increment a new risk/reward drawing measures
    //! with (null: the drawing's own 5-digit forex defaults).
    std::shared_ptr<const drawing::PipSizeProvider> pip_size_provider;
    std::optional<std::string> drawing_mode;
    std::optional<DrawingCreationPoint> click_point_1;
    std::optional<DrawingCreationPoint> click_point_2;
    std::optional<DrawingCreationPoint> rr_entry;
    std::optional<DrawingCreationPoint> rr_stop;
    std::optional<DrawingCreationPoint> rr_target;
    drawing::DrawingObjectPtr rr_preview;
    std::string position_trade_type = "long";
    std::string rr_activation_id = "long_rr";
    bool keep_drawing_mode = false;
    drawing::DrawingObjectPtr preview_line;
    drawing::DrawingObjectPtr preview_rectangle;
    std::vector<DrawingCreationPoint> path_points;
    drawing::DrawingObjectPtr preview_path;
    std::vector<DrawingCreationPoint> fib_extension_points;
    drawing::DrawingObjectPtr fib_extension_preview;

private:
    void handle_click(DrawingCreationPoint point);
    void arm(std::string_view mode);
    //! The commit sequence; false (nothing added, nothing recorded) when the
    //! tool refuses the geometry.
    bool commit(const std::string& activation_id, const core::Json& geometry, const std::string& label,
                drawing::DrawingObjectPtr& preview);
    //! A preview of the activation with the default template, added to the chart.
    drawing::DrawingObjectPtr create_preview(const std::string& activation_id, const core::Json& geometry);
    void apply_default_template(drawing::DrawingObject& item) const;
    void remove_preview(drawing::DrawingObjectPtr& preview) noexcept;
    void finish_commit();
    bool finish_path();
    //! The risk/reward creation values with the provider's price units.
    [[nodiscard]] core::Json rr_creation_values(const RRPointerGeometry& geometry) const;

    const drawing::DrawingToolRegistry* registry_;
    const drawing::DrawingTemplateStore* templates_;
    drawing::DrawingObjectManager* objects_;
    drawing::DrawingCommandDispatcher* dispatcher_;
    const DrawingSnapManager* snap_;
    std::weak_ptr<DrawingControllerChart> chart_;
    drawing::DrawingScene* scene_;
    std::weak_ptr<const void> scene_alive_;
    //! Templates whose refusal was logged already.
    mutable std::set<std::string, std::less<>> refused_templates_;
};

//! The process-wide controller.
[[nodiscard]] DrawingCreationController& drawing_controller();

}  // namespace tav::controllers
