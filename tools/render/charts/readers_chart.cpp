#include "render/charts/charts.h"

#include "render/charts/chart_parts.h"
#include "render/verdict_text.h"

#include <algorithm>

namespace tools {

using namespace svg;

namespace {

// The curve's plot, the most readers measured, which spaces the counts across it, and the plot's
// bottom, under which the counts and run counts stand.
struct CurveLayout {
    RatioPlot plot;
    double most = 1;
    double bottom = 0;
    bool ownBands = false; // each point has a margin band of its own, the margins differing
};

// Counts evenly spaced, half a step in from either edge.
double CountAt(const CurveLayout& layout, int readers) {
    const RatioPlot& plot = layout.plot;
    return plot.across0 + (plot.across1 - plot.across0) * ((double)readers - 0.5) / layout.most;
}

// What a point shows: one reader is the base, 1 with no interval; every other count, its first
// phase against one reader's.
SpeedupEstimate Shown(const CurvePoint& point) {
    if (point.readers != 1) {
        return point.overOne;
    }
    SpeedupEstimate base = point.overOne;
    base.median = 1;
    base.rank = 0;
    return base;
}

// One program's points, joined by a line, its answer ringed and its run counts under the plot;
// colour picks its colour, at the place-th row of count shown, shifted sideways from the others.
std::string Series(const ProgramRuns& program, const CurveLayout& layout, size_t colour,
                   size_t place, size_t count) {
    const std::string paint = ProgramColours[colour % 3];
    const double shift = 7.0 * ((double)place - (double)(count - 1) / 2);
    const double countsY = layout.bottom + 32 + 15 * (double)place;
    std::string s, path;
    for (const CurvePoint& point : program.points) {
        const double x = CountAt(layout, point.readers);
        const ProgramRuns* runs = CountRunsOf(program, point.readers);
        s += Text(x, countsY, std::to_string(runs == nullptr ? 0 : runs->runs.size()) + " runs",
                  "text-anchor=\"middle\" font-size=\"11\" fill=\"" + paint + "\"");
        if (layout.ownBands) {
            s += MarginBand(layout.plot, Margin(point.overOne), x + shift - 6, x + shift + 6);
        }
        const SpeedupEstimate e = Shown(point);
        s += SeriesPoint(layout.plot, x + shift, e, paint, &path);
        if (point.readers == program.answer.readers && Usable(e.median)) {
            const RatioAxis& axis = layout.plot.axis;
            s += Circle(x + shift, At(layout.plot, std::clamp(e.median, axis.low, axis.high)), 8,
                        "class=\"answer\" fill=\"none\" stroke=\"" + paint +
                            "\" stroke-width=\"2\"");
        }
    }
    s += SeriesLine(path, paint);
    return s + LegendDot(layout.plot.across1 + 16, countsY, 4.5, paint, program.name + ": runs");
}

} // namespace

svg::Chart ReadersChart(const std::vector<ProgramRuns>& programs, const std::string& only,
                        const std::string& footer) {
    const double x0 = 78, x1 = 640, top = 62, bottom = 362;
    std::vector<size_t> shown; // the programs drawn, by their place in programs
    Extent extent;
    std::vector<double> margins, levels;
    int most = 1;
    for (size_t n = 0; n < programs.size(); ++n) {
        if (programs[n].points.empty() || (!only.empty() && programs[n].name != only)) {
            continue;
        }
        shown.push_back(n);
        for (const CurvePoint& point : programs[n].points) {
            const SpeedupEstimate e = Shown(point);
            margins.push_back(Margin(point.overOne));
            levels.push_back(MissChance(point.overOne));
            Widen(&extent, HasInterval(e) ? e.low : e.median);
            Widen(&extent, HasInterval(e) ? e.high : e.median);
            most = std::max(most, point.readers);
        }
    }
    const double margin = WidestMargin(margins);
    const CurveLayout layout{MakeRatioPlot(extent, margin, true, bottom, top, x0, x1, 22),
                             (double)most, bottom, !OneMargin(margins)};
    Chart chart;
    chart.width = 820;
    chart.height = (int)bottom + 50 + 15 * (int)shown.size() + (footer.empty() ? 0 : 20);
    std::string& s = chart.body;
    const std::string caption = "Each count's first phase against one reader's, across runs: "
                                "the median with its " +
                                IntervalName(levels, "interval") + "; log scale.";
    s += Heading("Speed-up over one reader, against readers", caption);
    s += Tints(layout.plot) + (layout.ownBands ? "" : MarginBand(layout.plot, margin, x0, x1));
    s += RatioGrid(layout.plot) + WayLabels(layout.plot, "more readers");
    s += Text(x1 + 10, At(layout.plot, 1) + 36, BandCaption(margins, "point"),
              "font-size=\"10\" fill=\"#555\"");
    s += Text(x1 + 10, At(layout.plot, 1) + 50, "ringed: the answer",
              "font-size=\"10\" fill=\"#555\"");
    s += SideTitle(top, bottom, "speed-up over one reader (log scale)");
    for (size_t place = 0; place < shown.size(); ++place) {
        s += Series(programs[shown[place]], layout, shown[place], place, shown.size());
    }
    if (!shown.empty()) {
        for (const CurvePoint& point : programs[shown.front()].points) {
            s += Text(CountAt(layout, point.readers), bottom + 17, std::to_string(point.readers),
                      "text-anchor=\"middle\"");
        }
    }
    s += Text(x1 + 26, bottom + 17, "readers", "fill=\"#555\"");
    s += Footer(chart.height - 10, footer);
    return chart;
}

std::string ReadersSvg(const std::vector<ProgramRuns>& programs, const std::string& only,
                       const std::string& footer) {
    return Document({ReadersChart(programs, only, footer)});
}

} // namespace tools
