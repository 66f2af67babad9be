// ovt_engine/renderers/AxisRenderer.cpp
#include "ovt_engine/renderers/AxisRenderer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/renderers/DrawingAxisLabelRenderer.hpp"
#include "ovt_engine/scheduling/repaint_regions.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::ovt_engine {
namespace {

using namespace std::chrono;

constexpr double MICROSECONDS_PER_DAY = 86400.0 * 1e6;
constexpr double INTRADAY_LIMIT_DAYS = 0.75;
constexpr double DAILY_LIMIT_DAYS = 5.0;
constexpr double WEEKLY_LIMIT_DAYS = 25.0;
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Extrapolated times stay inside the years the calendar arithmetic and the zone clock handle.
constexpr sys_days FIRST_DAY{year{1} / January / 1};
constexpr sys_days LAST_DAY{year{9999} / December / 31};

//! The whole part of a camera value; non-finite or absurd values stay within the int64 range.
std::int64_t whole(double value) noexcept {
    constexpr double LIMIT = 9.0e15;
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::trunc(std::clamp(value, -LIMIT, LIMIT)));
}

//! Floor division; the first label index of a view that starts in past space must not round up.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) noexcept {
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

std::string normalized_timeframe(std::string_view timeframe) {
    const auto begin = timeframe.find_first_not_of(" \t\r\n\f\v");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = timeframe.find_last_not_of(" \t\r\n\f\v");
    std::string text(timeframe.substr(begin, end - begin + 1));
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool within_calendar(core::UtcTime instant) noexcept {
    return instant >= FIRST_DAY && instant < LAST_DAY;
}

//! `base` + `interval` × `steps`, or absent when it leaves the supported years.
std::optional<core::UtcTime> shifted(core::UtcTime base, core::Microseconds interval, std::int64_t steps) noexcept {
    std::int64_t offset = 0;
    std::int64_t moved = 0;
    if (__builtin_mul_overflow(interval.count(), steps, &offset) ||
        __builtin_add_overflow(base.time_since_epoch().count(), offset, &moved)) {
        return std::nullopt;
    }
    const core::UtcTime result{core::Microseconds{moved}};
    return within_calendar(result) ? std::optional<core::UtcTime>(result) : std::nullopt;
}

//! `base` moved by whole calendar months onto the first day of its month, time of day kept.
std::optional<core::UtcTime> shifted_months(core::UtcTime base, std::int64_t months_moved) noexcept {
    constexpr std::int64_t MONTH_LIMIT = 12 * 10000;
    if (months_moved > MONTH_LIMIT || months_moved < -MONTH_LIMIT || !within_calendar(base)) {
        return std::nullopt;
    }
    const sys_days day = floor<days>(base);
    const auto time_of_day = base - day;
    const year_month_day date{day};
    const year_month moved = year_month{date.year(), date.month()} + months{months_moved};
    const core::UtcTime result = sys_days{moved / 1} + time_of_day;
    return within_calendar(result) ? std::optional<core::UtcTime>(result) : std::nullopt;
}

std::optional<core::Microseconds> observed_interval(const CandleList& candles) noexcept {
    const std::size_t count = candles.size();
    if (count < 2) {
        return std::nullopt;
    }
    const auto delta = candles[count - 1].timestamp - candles[count - 2].timestamp;
    const core::Microseconds magnitude = delta < core::Microseconds::zero() ? -delta : delta;
    if (magnitude <= core::Microseconds::zero()) {
        return std::nullopt;
    }
    return magnitude;
}

double days_between(core::UtcTime a, core::UtcTime b) noexcept {
    return std::abs(static_cast<double>((a - b).count())) / MICROSECONDS_PER_DAY;
}

sys_days local_date(core::LocalTime local) noexcept {
    return sys_days{floor<days>(local).time_since_epoch()};
}

int local_year(core::LocalTime local) noexcept {
    return static_cast<int>(year_month_day{local_date(local)}.year());
}

QString two_digits(long value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString hours_minutes(core::LocalTime local) {
    const auto since_midnight = local - floor<days>(local);
    const auto minutes_total = duration_cast<minutes>(since_midnight).count();
    return two_digits(minutes_total / 60) + QLatin1Char(':') + two_digits(minutes_total % 60);
}

QString month_text(core::LocalTime local) {
    const year_month_day date{local_date(local)};
    return QString::fromLatin1(MONTHS[static_cast<unsigned>(date.month()) - 1]);
}

QString year_text(core::LocalTime local) {
    return QString::number(local_year(local)).rightJustified(4, QLatin1Char('0'));
}

const ChartAppearance& appearance_of(const FrameContext& context) {
    static const ChartAppearance DEFAULT_APPEARANCE{};
    return context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
}

QColor color_of(const std::string& text) { return QColor(QString::fromStdString(text)); }

QPen line_pen(QColor color, Qt::PenStyle style) {
    QPen pen(color);
    pen.setStyle(style);
    pen.setWidth(1);
    pen.setCosmetic(true);
    return pen;
}

//! Where the painter can still put pixels, in its logical coordinates: the bounding box of its
//! device's system clip (a widget's repaint region, a kept base's damage); none when unbounded.
std::optional<QRectF> painted_bounds(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->systemClip().isEmpty() || !painter.deviceTransform().isInvertible()) {
        return std::nullopt;
    }
    return painter.deviceTransform().inverted().mapRect(QRectF(engine->systemClip().boundingRect()));
}

//! Whether a one-line label drawn into `rect` with `alignment` may put ink into `bounds`. Qt does
//! not clip the text to its rectangle, so the box is widened by the widest the text can be (each
//! character as wide as the font's widest glyph, twice over) plus a line height on every side.
bool label_may_reach(const QRectF& rect, Qt::Alignment alignment, const QString& text, const QFontMetricsF& metrics,
                     const QRectF& bounds) {
    const double line = metrics.height();
    const double widest = 2.0 * metrics.maxWidth() * static_cast<double>(text.size());
    double left = rect.left() - line;
    double right = rect.right() + widest + line;
    if (alignment.testFlag(Qt::AlignHCenter)) {
        left = rect.center().x() - widest / 2.0 - line;
        right = rect.center().x() + widest / 2.0 + line;
    }
    const QRectF ink(QPointF(left, rect.top() - line), QPointF(right, rect.bottom() + line));
    return ink.intersects(bounds);
}

int price_digits(const ChartModel* model) noexcept {
    return model != nullptr ? std::clamp(model->price_precision(), 0, 12) : ChartModel::DEFAULT_PRICE_PRECISION;
}

}  // namespace

