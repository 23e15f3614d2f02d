/*
 * Turns numbers and caller-given attributes into SVG element text, writing every coordinate
 * through Number so that all figures share one format, and stacks finished charts into one
 * document. ChooseRatioAxis and RatioPosition together make a log scale for ratios: the first
 * settles the axis ends and its ticks, and the second maps a value to pixels between two ends.
 * Small helpers supply a default margin, a repeatable sideways jitter and a colour for each
 * verdict.
 */
#include "render/charts/svg_draw.h"

#include "common/number_text.h"
#include "common/safe_text.h"

#include <algorithm>
#include <cmath>

namespace tools::svg {

std::string Number(double value, const char* format) {
    return Format(format, value);
}

std::string Text(double x, double y, const std::string& text, const std::string& attributes) {
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" +
           (attributes.empty() ? "" : " " + attributes) + ">" + EscapeMarkup(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
           "\" y2=\"" + Number(y2) + "\" " + attributes + "/>\n";
}

std::string Rect(double x, double y, double width, double height, const std::string& attributes) {
    // Width and height are clamped at 0, so an inverted extent from a caller draws nothing instead
    // of writing a negative size.
    return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" +
           Number(std::max(0.0, width)) + "\" height=\"" + Number(std::max(0.0, height)) + "\" " +
           attributes + "/>\n";
}

std::string Circle(double x, double y, double r, const std::string& attributes) {
    return "<circle cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"" + Number(r) + "\" " +
           attributes + "/>\n";
}

std::string Marker(double x, double y, int dx, int dy, const std::string& colour,
                   const std::string& value) {
    const double size = 5;
    // The tip lies size (5) beyond (x, y) along (dx, dy), and the base centre lies 0.2·size behind
    // it. The sides swap dx and dy, so the base runs across the pointing direction. For dx = 1, dy
    // = 0 this gives the tip (x+5, y) and the corners (x−1, y±4).
    const double tipX = x + dx * size, tipY = y + dy * size;
    const double baseX = x - dx * size * 0.2, baseY = y - dy * size * 0.2;
    const double sideX = dy * size * 0.8, sideY = dx * size * 0.8;
    // The title element gives the escaped value as hover text on the triangle.
    return "<path class=\"clipped\" d=\"M" + Number(tipX) + " " + Number(tipY) + " L" +
           Number(baseX + sideX) + " " + Number(baseY + sideY) + " L" + Number(baseX - sideX) +
           " " + Number(baseY - sideY) + " Z\" fill=\"" + colour +
           "\" stroke=\"#222\" stroke-width=\"0.8\"><title>" + EscapeMarkup(value) +
           "</title></path>\n";
}

std::string Document(const std::vector<Chart>& charts) {
    // The document is as wide as its widest chart and as tall as all its charts together.
    int width = 0, height = 0;
    for (const Chart& chart : charts) {
        width = std::max(width, chart.width);
        height += chart.height;
    }
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) +
                      "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"12\" "
                      "fill=\"#222\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    int y = 0;
    for (const Chart& chart : charts) {
        // Each chart is shifted down by the heights of those above it, so every body keeps its own
        // local coordinates.
        svg += "<g transform=\"translate(0," + std::to_string(y) + ")\">\n" + chart.body + "</g>\n";
        y += chart.height;
    }
    return svg + "</svg>\n";
}

bool Usable(double value) {
    // NaN and infinities fail isfinite, and 0 or negatives have no logarithm.
    return std::isfinite(value) && value > 0;
}

constexpr double LeastRatio = 0.01, GreatestRatio = 100;

// Ticks are taken level by level, each only where it keeps gap pixels from every other.
RatioAxis ChooseRatioAxis(double low, double high, double pixels, double gap) {
    RatioAxis axis;
    // The ends always take in 0.8 to 1.25, so 1 stays on the axis, and they are held within 0.01
    // to 100. Then 4% of the log span is added on each side. For example, low 0.5 and high 2 give
    // a pad of 0.04·ln 4 ≈ 0.055, so the ends become about 0.473 and 2.11.
    axis.low = std::clamp(std::min(low, 0.8), LeastRatio, 1.0);
    axis.high = std::clamp(std::max(high, 1.25), 1.0, GreatestRatio);
    const double pad = 0.04 * std::log(axis.high / axis.low);
    axis.low = std::max(LeastRatio, axis.low * std::exp(-pad));
    axis.high = std::min(GreatestRatio, axis.high * std::exp(pad));
    // Levels are tried coarsest first. Unused slots in each row of eight are zero, and the tick >
    // 0 test skips them.
    static const double levels[][8] = {
        {1, 0.1, 10, 0.01, 100},
        {0.5, 2, 0.2, 5, 0.05, 20, 0.02, 50},
        {0.8, 1.25},
        {0.25, 4, 0.9, 1.1, 1.5, 3},
    };
    // Pixels per unit of natural log, so two ticks a and b lie |ln(a/b)|·perLog apart.
    const double perLog = pixels / std::log(axis.high / axis.low);
    for (size_t level = 0; level < std::size(levels); ++level) {
        // The finest ticks only where they leave more room still.
        const double room = level == 3 ? 1.5 * gap : gap;
        for (const double tick : levels[level]) {
            // A tick is kept only if it is inside the axis, fewer than 8 are taken, and it is far
            // enough from every tick already kept, so earlier levels win contested places. With
            // perLog 200 and gap 30, 1.1 lies about 19 px from 1, short of the 45 px that level 3
            // needs, so it is dropped.
            bool apart = tick > 0 && tick >= axis.low && tick <= axis.high && axis.ticks.size() < 8;
            for (const double taken : axis.ticks) {
                apart = apart && std::fabs(std::log(tick / taken)) * perLog >= room;
            }
            if (apart) {
                axis.ticks.push_back(tick);
            }
        }
    }
    // Ticks are taken in level order, not by value, so they are sorted here.
    std::sort(axis.ticks.begin(), axis.ticks.end());
    return axis;
}

double RatioPosition(const RatioAxis& axis, double value, double from, double to) {
    // Log interpolation: a value of 1 on a 0.5 to 2 axis drawn from 0 to 400 lands at 400·ln 2/ln
    // 4 = 200. The value must be Usable.
    return from + (to - from) * std::log(value / axis.low) / std::log(axis.high / axis.low);
}

std::string TickText(double value) {
    return Number(value, "%g");
}

double RoundStep(double span, int wanted) {
    // A span of 12 in 5 parts gives raw 2.4 and power 1, so the step is 5. A span of 37 gives raw
    // 7.4, which no multiple up to 5 covers, so the step is 10.
    const double raw = span / wanted;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (const double multiple : {1.0, 2.0, 5.0}) {
        if (multiple * power >= raw) {
            return multiple * power;
        }
    }
    return 10 * power;
}

double Margin(const SpeedupEstimate& estimate) {
    // A margin that is zero, negative, NaN or infinite falls back to DefaultMargin.
    return std::isfinite(estimate.margin) && estimate.margin > 0 ? estimate.margin : DefaultMargin;
}

double Jitter(size_t index, double width) {
    // (index·7919) mod 17 lies in 0..16, so the offset lies in [−width/2, width/2]. Index 0 gives
    // −10 for a width of 20, and index 1 (remainder 14) gives +7.5.
    return width * ((double)((index * 7919) % 17) / 16.0 - 0.5);
}

const char* VerdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Parallel:
        return "#2166ac";
    case Verdict::Serial:
        return "#b2182b";
    case Verdict::Equivalent:
        return "#4d4d4d";
    case Verdict::Unclear:
        // Unclear, and any value the switch does not name, gets the colour after the switch.
        break;
    }
    return "#8c6d1f";
}

} // namespace tools::svg
