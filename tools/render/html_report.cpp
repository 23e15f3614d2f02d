/*
 * Renders a report as one self-contained HTML page. RenderHtml sends each report kind to its own
 * page builder. A comparison and a sweep share PageStart and PageEnd around their own verdict
 * cards and charts, and a comparison also gets its readers-curve sections. The merge page builds
 * its own head and tables. Each builder returns a string that the caller appends in order. Text
 * from the data is passed through EscapeMarkup as it is spliced into markup, while the SVG charts
 * are inserted as they come. The classes the builders attach (card, note, t, meta) are the ones
 * the Style sheet defines.
 */
#include "reports/report.h"

#include "common/number_text.h"
#include "common/safe_text.h"
#include "common/size_text.h"
#include "render/charts/charts.h"
#include "render/curve_text.h"
#include "render/tables.h"
#include "render/run_text.h"
#include "render/verdict_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <limits>
#include <map>

namespace tools {

namespace {

// Everything the page needs; no font, script or image comes from elsewhere.
const char* const Style = R"(
body{font:15px/1.45 system-ui,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#222;
background:#fff;max-width:1000px;margin:0 auto;padding:20px 24px 40px}
h1{font-size:1.55em;margin:0 0 4px}
h2{font-size:1.15em;margin:30px 0 10px;padding-bottom:3px;border-bottom:1px solid #ddd}
.meta{color:#555;margin:0}
.cards{display:flex;flex-wrap:wrap;gap:12px}
.card{flex:1 1 280px;border:1px solid #ddd;border-left:6px solid var(--c);border-radius:6px;
padding:10px 14px}
.card .name{font-weight:600}
.card .verdict{font-size:1.3em;font-weight:700;color:var(--c)}
.card p{margin:4px 0}
.note{color:#555;font-size:.9em}
figure{margin:10px 0}
svg{max-width:100%;height:auto;display:block}
table{border-collapse:collapse;font-size:.88em;margin:6px 0 14px}
th,td{border:1px solid #ddd;padding:3px 8px;text-align:right;vertical-align:top}
th{background:#f3f3f3}
th.t,td.t{text-align:left}
td{white-space:nowrap}
td.t{white-space:normal}
details{margin:6px 0}
summary{cursor:pointer;font-weight:600}
dl{display:grid;grid-template-columns:max-content 1fr;gap:3px 18px;margin:6px 0}
dt{color:#555}
dd{margin:0}
code{font:13px ui-monospace,Menlo,Consolas,"DejaVu Sans Mono",monospace;background:#f3f3f3;
padding:2px 5px;border-radius:3px;word-break:break-all}
footer{margin-top:36px;color:#777;font-size:.85em}
)";

// The title is escaped, so a directory name holding < or & shows as text in the tab rather than
// breaking the head.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           // An empty icon, so that no browser asks for /favicon.ico.
           "<link rel=\"icon\" href=\"data:,\">\n<title>" +
           EscapeMarkup(title) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n";
}

// With an empty version, as the merge page passes, the footer reads "Made by readrace_compare."
// with no stray space.
std::string Foot(const std::string& version) {
    // Appends, not one sum: GCC 12 warns falsely of overlap (-Wrestrict) on that.
    std::string foot = "<footer>Made by readrace_compare";
    if (!version.empty()) {
        foot += ' ';
        foot += EscapeMarkup(version);
    }
    foot += ". This page is whole: it fetches nothing.</footer>\n</body>\n</html>\n";
    return foot;
}

// Figures align right, words left.
std::string Table(const std::vector<std::string>& header,
                  const std::vector<std::vector<std::string>>& rows) {
    // tag[1] == 'd' tells "td" from "th", so header cells always get class t and sit left. A data
    // cell is a figure, and right-aligned, only if it starts with a digit or is exactly "-". So
    // "2.41" and "-" go right, while "one reader faster" and an empty cell go left. The cast to
    // unsigned char keeps isdigit defined for bytes above 127.
    auto cell = [&](const char* tag, const std::string& text) {
        const bool figure =
            tag[1] == 'd' && !text.empty() && (isdigit((unsigned char)text[0]) || text == "-");
        return std::string("<") + tag + (figure ? ">" : " class=\"t\">") + EscapeMarkup(text) +
               "</" + tag + ">";
    };
    std::string html = "<table>\n<tr>";
    // Each row is written with as many cells as it holds; a row shorter or longer than the header
    // is not padded or cut.
    for (size_t i = 0; i < header.size(); ++i) {
        html += cell("th", header[i]);
    }
    html += "</tr>\n";
    for (const auto& row : rows) {
        html += "<tr>";
        for (size_t i = 0; i < row.size(); ++i) {
            html += cell("td", row[i]);
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

// Terms whose text is empty are dropped, so optional facts simply vanish; if every item is empty,
// an empty list is still written.
std::string Definitions(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string html = "<dl>\n";
    for (const auto& [term, text] : items) {
        if (!text.empty()) {
            html += "<dt>" + EscapeMarkup(term) + "</dt><dd>" + EscapeMarkup(text) + "</dd>\n";
        }
    }
    return html + "</dl>\n";
}

// A core count of 0 and a counter rate of 0 become "", so Definitions leaves them out. For
// example, a tscHz of 2.9e9 shows as "2.900 GHz".
std::string MachineDefinitions(const MachineFacts& m) {
    return Definitions(
        {{"host", m.host},
         {"processor", m.cpu},
         {"cores", m.cores > 0 ? std::to_string(m.cores) : ""},
         {"kernel", m.kernel},
         {"file system", m.filesystem},
         {"device", m.device},
         {"transparent huge pages", m.thp},
         {"virtual machine", VirtualAnswer(m)},
         {"time-stamp counter", m.tscHz > 0 ? Format("%.3f GHz", m.tscHz / 1e9) : ""},
         {"readrace", m.version}});
}

// The verdict colour goes in as the CSS variable --c, which the card's left border and its
// .verdict text pick up. The body is inserted as given, so callers must escape what they put in
// it.
std::string Card(const std::string& name, const std::string& body, Verdict verdict) {
    return "<div class=\"card\" style=\"--c:" + std::string(svg::VerdictColour(verdict)) +
           "\">\n<p class=\"name\">" + EscapeMarkup(name) + "</p>\n" + body + "</div>\n";
}

std::string Milliseconds(long long ticks, double ticksPerSecond) {
    return Format("%.2f", TicksToMs((double)ticks, ticksPerSecond));
}

// One row per run, numbered from 1 in the order run.
std::string RunsTable(const ProgramRuns& d, double ticksPerSecond) {
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < d.runs.size(); ++i) {
        const RunOutput& run = d.runs[i];
        // The speed-up is shown only when both totals are positive; otherwise the cell is "-",
        // which Table still right-aligns with the figures.
        const bool ratio = run.parallelTotal > 0 && run.serialTotal > 0;
        // The outcome cell is the worded outcome, with ", N%" added only when the run reported a
        // percentage.
        rows.push_back(
            {std::to_string(i + 1), Milliseconds(run.parallelTotal, ticksPerSecond),
             Milliseconds(run.serialTotal, ticksPerSecond),
             ratio ? Format("%.3f", RunSpeedup(run.parallelTotal, run.serialTotal)) : "-",
             std::string(OutcomeWords(run.parallelWorse)) +
                 (run.hasPercentage ? ", " + std::to_string(run.percentage) + "%" : "")});
    }
    return Table({"run", "parallel total (ms)", "serial total (ms)", "speed-up",
                  "the program's outcome line"},
                 rows);
}

std::string Figure(const std::string& svg) {
    return "<figure>\n" + svg + "</figure>\n";
}

// A program's runs, folded under a line that names them and counts them.
std::string RunsDetails(const std::string& name, const ProgramRuns& d, double ticksPerSecond,
                        bool open) {
    // open decides whether the table starts unfolded; the summary line shows the name and the run
    // count, e.g. "x: 12 runs".
    return std::string("<details") + (open ? " open" : "") + "><summary>" + EscapeMarkup(name) +
           ": " + std::to_string(d.runs.size()) + " runs</summary>\n" +
           RunsTable(d, ticksPerSecond) + "</details>\n";
}

// Each program's readers curve: its table, its answer and its chart; "" without --readers.
std::string CurveSections(const Comparison& comparison) {
    std::string html;
    for (const ProgramRuns& d : comparison.programs) {
        // A program gets a section only when the comparison was run with reader counts and this
        // program has curve points.
        if (comparison.readerCounts.empty() || d.points.empty()) {
            continue;
        }
        html += "<h2>Readers: " + EscapeMarkup(d.name) + "</h2>\n<p class=\"note\">" +
                EscapeMarkup(CurveCaption(d)) + "</p>\n" + Table(CurveHeader(), CurveRows(d)) +
                "<p><b>Answer:</b> " + EscapeMarkup(CurveAnswerText(d)) + "</p>\n";
        // The device paragraph appears only when ParallelismSentence has something to say.
        if (const std::string device = ParallelismSentence(d.parallelism, d.physics);
            !device.empty()) {
            html += "<p><b>Device:</b> " + EscapeMarkup(device) + "</p>\n";
        }
        // The chart is given every program, along with the name of the one this section is about.
        html += Figure(ReadersSvg(comparison.programs, d.name, ""));
    }
    return html;
}

// The meta line joins the directory, the start time and the machine line, separated by a middle
// dot written as its UTF-8 bytes.
std::string PageStart(const std::string& title, const std::string& directory,
                      const RunContext& context) {
    return Head(title) +
           "<h1>readrace: are two readers at once faster than one?</h1>\n<p class=\"meta\">" +
           EscapeMarkup(directory) + " \xc2\xb7 " + EscapeMarkup(context.origin.startedAt) +
           " \xc2\xb7 " + EscapeMarkup(MachineLine(context.machine)) + "</p>\n";
}

std::string ComparisonCards(const Comparison& comparison, const Suggestions& suggest) {
    std::string html = "<h2>Verdicts</h2>\n";
    // Why the traffic was not measured holds for every program: said once, above the cards.
    if (!comparison.unmeasured.empty()) {
        html += "<p class=\"note\">storage traffic not measured: " +
                EscapeMarkup(comparison.unmeasured) + "</p>\n";
    }
    if (comparison.storageKept.found) {
        html += "<p class=\"note\">Storage kept what it served: " +
                EscapeMarkup(StorageKeptText(comparison.storageKept, comparison.deviceCache)) +
                "</p>\n";
    }
    html += "<div class=\"cards\">\n";
    // One card per program, each coloured by its answer's verdict.
    for (const ProgramRuns& d : comparison.programs) {
        // The answer leads; the within-run figures and the control's bias are its evidence.
        const SpeedupEstimate answer = AnswerOf(d).estimate;
        std::string body = "<p class=\"verdict\">" + EscapeMarkup(AnswerPhrase(d)) + "</p>\n<p>" +
                           EscapeMarkup(AnswerLine(d)) + "</p>\n";
        if (const std::string why = ReasonSentence(d.reason); !why.empty()) {
            body += "<p>why: " + EscapeMarkup(why) + "</p>\n";
        }
        body += "<p class=\"note\">" + EscapeMarkup(AnswerEvidence(d)) + "</p>\n";
        // The within-run figures are added only when the answer rests on rounds.
        if (AnswerOf(d).basis == AnswerBasis::Rounds) {
            body += "<p class=\"note\">" + EscapeMarkup(WithinRunText(d, suggest)) + "</p>\n";
        }
        // Each control set adds its own line, so a program with no control shows none.
        for (const ProgramRuns& control : d.control) {
            body += "<p class=\"note\">control: " + EscapeMarkup(OrderBiasText(control.speedup)) +
                    "</p>\n";
        }
        if (comparison.unmeasured.empty()) {
            body += "<p class=\"note\">storage: " +
                    EscapeMarkup(StorageText(d.storage, comparison.devices, "")) + "</p>\n";
        }
        html += Card(d.name, body, answer.verdict);
    }
    return html + "</div>\n";
}

// A card per program with its verdict at each size, named by the largest size's.
std::string SweepCards(const std::vector<Comparison>& sizes) {
    // The cards follow the programs of the last size, so sizes must not be empty. A program found
    // only at smaller sizes gets no card.
    std::string html = "<h2>Verdicts</h2>\n<div class=\"cards\">\n";
    for (const ProgramRuns& d : sizes.back().programs) {
        std::string body;
        // Each size adds a line for every program of the same name. A size that lacks the program
        // adds nothing, and a repeated name there would add two lines.
        for (const Comparison& comparison : sizes) {
            for (const ProgramRuns& at : comparison.programs) {
                if (at.name == d.name) {
                    const SpeedupEstimate e = AnswerOf(at).estimate;
                    body += "<p><b>" + EscapeMarkup(FormatSize(comparison.fileSize)) +
                            "</b>: <span style=\"color:" + svg::VerdictColour(e.verdict) + "\">" +
                            EscapeMarkup(AnswerPhrase(at)) + "</span>, " +
                            EscapeMarkup(SpeedupFigures(e)) + "</p>\n";
                }
            }
        }
        const std::string turn = Crossover(sizes, d.name);
        // The crossover note is written only when Crossover returns text.
        body += turn.empty() ? "" : "<p class=\"note\">" + EscapeMarkup(turn) + "</p>\n";
        // The card's colour comes from the verdict at the largest size.
        html += Card(d.name, body, AnswerOf(d).estimate.verdict);
    }
    return html + "</div>\n";
}

// The summary, every run's totals, the machine and how it was run: the same for a comparison
// and a sweep, whose runs are folded per size.
std::string PageEnd(std::span<const Comparison> comparisons, const std::string& directory,
                    const RunContext& context, bool sweep) {
    // comparisons must not be empty, since the page-cache and stop lines read its last element.
    const TickCalibration& clock = context.clock;
    std::string html =
        "<h2>Summary</h2>\n" + Table(SummaryHeader(comparisons), SummaryRows(comparisons));
    html += "<h2>Runs</h2>\n<p class=\"note\">Each run's totals, in the order run; the "
            "speed-up is the serial total over the parallel total.</p>\n";
    // This collects the comma-separated list of sizes for the "How it was run" section, in the
    // order given.
    std::string sizes;
    for (const Comparison& comparison : comparisons) {
        // In a sweep, each fold's name is prefixed with its size and a comma, so folds of the same
        // program at different sizes stay apart.
        const std::string at = sweep ? FormatSize(comparison.fileSize) + ", " : "";
        for (const ProgramRuns& d : comparison.programs) {
            // Only a plain comparison opens its main programs' runs; controls and curve counts are
            // always folded.
            html += RunsDetails(at + d.name, d, clock.ticksPerSecond, !sweep);
            for (const ProgramRuns& control : d.control) {
                html += RunsDetails(at + control.name, control, clock.ticksPerSecond, false);
            }
            for (const ProgramRuns& count : d.curve) {
                // Curve folds are named by their reader count, e.g. "x with 5 readers".
                html += RunsDetails(at + count.name + " with " + ReadersText(count.readers), count,
                                    clock.ticksPerSecond, false);
            }
        }
        sizes += (sizes.empty() ? "" : ", ") + FormatSize(comparison.fileSize);
    }
    html += "<h2>Machine</h2>\n" + MachineDefinitions(context.machine);
    const Comparison& last = comparisons.back();
    // The virtual-machine caveat is added only when eviction was done.
    const std::string pageCache =
        EvictionText(last) + (last.evicted ? VirtualCacheCaveat(context.machine) : "");
    // Empty values, such as a missing stoppedBy, are dropped by Definitions. The clock line reads,
    // for example, "3.000 GHz, invariant, calibrated over 100 ms".
    html += "<h2>How it was run</h2>\n<p><code>" + EscapeMarkup(context.origin.commandLine) +
            "</code></p>\n" +
            Definitions({{"started", context.origin.startedAt},
                         {"directory", directory},
                         {sweep ? "file sizes" : "file size", sizes},
                         {"page cache", pageCache},
                         {"stopped by", last.stoppedBy},
                         {"time-stamp counter",
                          Format("%.3f GHz%s, calibrated over %.0f ms", clock.ticksPerSecond / 1e9,
                                 clock.invariant ? ", invariant" : ", NOT invariant",
                                 clock.overMilliseconds)}});
    return html + Foot(context.machine.version);
}

std::string ComparisonPage(const ComparisonReport& report) {
    const Comparison& comparison = report.comparison;
    const std::string& directory = comparison.directory;
    std::string html = PageStart("readrace in " + directory, directory, report.context);
    html += ComparisonCards(comparison, report.context.suggest);
    // The single comparison is viewed as a one-element span, so the summary, speed-up and PageEnd
    // helpers shared with sweeps apply to it unchanged.
    const std::span<const Comparison> one(&comparison, 1);
    html += "<h2>Charts</h2>\n" + Figure(SpeedupSvg(SpeedupRows(one), "")) +
            Figure(FileTimesSvg(report.context.clock.ticksPerSecond, comparison.programs));
    html += CurveSections(comparison);
    return html + PageEnd(one, directory, report.context, false);
}

std::string SweepPage(const SweepReport& report) {
    // The sweep's folders are gone by now; the directory named is where they were.
    std::string directory = report.sizes.back().directory;
    // Both separators are accepted. For example, "/tmp/sweep/64M" becomes "/tmp/sweep", while a
    // name with no separator is kept whole.
    const size_t slash = directory.find_last_of("/\\");
    directory = slash == std::string::npos ? directory : directory.substr(0, slash);
    std::string html = PageStart("readrace sweep in " + directory, directory, report.context);
    html += SweepCards(report.sizes);
    html += "<h2>Charts</h2>\n" + Figure(SweepSvg(report.sizes, "")) +
            Figure(SpeedupSvg(SpeedupRows(report.sizes), ""));
    return html + PageEnd(report.sizes, directory, report.context, true);
}

// A grouped merge shows a table of groups and no list of sources; an ungrouped one lists each
// report after its table.
std::string MergePage(const MergeReport& report) {
    const MergeTable table = MergedTable(report, true);
    const bool groups = table.grouped;
    const std::vector<SpeedupRow> speedups = MergeChart(report, table);
    const std::vector<CheckedReport>& reports = report.reports;
    std::vector<std::vector<std::string>> sources;
    // The !groups test in the condition keeps sources empty when grouping; a report without a
    // matching path gets an empty file cell.
    for (size_t r = 0; r < reports.size() && !groups; ++r) {
        sources.push_back({r < report.paths.size() ? report.paths[r] : "", reports[r].startedAt,
                           reports[r].label, reports[r].directory,
                           MachineLine(reports[r].machine)});
    }
    const PageOrigin& origin = report.origin;
    std::string html = Head("readrace across machines");
    // The count is worded in the singular only for exactly one report.
    html += "<h1>readrace across machines</h1>\n<p class=\"meta\">" +
            std::to_string(reports.size()) + " report" + (reports.size() == 1 ? "" : "s") +
            ", merged " + EscapeMarkup(origin.startedAt) + "</p>\n";
    html += "<h2>Speed-ups</h2>\n";
    // The chart is left out when there are no speed-ups to plot, but its heading stays.
    if (!speedups.empty()) {
        html += Figure(SpeedupSvg(speedups, ""));
    }
    html += std::string("<h2>") + (groups ? "Groups" : "Table") + "</h2>\n" +
            Table(table.header, table.rows);
    if (!groups) {
        html += "<h2>Reports</h2>\n" +
                Table({"file", "started", "label", "directory", "machine"}, sources);
    }
    html += "<h2>How it was merged</h2>\n<p><code>" + EscapeMarkup(origin.commandLine) +
            "</code></p>\n";
    html += Foot("");
    return html;
}

} // namespace

// PerKind joins the three lambdas into one overload set, so std::visit calls the one matching the
// report's kind.
std::string RenderHtml(const Report& report) {
    return std::visit(PerKind{[](const ComparisonReport& r) { return ComparisonPage(r); },
                              [](const SweepReport& r) { return SweepPage(r); },
                              [](const MergeReport& r) { return MergePage(r); }},
                      report);
}

} // namespace tools