void AxisRenderer::TextWidths::use(const QFont& font, const QPaintDevice* device) {
    const int dpi_x = device != nullptr ? device->logicalDpiX() : -1;
    const int dpi_y = device != nullptr ? device->logicalDpiY() : -1;
    if (metrics_ && font_ == font && dpi_x_ == dpi_x && dpi_y_ == dpi_y) {
        return;
    }
    metrics_.emplace(device != nullptr ? QFontMetricsF(font, device) : QFontMetricsF(font));
    font_ = font;
    dpi_x_ = dpi_x;
    dpi_y_ = dpi_y;
    widths_.clear();
}

double AxisRenderer::TextWidths::of(const QString& text) {
    if (const auto found = widths_.constFind(text); found != widths_.constEnd()) {
        return *found;
    }
    constexpr qsizetype KEPT = 4096;  // a day's times and a year's dates many times over
    if (widths_.size() >= KEPT) {
        widths_.clear();
    }
    const double width = metrics_->horizontalAdvance(text);
    widths_.insert(text, width);
    return width;
}

AxisRenderer::AxisRenderer() : drawing_labels_(std::make_unique<DrawingAxisLabelRenderer>(*this)) {}

AxisRenderer::~AxisRenderer() = default;

// --- time of a bar --------------------------------------------------------------------------

std::optional<core::Microseconds> AxisRenderer::timeframe_interval(std::string_view timeframe) {
    const std::string code = normalized_timeframe(timeframe);
    if (code == "M1") return core::Microseconds{minutes{1}};
    if (code == "M5") return core::Microseconds{minutes{5}};
    if (code == "M15") return core::Microseconds{minutes{15}};
    if (code == "M30") return core::Microseconds{minutes{30}};
    if (code == "H1") return core::Microseconds{hours{1}};
    if (code == "H4") return core::Microseconds{hours{4}};
    if (code == "D1") return core::Microseconds{days{1}};
    if (code == "W1") return core::Microseconds{days{7}};
    return std::nullopt;
}

