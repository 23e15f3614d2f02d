/*
 * Builds the SVG fragments that readrace's charts share, each returned as markup text that the
 * chart code joins together. A ratio plot is made once by MakeRatioPlot, which picks a log axis
 * wide enough for the data and the margin's band. At then maps ratios to page positions for Tints,
 * MarginBand, RatioGrid, WayLabels and SeriesPoint. Span and Across let one body of code draw a
 * plot that rises or one that runs across, by swapping x and y. SeriesPoint and SeriesLine share a
 * path string: each placed median extends it, and the line is drawn from it once every point is
 * done.
 */
#include "render/charts/chart_parts.h"

#include "common/safe_text.h"

#include <algorithm>
#include <cmath>

namespace tools::svg {

namespace {

// A box along the axis from a to b, across the plot from across0 to across1.
std::string Span(const RatioPlot& plot, double a, double b, double across0, double across1,
                 const std::string& attributes) {
    // In a rising plot the axis runs along y, so a to b become the box's y and height; otherwise
    // they become x and width. b - a is a size only when a <= b, so callers pass the smaller end
    // first, as Tints and MarginBand do.
    return plot.vertical ? Rect(across0, a, across1 - across0, b - a, attributes)
                         : Rect(a, across0, b - a, across1 - across0, attributes);
}

// A line across the axis at position at, from across0 to across1.
std::string Across(const RatioPlot& plot, double at, double across0, double across1,
                   const std::string& attributes) {
    // Same swap as Span: a rising plot gets a horizontal line at y = at, a plot across the page
    // gets a vertical one at x = at.
    return plot.vertical ? Line(across0, at, across1, at, attributes)
                         : Line(at, across0, at, across1, attributes);
}

// Bold text in the verdict's colour; an empty anchor leaves text-anchor out, so the text starts at
// x.
std::string VerdictLabel(double x, double y, const std::string& text, Verdict verdict,
                         const std::string& anchor = "") {
    return Text(x, y, text,
                (anchor.empty() ? "" : "text-anchor=\"" + anchor + "\" ") +
                    "font-weight=\"bold\" fill=\"" + VerdictColour(verdict) + "\"");
}

} // namespace

std::string Heading(const std::string& title, const std::string& caption) {
    return Text(12, 22, title, "font-size=\"15\" font-weight=\"bold\"") +
           Text(12, 41, caption, "fill=\"#555\"");
}

std::string Note(double x, double y, const std::string& text, const std::string& anchor) {
    return Text(x, y, text,
                (anchor.empty() ? "" : "text-anchor=\"" + anchor + "\" ") +
                    "font-size=\"11\" fill=\"#555\"");
}

std::string Footer(double y, const std::string& footer) {
    return footer.empty() ? "" : Note(12, y, footer);
}

// The text is moved to x 22 and the vertical midpoint, then turned -90 degrees about that point,
// so it reads bottom to top and is centred between top and bottom.
std::string SideTitle(double top, double bottom, const std::string& title) {
    return "<text transform=\"translate(22," + Number((top + bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + EscapeMarkup(title) + "</text>\n";
}

std::string LegendDot(double x, double y, double radius, const std::string& colour,
                      const std::string& name) {
    // The dot is raised 4 pixels above the baseline y, beside the name's letters, and the name
    // starts 10 pixels to its right.
    return Circle(x, y - 4, radius, "fill=\"" + colour + "\"") + Text(x + 10, y, name);
}

std::string TickAttributes(double tick, const std::string& stroke, const std::string& width) {
    return "class=\"tick\" data-value=\"" + TickText(tick) + "\" stroke=\"" + stroke +
           "\" stroke-width=\"" + width + "\"";
}

void Widen(Extent* extent, double value) {
    // Values Usable rejects are skipped, so an extent that is never widened stays at its start of
    // 1 to 1.
    if (Usable(value)) {
        extent->low = std::min(extent->low, value);
        extent->high = std::max(extent->high, value);
    }
}

RatioPlot MakeRatioPlot(const Extent& extent, double margin, bool vertical, double from, double to,
                        double across0, double across1, double gap) {
    RatioPlot plot;
    // The range is widened so the band from 1/(1+margin) to 1+margin always fits: margin 0.03
    // gives at least about 0.971 to 1.03 even when every value lies near 1. The plot's length in
    // pixels is passed along with gap for spacing the ticks.
    plot.axis = ChooseRatioAxis(std::min(extent.low, 1 / (1 + margin)),
                                std::max(extent.high, 1 + margin), std::fabs(to - from), gap);
    plot.vertical = vertical;
    plot.from = from;
    plot.to = to;
    plot.across0 = across0;
    plot.across1 = across1;
    return plot;
}

double At(const RatioPlot& plot, double ratio) {
    return RatioPosition(plot.axis, ratio, plot.from, plot.to);
}

// In the order they lie on the page: one reader's side first across, two readers' first down.
std::string Tints(const RatioPlot& plot) {
    const double one = At(plot, 1);
    const std::string first = plot.vertical ? FasterTint : SlowerTint;
    const std::string second = plot.vertical ? SlowerTint : FasterTint;
    // Both spans start from the smaller page coordinate, so their sizes stay positive whichever
    // way from and to run.
    return Span(plot, std::min(plot.from, plot.to), one, plot.across0, plot.across1,
                "fill=\"" + first + "\"") +
           Span(plot, one, std::max(plot.from, plot.to), plot.across0, plot.across1,
                "fill=\"" + second + "\"");
}

std::string MarginBand(const RatioPlot& plot, double margin, double across0, double across1) {
    // At maps the band's two ends; in a plot whose from lies below its to, the larger ratio has
    // the smaller coordinate, so min and max put them back in order for Span.
    const double a = At(plot, 1 / (1 + margin)), b = At(plot, 1 + margin);
    return Span(plot, std::min(a, b), std::max(a, b), across0, across1,
                "class=\"band\" fill=\"#bdbdbd\" fill-opacity=\"0.55\"");
}

double WidestMargin(const std::vector<double>& margins) {
    return margins.empty() ? DefaultMargin : *std::max_element(margins.begin(), margins.end());
}

bool OneMargin(const std::vector<double>& margins) {
    // An empty list counts as one margin, since all_of is true on no elements and front() is never
    // reached.
    return std::all_of(margins.begin(), margins.end(),
                       [&margins](double margin) { return margin == margins.front(); });
}

std::string BandCaption(const std::vector<double>& margins, const std::string& each) {
    // Margins {0.03, 0.03} give "the same within 3%", printed with %g from 3. For an empty list
    // WidestMargin gives DefaultMargin.
    return OneMargin(margins)
               ? "grey band: the same within " + Number(WidestMargin(margins) * 100, "%g") + "%"
               : "grey bands: each " + each + "'s margin";
}

// The values stand left of a plot that rises and below one across the page, and the ticks reach
// out to them; across the page the line at 1 stands out past the rows too.
std::string RatioGrid(const RatioPlot& plot) {
    // Across the page the ticks and the line at 1 reach 4 pixels below across1, toward the values;
    // a rising plot's ticks reach 4 pixels left of across0 instead.
    const double out = plot.vertical ? 0 : 4;
    std::string s;
    for (const double tick : plot.axis.ticks) {
        const double at = At(plot, tick);
        s += Across(plot, at, plot.across0 - (plot.vertical ? 4 : 0), plot.across1 + out,
                    TickAttributes(tick, "#999", "0.5"));
        s += plot.vertical ? Text(plot.across0 - 8, at + 4, TickText(tick), "text-anchor=\"end\"")
                           : Text(at, plot.across1 + 17, TickText(tick), "text-anchor=\"middle\"");
    }
    s += Across(plot, At(plot, 1), plot.across0 - out, plot.across1 + out,
                "class=\"one\" stroke=\"#222\" stroke-width=\"1.5\"");
    // The axis lines follow the plot's direction: a rising plot gets its left edge and the line
    // along max(from, to); across the page only the line along across1 is drawn.
    const double low = std::min(plot.from, plot.to), high = std::max(plot.from, plot.to);
    if (plot.vertical) {
        s += Line(plot.across0, low, plot.across0, high, "stroke=\"#222\"");
        return s + Line(plot.across0, high, plot.across1, high, "stroke=\"#222\"");
    }
    return s + Line(low, plot.across1, high, plot.across1, "stroke=\"#222\"");
}

std::string WayLabels(const RatioPlot& plot, const std::string& many) {
    const double one = At(plot, 1);
    if (plot.vertical) {
        // Labels stand right of the plot, one 8 pixels above the line at 1 and one 18 pixels below
        // it.
        return VerdictLabel(plot.across1 + 10, one - 8, "\xe2\x86\x91 " + many + " faster",
                            Verdict::Parallel) +
               VerdictLabel(plot.across1 + 10, one + 18, "\xe2\x86\x93 one reader faster",
                            Verdict::Serial);
    }
    // Across the page both labels stand 35 pixels below the plot, one ending 8 pixels left of the
    // line at 1 and one starting 8 pixels right of it.
    return VerdictLabel(one - 8, plot.across1 + 35, "\xe2\x86\x90 one reader faster",
                        Verdict::Serial, "end") +
           VerdictLabel(one + 8, plot.across1 + 35, many + " faster \xe2\x86\x92",
                        Verdict::Parallel);
}

std::string SeriesPoint(const RatioPlot& plot, double x, const SpeedupEstimate& e,
                        const std::string& colour, std::string* path) {
    const RatioAxis& axis = plot.axis;
    std::string s;
    if (HasInterval(e)) {
        // The interval's ends are cut to the axis' range, so the bar never leaves the plot.
        const double y1 = At(plot, std::max(e.low, axis.low)),
                     y2 = At(plot, std::min(e.high, axis.high));
        s += Line(x, y1, x, y2, "class=\"interval\" stroke=\"" + colour + "\" stroke-width=\"2\"");
        // Caps that the median's dot would hide, as on an interval of no height, reach out past
        // it.
        const double cap = std::fabs(y1 - y2) < 9 ? 7 : 4;
        s += Line(x - cap, y1, x + cap, y1, "stroke=\"" + colour + "\"");
        s += Line(x - cap, y2, x + cap, y2, "stroke=\"" + colour + "\"");
    }
    if (Usable(e.median)) {
        // The median is clamped to the axis, and the path starts with M at its first point and
        // continues with L after.
        const double y = At(plot, std::clamp(e.median, axis.low, axis.high));
        *path += (path->empty() ? "M" : " L") + Number(x) + " " + Number(y);
        s += Circle(x, y, 4.5,
                    "class=\"median\" fill=\"" + colour + "\" stroke=\"white\" stroke-width=\"1\"");
    }
    return s;
}

std::string SeriesLine(const std::string& path, const std::string& colour) {
    // An empty path means no median was placed, so no element is written.
    return path.empty() ? ""
                        : "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour +
                              "\" stroke-opacity=\"0.6\" stroke-width=\"1.5\"/>\n";
}

} // namespace tools::svg
