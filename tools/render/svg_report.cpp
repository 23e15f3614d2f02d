#include "reports/report.h"

#include "render/charts/charts.h"
#include "render/tables.h"

namespace tools {

namespace {

// The speed-ups above the per-file times, and with --readers the curve between them.
std::string ComparisonSvg(const ComparisonReport& r) {
    const std::span<const Comparison> one(&r.comparison, 1);
    std::vector<svg::Chart> charts = {
        SpeedupChart(SpeedupRows(one), MachineLine(r.context.machine))};
    if (!r.comparison.readerCounts.empty()) {
        charts.push_back(ReadersChart(r.comparison.programs, "", ""));
    }
    charts.push_back(FileTimesChart(r.context.clock.ticksPerSecond, r.comparison.programs));
    return svg::Document(charts);
}

} // namespace

// A comparison's charts; with a sweep, the speed-up against size; with a merge, each report's
// speed-ups, or each group's where there are many.
std::string RenderSvg(const Report& report) {
    return std::visit(PerKind{[](const ComparisonReport& r) { return ComparisonSvg(r); },
                              [](const SweepReport& r) {
                                  return SweepSvg(r.sizes, MachineLine(r.context.machine));
                              },
                              [](const MergeReport& r) {
                                  return SpeedupSvg(MergeChart(r, MergedTable(r, true)), "");
                              }},
                      report);
}

} // namespace tools