std::optional<core::UtcTime> AxisRenderer::projected_timestamp(const ChartModel& model, std::int64_t index) {
    const CandleList& candles = model.candles();
    const auto count = static_cast<std::int64_t>(candles.size());
    if (count == 0) {
        return std::nullopt;
    }
    if (index >= 0 && index < count) {
        return candles[static_cast<std::size_t>(index)].timestamp;
    }
    const bool after = index >= count;
    if (normalized_timeframe(model.timeframe()) == "MN1") {
        return after ? shifted_months(candles.back().timestamp, index - count + 1)
                     : shifted_months(candles[0].timestamp, index);
    }
    std::optional<core::Microseconds> interval = timeframe_interval(model.timeframe());
    if (!interval) {
        interval = observed_interval(candles);
    }
    if (!interval) {
        return std::nullopt;
    }
    return after ? shifted(candles.back().timestamp, *interval, index - count + 1)
                 : shifted(candles[0].timestamp, *interval, index);
}

std::optional<core::UtcTime> AxisRenderer::projected_timestamp(const FrameContext& context,
                                                               std::int64_t index) const {
    if (context.model == nullptr) {
        return std::nullopt;
    }
    return projected_timestamp(*context.model, index);
}

double AxisRenderer::interval_days(const ChartModel& model, std::int64_t index) {
    const CandleList& candles = model.candles();
    const auto count = static_cast<std::int64_t>(candles.size());
    if (index < 0 || index >= count) {
        const auto observed = observed_interval(candles);
        return observed ? static_cast<double>(observed->count()) / MICROSECONDS_PER_DAY : 0.0;
    }
    const core::UtcTime at = candles[static_cast<std::size_t>(index)].timestamp;
    double smallest = std::numeric_limits<double>::infinity();
    if (index > 0) {
        smallest = std::min(smallest, days_between(at, candles[static_cast<std::size_t>(index - 1)].timestamp));
    }
    if (index + 1 < count) {
        smallest = std::min(smallest, days_between(candles[static_cast<std::size_t>(index + 1)].timestamp, at));
    }
    return std::isfinite(smallest) ? smallest : 0.0;
}

const instruments::ZoneClock& AxisRenderer::clock_for(const FrameContext& context) const {
    const std::string_view name =
        context.settings != nullptr ? std::string_view(context.settings->replay_timezone) : std::string_view("UTC");
    if (!clock_ready_ || name != clock_zone_name_) {
        clock_ = instruments::ZoneClock(&storage::replay_zone(name));
        clock_zone_name_.assign(name);
        clock_ready_ = true;
    }
    return clock_;
}

core::LocalTime AxisRenderer::display_time(const FrameContext& context, core::UtcTime instant) const {
    return clock_for(context).to_local(instant);
}

std::optional<core::LocalTime> AxisRenderer::display_of(const FrameContext& context, std::int64_t index) const {
    if (index >= bar_times_first_ && index - bar_times_first_ < static_cast<std::int64_t>(bar_times_.size())) {
        return bar_times_[static_cast<std::size_t>(index - bar_times_first_)];
    }
    return local_time_of(context, index);
}

std::optional<core::LocalTime> AxisRenderer::local_time_of(const FrameContext& context, std::int64_t index) const {
    const std::optional<core::UtcTime> instant = projected_timestamp(context, index);
    if (!instant) {
        return std::nullopt;
    }
    try {
        return display_time(context, *instant);
    } catch (const std::exception&) {
        return std::nullopt;  // a time the zone database cannot place gives an empty label
    }
}

QString AxisRenderer::day_month_text(core::LocalTime local) {
    const year_month_day date{local_date(local)};
    return QString::number(static_cast<unsigned>(date.day())) + QLatin1Char(' ') + month_text(local);
}

QString AxisRenderer::time_label_text(const FrameContext& context, std::int64_t index) const {
    if (context.model == nullptr || context.model->candle_count() == 0) {
        return {};
    }
    const std::optional<core::LocalTime> at = display_of(context, index);
    if (!at) {
        return {};
    }
    const std::int64_t view_start = context.camera != nullptr ? whole(context.camera->visible_start) : index;
    const std::optional<core::LocalTime> previous =
        index > view_start ? display_of(context, index - 1) : std::nullopt;
    const double interval = interval_days(*context.model, index);
    if (interval < INTRADAY_LIMIT_DAYS) {
        if (previous && local_date(*previous) != local_date(*at)) {
            return day_month_text(*at);
        }
        return hours_minutes(*at);
    }
    if (interval < DAILY_LIMIT_DAYS) {
        return day_month_text(*at);
    }
    if (interval < WEEKLY_LIMIT_DAYS) {
        if (previous && local_year(*previous) != local_year(*at)) {
            return year_text(*at);
        }
        return month_text(*at);
    }
    return year_text(*at);
}

// --- cache step -----------------------------------------------------------------------------

void AxisRenderer::rebuild_cache(const FrameContext& context) {
    if (context.text_cache == nullptr || context.camera == nullptr || context.viewport == nullptr ||
        context.model == nullptr) {
        return;
    }
    TextCache& cache = *context.text_cache;
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    const ChartModel& model = *context.model;
    const auto time_revision = static_cast<std::int64_t>(model.time_revision());
    const std::int64_t price_low = whole(camera.price_min * 100000.0);
    const std::int64_t price_high = whole(camera.price_max * 100000.0);

    const PriceAxisKey price_key{price_low,           price_high,
                                 viewport.plot_top(), viewport.plot_height(),
                                 viewport.plot_right(), viewport.right_axis_width,
                                 model.price_precision()};
    const TimeAxisKey time_key{{time_revision, whole(camera.visible_start), whole(camera.visible_end),
                                whole(camera.candle_spacing * 1000.0), viewport.plot_left(), viewport.plot_right(),
                                viewport.workspace_bottom()},
                               normalized_timeframe(model.timeframe())};
    const AxisSummary summary{time_revision, whole(camera.visible_start), whole(camera.visible_end), price_low,
                              price_high,    viewport.plot_width(),       viewport.plot_height()};

    const bool price_current = cache.price_axis.valid && cache.price_axis.bucket == price_key;
    const bool time_current = cache.time_axis.valid && cache.time_axis.bucket == time_key;
    if (price_current && time_current) {
        cache.axis_bucket = summary;
        cache.valid = true;
        return;
    }
    if (camera.is_panning && cache.valid) {
        return;  // the last layout stays on screen during the drag
    }
    bool rebuilt = false;
    if (!price_current) {
        rebuild_price_labels(context, cache);
        cache.price_axis.bucket = price_key;
        cache.rebuild_price_axis();
        rebuilt = true;
    }
    if (!time_current) {
        rebuild_time_labels(context, cache);
        cache.time_axis.bucket = time_key;
        cache.rebuild_time_axis();
        rebuilt = true;
    }
    cache.axis_bucket = summary;
    if (rebuilt) {
        cache.finalize_axis_rebuild();
    }
}

void AxisRenderer::rebuild_price_labels(const FrameContext& context, TextCache& cache) const {
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    AxisLabelList& labels = cache.price_labels();
    labels.clear();
    const double low = camera.price_min;
    const double high = camera.price_max;
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return;
    }
    const double span = std::max(1e-06, high - low);
    const int count = std::max(2, static_cast<int>(std::floor(viewport.plot_height() / PRICE_LABEL_PITCH)));
    const int digits = price_digits(context.model);
    labels.reserve(static_cast<std::size_t>(count) + 1);
    for (int step = 0; step <= count; ++step) {
        const double ratio = static_cast<double>(step) / count;
        const double price = high - span * ratio;
        const double y = viewport.plot_top() + viewport.plot_height() * ratio;
        // The top label would be cut in half at the widget's edge: it sits just below it instead.
        const double top = std::max(y - 8.0, static_cast<double>(viewport.plot_top()));
        labels.push_back(AxisLabel{QRectF(viewport.plot_right() + 6.0, top, viewport.right_axis_width - 10.0, 16.0),
                                   QString::number(price, 'f', digits)});
    }
}

QFont AxisRenderer::fitted_label_font(const QFont& font, const QString& text, double width, QPaintDevice* device) {
    const double advance = QFontMetricsF(font, device).horizontalAdvance(text);
    if (advance <= width || advance <= 0.0 || width <= 0.0) {
        return font;
    }
    // Narrower letters first; a smaller size only where narrowing alone cannot fit.
    QFont narrowed = font;
    const int stretch = std::max(60, static_cast<int>(std::floor(100.0 * width / advance)));
    narrowed.setStretch(stretch);
    for (int step = 0; step < 8 && QFontMetricsF(narrowed, device).horizontalAdvance(text) > width; ++step) {
        if (narrowed.pointSizeF() > 0.0) {
            narrowed.setPointSizeF(narrowed.pointSizeF() * 0.93);
        } else if (narrowed.pixelSize() > 1) {
            narrowed.setPixelSize(narrowed.pixelSize() - 1);
        }
    }
    return narrowed;
}

void AxisRenderer::remember_bar_times(const FrameContext& context, std::int64_t first, std::int64_t last) const {
    bar_times_.clear();
    bar_times_first_ = 0;
    if (last < first || last - first > MAX_CALENDAR_LABEL_WALK + 2) {
        return;
    }
    const CandleList& candles = context.model->candles();
    const auto count = static_cast<std::int64_t>(candles.size());
    const instruments::ZoneClock& clock = clock_for(context);
    bar_times_.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t index = first; index <= last; ++index) {
        if (index < 0 || index >= count) {
            bar_times_.push_back(local_time_of(context, index));  // a time continued past the data
            continue;
        }
        try {
            bar_times_.push_back(clock.to_local(candles[static_cast<std::size_t>(index)].timestamp));
        } catch (const std::exception&) {
            bar_times_.push_back(std::nullopt);  // as `local_time_of` answers
        }
    }
    bar_times_first_ = first;
}

void AxisRenderer::rebuild_time_labels(const FrameContext& context, TextCache& cache) const {
    // Both walks below and the label texts look at each bar's time once or twice: it is taken
    // once, for every bar they reach, and let go after the layout.
    const Camera& camera = *context.camera;
    const std::int64_t first_bar =
        std::min(whole(std::floor(camera.visible_start)), std::max<std::int64_t>(1, whole(camera.visible_start))) - 1;
    remember_bar_times(context, first_bar, whole(camera.visible_end) + 1);
    struct Forget {
        const AxisRenderer& axis;
        ~Forget() { axis.bar_times_.clear(); }
    } forget{*this};
    lay_out_time_labels(context, cache);
}

void AxisRenderer::lay_out_time_labels(const FrameContext& context, TextCache& cache) const {
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    const ChartModel& model = *context.model;
    AxisLabelList& labels = cache.time_labels();
    std::vector<double>& separators = cache.time_separators();
    labels.clear();
    separators.clear();
    if (!std::isfinite(camera.visible_start) || !std::isfinite(camera.visible_end) ||
        !std::isfinite(camera.candle_spacing)) {
        return;
    }
    const CoordinateMapper own_mapper(camera, viewport, context.chart_space);
    const CoordinateMapper& mapper = context.mapper != nullptr ? *context.mapper : own_mapper;
    // Kept without the drag offset: the painting shifts the whole layout by it.
    const auto screen_x = [&](std::int64_t index) {
        return mapper.logical_to_screen_x(static_cast<double>(index)) - camera.pixel_offset_x;
    };
    const double left = viewport.plot_left();
    const double right = viewport.plot_right();
    const double label_top = viewport.workspace_bottom() + 8.0;

    const auto step = std::max<std::int64_t>(
        1, whole(std::max(static_cast<double>(MIN_TIME_LABEL_STEP), TIME_LABEL_PITCH / std::max(1.0, camera.candle_spacing))));
    const std::int64_t view_start = whole(camera.visible_start);
    const double last_index = camera.visible_end + 1.0;
    // The texts are drawn in the frame painter's font (the widget's); without a painter, the default font.
    TextWidths& widths = text_widths_;
    if (context.painter != nullptr) {
        widths.use(context.painter->font(), context.painter->device());
    } else {
        widths.use(QFont(), nullptr);
    }
    const auto add_label = [&](std::int64_t index) {
        const double x = screen_x(index);
        if (x >= left && x <= right) {
            labels.push_back(AxisLabel{QRectF(x - 24.0, label_top, 48.0, 16.0), time_label_text(context, index)});
        }
    };
    // Where the bars' times allow, labels sit on round times (every 10 minutes, on the hour,
    // at each month's or year's first bar), whatever index the data starts at; else every
    // `step` bars.
    if (!add_calendar_time_labels(context, step, widths, add_label)) {
        for (std::int64_t index = floor_div(view_start, step) * step; static_cast<double>(index) <= last_index;
             index += step) {
            add_label(index);
        }
    }

    if (model.candle_count() == 0) {
        return;
    }
    const std::int64_t first = std::max<std::int64_t>(1, view_start);
    const std::int64_t last = whole(camera.visible_end) + 1;
    std::optional<core::LocalTime> previous = display_of(context, first - 1);
    for (std::int64_t index = first; index <= last; ++index) {
        const std::optional<core::LocalTime> current = display_of(context, index);
        const bool new_day = previous && current && local_date(*previous) != local_date(*current);
        previous = current;
        if (!new_day || interval_days(model, index) >= INTRADAY_LIMIT_DAYS) {
            continue;
        }
        const double x = screen_x(index);
        if (x < left || x > right) {
            continue;
        }
        separators.push_back(x);
        QString text = day_month_text(*current);
        // Near a label, and also where the two texts would run together in the frame's font.
        const double half_width = widths.of(text) / 2.0;
        const bool crowded = std::any_of(labels.begin(), labels.end(), [&](const AxisLabel& label) {
            const double distance = std::abs(label.rect.center().x() - x);
            return distance < SEPARATOR_LABEL_CLEARANCE ||
                   distance - half_width - widths.of(label.text) / 2.0 < MIN_TIME_LABEL_GAP;
        });
        if (!crowded) {
            labels.push_back(AxisLabel{QRectF(x - 24.0, label_top, 48.0, 16.0), std::move(text)});
        }
    }
}

bool AxisRenderer::add_calendar_time_labels(const FrameContext& context, std::int64_t min_step, TextWidths& widths,
                                            const std::function<void(std::int64_t)>& add_label) const {
    const Camera& camera = *context.camera;
    const ChartModel& model = *context.model;
    const std::int64_t first = whole(std::floor(camera.visible_start));
    const std::int64_t last = whole(camera.visible_end) + 1;
    if (model.candle_count() == 0 || last < first || last - first > MAX_CALENDAR_LABEL_WALK) {
        return false;
    }
    // The placement rule follows the bars' length: minutes and hours, weeks, or months.
    const bool monthly = normalized_timeframe(model.timeframe()) == "MN1";
    std::optional<core::Microseconds> interval = monthly ? std::nullopt : timeframe_interval(model.timeframe());
    if (!monthly && !interval) {
        interval = observed_interval(model.candles());
    }
    const double bar_days = monthly ? 30.44
                            : interval ? static_cast<double>(interval->count()) / MICROSECONDS_PER_DAY
                                       : 0.0;
    if (bar_days <= 0.0 || (bar_days >= INTRADAY_LIMIT_DAYS && bar_days < DAILY_LIMIT_DAYS)) {
        return false;  // daily bars keep their label every `min_step` bars
    }
    const double span_days = bar_days * static_cast<double>(min_step);
    // Whether bar `index`, at `at` after `before`, starts a labelled period.
    std::function<bool(core::LocalTime, const std::optional<core::LocalTime>&)> starts_period;
    if (bar_days < INTRADAY_LIMIT_DAYS) {
        static constexpr std::array<std::int64_t, 16> ROUND_MINUTES{
            1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720, 1440, 2 * 1440, 7 * 1440, 14 * 1440};
        const auto bar_minutes = duration_cast<minutes>(*interval).count();
        const auto wanted = static_cast<std::int64_t>(std::ceil(span_days * 1440.0 - 1e-9));
        const auto* period = std::find_if(ROUND_MINUTES.begin(), ROUND_MINUTES.end(),
                                          [&](std::int64_t value) { return value >= wanted; });
        if (bar_minutes <= 0 || *interval != minutes{bar_minutes} || period == ROUND_MINUTES.end() ||
            *period % bar_minutes != 0) {
            return false;
        }
        const std::int64_t period_minutes = *period;
        if (period_minutes < 1440) {
            starts_period = [period_minutes](core::LocalTime at, const std::optional<core::LocalTime>&) {
                const auto since_midnight = at - floor<days>(at);
                return since_midnight % minutes{period_minutes} == core::Microseconds::zero();
            };
        } else {
            const std::int64_t period_days = period_minutes / 1440;
            starts_period = [period_days](core::LocalTime at, const std::optional<core::LocalTime>& before) {
                const auto day = local_date(at);
                return (!before || local_date(*before) != day) &&
                       day.time_since_epoch().count() % period_days == 0;
            };
        }
    } else {
        // Weeks or months: the first bar of every k-th month, or of every k-th year.
        static constexpr std::array<std::int64_t, 12> ROUND_MONTHS{1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400};
        const double wanted = span_days / 30.44;
        const auto* period = std::find_if(ROUND_MONTHS.begin(), ROUND_MONTHS.end(), [&](std::int64_t value) {
            return static_cast<double>(value) >= wanted - 1e-9 && (!monthly || value % 12 == 0);
        });
        if (period == ROUND_MONTHS.end()) {
            return false;
        }
        const std::int64_t period_months = *period;
        starts_period = [period_months](core::LocalTime at, const std::optional<core::LocalTime>& before) {
            const year_month_day date{local_date(at)};
            const std::int64_t month_number =
                static_cast<std::int64_t>(static_cast<int>(date.year())) * 12 + static_cast<unsigned>(date.month()) - 1;
            if (month_number % period_months != 0 || !before) {
                return false;
            }
            const year_month_day earlier{local_date(*before)};
            return earlier.year() != date.year() || earlier.month() != date.month();
        };
    }
    std::optional<core::LocalTime> before = display_of(context, first - 1);
    std::optional<double> last_right;
    for (std::int64_t index = first; index <= last; ++index) {
        const std::optional<core::LocalTime> at = display_of(context, index);
        if (at && starts_period(*at, before)) {
            // A gap in the data (a weekend) can bring two round times close: the later one gives way.
            const QString text = time_label_text(context, index);
            const double half = widths.of(text) / 2.0;
            const double x = static_cast<double>(index) * camera.candle_spacing;
            if (!last_right || x - half - *last_right >= MIN_TIME_LABEL_GAP) {
                add_label(index);
                last_right = x + half;
            }
        }
        before = at;
    }
    return true;
}

// --- painting -------------------------------------------------------------------------------

void AxisRenderer::render(const FrameContext& context) {
    if (context.painter == nullptr || context.camera == nullptr || context.viewport == nullptr) {
        return;
    }
    QPainter& painter = *context.painter;
    const Camera& camera = *context.camera;
    const Viewport& viewport = *context.viewport;
    separators_composited_ = false;
    const ChartAppearance& appearance = appearance_of(context);
    const CoordinateMapper own_mapper(camera, viewport, context.chart_space);
    const CoordinateMapper& mapper = context.mapper != nullptr ? *context.mapper : own_mapper;
    std::int64_t draw_calls = 0;
    const double plot_left = viewport.plot_left();
    const double plot_right = viewport.plot_right();
    const double plot_top = viewport.plot_top();
    const double plot_bottom = viewport.plot_bottom();

    painter.save();
    // 1. The current price line.
    const std::size_t count = context.model != nullptr ? context.model->candle_count() : 0;
    const bool line_shown =
        context.replay_active ? appearance.replay_price_line_visible : appearance.price_line_visible;
    if (line_shown && count > 0) {
        const auto last = static_cast<std::int64_t>(count) - 1;
        const std::int64_t index =
            context.replay_active ? std::clamp<std::int64_t>(context.current_playback_index, 0, last) : last;
        const double y = mapper.price_to_screen_y(context.model->candles()[static_cast<std::size_t>(index)].close);
        if (y >= plot_top && y <= plot_bottom) {
            QColor color = color_of(context.replay_active ? appearance.replay_price_line_color
                                                          : appearance.axis_text_color);
            color.setAlpha(185);
            const QPen pen = line_pen(color, Qt::DashLine);
            const auto row = static_cast<double>(round_half_even(y));
            const QLineF line(QPointF(plot_left, row), QPointF(plot_right, row));
            if (!price_line_.draw(painter, pen, QPointF(), std::span<const QLineF>(&line, 1))) {
                painter.setPen(pen);
                painter.drawLine(line);
            }
            ++draw_calls;
        }
    }
    // 2. The scale backgrounds.
    painter.fillRect(QRectF(plot_right, 0.0, viewport.right_axis_width, viewport.height),
                     color_of(appearance.price_scale_background));
    painter.fillRect(QRectF(0.0, viewport.workspace_bottom(), viewport.width, viewport.bottom_axis_height),
                     color_of(appearance.time_scale_background));
    draw_calls += 2;
    // 3. The borders.
    painter.setPen(line_pen(color_of(appearance.chart_border_color), Qt::SolidLine));
    painter.drawLine(QPointF(plot_right, 0.0), QPointF(plot_right, viewport.height));
    painter.drawLine(QPointF(0.0, viewport.workspace_bottom()), QPointF(viewport.width, viewport.workspace_bottom()));
    draw_calls += 2;
    if (context.text_cache != nullptr) {
        const TextCache& cache = *context.text_cache;
        const QColor text_color = color_of(appearance.axis_text_color);
        // Labels that cannot reach the pixels this frame paints are left out (their layout is
        // most of the cost of a frame repainting only a forming candle's damage).
        const std::optional<QRectF> bounds = painted_bounds(painter);
        const QFontMetricsF metrics(painter.font(), painter.device());
        const auto reaches = [&](const AxisLabel& label, Qt::Alignment alignment, double shift) {
            return !bounds ||
                   label_may_reach(label.rect.translated(shift, 0.0), alignment, label.text, metrics, *bounds);
        };
        // 4. Price labels.
        painter.setPen(text_color);
        const QFont scale_font = painter.font();
        for (const AxisLabel& label : cache.price_labels()) {
            if (reaches(label, Qt::AlignLeft | Qt::AlignVCenter, 0.0)) {
                if (metrics.horizontalAdvance(label.text) > label.rect.width()) {
                    painter.setFont(fitted_label_font(scale_font, label.text, label.rect.width(), painter.device()));
                    painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
                    painter.setFont(scale_font);
                } else {
                    painter.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter, label.text);
                }
            }
            ++draw_calls;
        }
        // 5. Separators and time labels move with the drag.
        painter.translate(camera.pixel_offset_x, 0.0);
        if (appearance.session_separators_visible) {
            QColor separator_color = color_of(appearance.axis_color);
            separator_color.setAlpha(150);
            const QPen pen = line_pen(separator_color, Qt::DashLine);
            separator_lines_.clear();
            for (const double x : cache.time_separators()) {
                const double column = std::trunc(x);
                separator_lines_.emplace_back(column, plot_top, column, plot_bottom);
            }
            separators_composited_ =
                !separator_lines_.empty() && separators_.draw(painter, pen, QPointF(), separator_lines_);
            if (!separators_composited_) {
                painter.setPen(pen);
                for (const QLineF& line : separator_lines_) {
                    painter.drawLine(line);
                }
            }
            draw_calls += static_cast<std::int64_t>(separator_lines_.size());
        }
        painter.setPen(text_color);
        for (const AxisLabel& label : cache.time_labels()) {
            if (reaches(label, Qt::AlignCenter, camera.pixel_offset_x)) {
                painter.drawText(label.rect, Qt::AlignCenter, label.text);
            }
            ++draw_calls;
        }
        painter.translate(-camera.pixel_offset_x, 0.0);
    }
    // 6. Boxes of line drawings.
    draw_calls += drawing_labels_->render(context);
    painter.restore();
    if (context.profiler != nullptr) {
        context.profiler->record_draw_call(draw_calls + 4);
    }
}

}  // namespace tav::ovt_engine
