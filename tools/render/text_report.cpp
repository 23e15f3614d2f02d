/*
 * Renders a report as terminal text. RenderText switches on the report's kind. A comparison, and
 * each size of a sweep, goes through WriteText: by default it uses WriteAnswers' short form, and
 * with --verbose it uses WriteComparison's full blocks. A sweep then adds a table of every size
 * and each program's crossover. A merge is laid out by AlignedTable from MergedTable's rows, which
 * are grouped only with --group-by. The virtual machine's note is passed only for the first
 * comparison, so a sweep states it once; the sentences themselves come from the verdict, curve and
 * run formatters.
 */
#include "reports/report.h"

#include "common/number_text.h"
#include "common/safe_text.h"
#include "render/tables.h"
#include "render/run_text.h"
#include "render/curve_text.h"
#include "render/verdict_text.h"
#include "common/size_text.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

// "; the virtual machine's host (KVM) may cache what it serves": the header's short clause.
std::string VirtualClause(const MachineFacts& machine) {
    const std::string text = VirtualText(machine);
    // An empty VirtualText means no virtual machine was found, and the clause is left out.
    return text.empty() ? "" : "; on a " + text + ", whose host may cache what it serves";
}

std::string Percentage(double value) {
    // Whole numbers print bare and others keep one decimal: 12 gives "12%", 12.5 gives "12.5%".
    return value == std::floor(value) ? Format("%.0f%%", value) : Format("%.1f%%", value);
}

std::string Ordinal(int n) {
    // The tens digit is tested first, so 11, 12, 13 and 112 end in "th", while 21 gives "21st" and
    // 22 gives "22nd".
    const char* suffix = n % 100 / 10 == 1 ? "th"
                         : n % 10 == 1     ? "st"
                         : n % 10 == 2     ? "nd"
                         : n % 10 == 3     ? "rd"
                                           : "th";
    return std::to_string(n) + suffix;
}

// The speed-up's figures under the verdict, each labelled: the median, the interval, which runs
// bound it and at what level.
void WriteSpeedupFigures(std::string* out, const SpeedupEstimate& e) {
    *out += Format("  speed-up (serial / parallel total): median %.3f over %d run%s", e.median,
                   e.runs, e.runs == 1 ? "" : "s");
    // Without an interval, only the median and the run count are printed.
    if (!HasInterval(e)) {
        *out += Format("; no interval\n");
        return;
    }
    *out += Format("; %s%% CI %s, the %s and %s of the %d in order",
                   ConfidenceText(MissChance(e)).c_str(), IntervalText(e.low, e.high).c_str(),
                   Ordinal(e.rank).c_str(), Ordinal(e.runs + 1 - e.rank).c_str(), e.runs);
    // The bounds above are the rank-th smallest and rank-th largest speed-ups: with 10 runs and
    // rank 2, the 2nd and the 9th. A sequential estimate was looked at repeatedly, so both its
    // per-look level and its overall error bound are stated.
    if (e.sequential) {
        *out +=
            Format(";\n  each look at the %s level, so that all looks from run %d to %d together "
                   "wrongly exclude the true median at most %.2f%% of the time\n",
                   LevelText(e.perLookLevel).c_str(), e.firstLook, e.lastLook, e.errorBound * 100);
    } else {
        *out += Format(" (it misses the true median %.2f%% of the time)\n", e.errorBound * 100);
    }
}

// What the control beside the program measured of the phases' order, or that none ran.
std::string ControlText(const ProgramRuns& program) {
    // Without a control the order's own effect was not separated, and the text says why.
    if (program.control.empty()) {
        return "none ran (--no-control), so how much the phases' order alone moves the speed-up "
               "was not measured";
    }
    // Only the first control is described.
    const ProgramRuns& control = program.control.front();
    return control.name +
           " (one reader, then the same serial phase): " + OrderBiasText(control.speedup);
}

void WritePhases(std::string* out, const Summary& s) {
    *out += Format("  %-10s %12s %12s %12s %14s %12s %12s\n", "", "median ms", "min ms", "max ms",
                   "median MB/s", "min MB/s", "max MB/s");
    // Both phases are printed with one layout, reading the Summary's spreads by reference.
    const struct {
        const char* name;
        const Spread &ms, &rate;
    } phases[] = {{"parallel", s.parallelMs, s.parallelMBps}, {"serial", s.serialMs, s.serialMBps}};
    for (const auto& phase : phases) {
        *out += Format("  %-10s %12.2f %12.2f %12.2f %14.1f %12.1f %12.1f\n", phase.name,
                       phase.ms.median, phase.ms.min, phase.ms.max, phase.rate.median,
                       phase.rate.min, phase.rate.max);
    }
    *out += Format("  per-file median ms:\n  %-10s", "");
    // One column per file, headed by its name; the two rows below use the same width, so each
    // figure sits under its file.
    for (int i = 0; i < FileCount; ++i) {
        *out += Format(" %8s", FileName(i).c_str());
    }
    *out += Format("\n  %-10s", "parallel");
    for (int i = 0; i < FileCount; ++i) {
        *out += Format(" %8.2f", s.fileParallelMs[i]);
    }
    *out += Format("\n  %-10s", "serial");
    for (int i = 0; i < FileCount; ++i) {
        *out += Format(" %8.2f", s.fileSerialMs[i]);
    }
    *out += Format("\n  Serial was worse in %d of %d runs; Parallel was worse in %d of %d runs\n",
                   s.serialWorse, s.runs, s.parallelWorse, s.runs);
    // The percentage line appears only when some runs recorded a percentage.
    if (s.withPercentage > 0) {
        *out += Format("  median percentage (the outcome lines: the slower phase's total over the "
                       "faster's): %s\n",
                       Percentage(s.medianPercentage).c_str());
    }
}

// The warnings that change what a user should do: storage that kept what it served, a file
// system that read around the bypass, and, where the within-run ratio is the answer, the page
// cache's part in it.
void WriteWarnings(std::string* out, const ProgramRuns& program) {
    const CacheDoubt doubt = program.cacheDoubt;
    const bool bypass =
        doubt == CacheDoubt::BypassIgnored || doubt == CacheDoubt::BypassIgnoredReadTwice;
    // A file system that ignored the bypass always gets the warning; the other cache doubts are
    // warned about only where the within-run ratio is the answer.
    if (bypass || AnswerOf(program).basis == AnswerBasis::WithinRun) {
        const std::string caveat = CacheCaveat(doubt);
        // Every non-empty caveat begins "; but ", so the text after "but " reads as a warning on
        // its own.
        if (!caveat.empty()) {
            *out += "  warning: " + caveat.substr(caveat.find("but ") + 4) + "\n";
        }
    }
    if (!program.storageKept.empty()) {
        *out += "  warning: " + program.storageKept + "\n";
    }
}

// Why, as the device's counters measured it, where they did.
void WriteReason(std::string* out, const ProgramRuns& program) {
    const std::string reason = ReasonSentence(program.reason);
    *out += reason.empty() ? "" : "  why: " + reason + "\n";
}

// --verbose: what the device did in each first phase the counters measured, medians over the
// rounds with their range.
void WriteDevicePhysics(std::string* out, const ProgramRuns& program) {
    // One and two readers come from the reason; the curve's counts above two are added, skipping
    // the counts of one and two that it also holds.
    std::vector<PhasePhysics> counts = {program.reason.one, program.reason.two};
    for (const PhasePhysics& count : program.physics) {
        if (count.readers > 2) {
            counts.push_back(count);
        }
    }
    for (const PhasePhysics& count : counts) {
        // Phases the counters never measured (zero rounds) print nothing.
        if (count.rounds > 0) {
            *out += "  device, " + PhysicsText(count) + "\n";
        }
    }
}

// The default: a header of two lines, then each program's answer, what it rests on and the
// warnings that matter; the readers curve where one was measured. virtualClause is the short
// clause about a virtual machine's host.
void WriteAnswers(std::string* out, const Comparison& comparison, const std::string& virtualClause,
                  bool header) {
    if (header) {
        // The run count, and whether to call them rounds, come from the first program; a control
        // beside it makes each run a round.
        const int runs = comparison.programs.empty() ? 0 : (int)comparison.programs[0].runs.size();
        const bool rounds = !comparison.programs.empty() && !comparison.programs[0].control.empty();
        *out += Format("%d %s%s in %s (%s)\n", runs, rounds ? "round" : "run", runs == 1 ? "" : "s",
                       TerminalText(comparison.directory).c_str(), comparison.stoppedBy.c_str());
        *out += (comparison.evicted ? std::string("each run from a cold page cache")
                                    : std::string("the page cache left as it was (--no-evict)")) +
                (comparison.deviceCache > 0 ? " and the storage's own cache emptied" : "") +
                (comparison.evicted ? virtualClause : "") +
                // Why not is on standard error and under --verbose: here it ran past 250
                // characters.
                (comparison.unmeasured.empty() ? "" : "; storage traffic not measured") +
                "; --verbose tells more\n";
    }
    // Storage that kept what it served is reported once per comparison, before the programs.
    if (comparison.storageKept.found) {
        *out += "Storage kept what it served: " +
                StorageKeptText(comparison.storageKept, comparison.deviceCache) + "\n";
    }
    for (const ProgramRuns& program : comparison.programs) {
        *out += "\n" + program.name + "\n  " + AnswerLine(program) + "\n";
        WriteReason(out, program);
        // With a curve, how many readers is the question: its answer next, its table after.
        if (!comparison.readerCounts.empty()) {
            *out += "  how many readers: " + CurveAnswerText(program) + "\n";
            // An empty sentence adds no device line.
            const std::string device = ParallelismSentence(program.parallelism, program.physics);
            *out += device.empty() ? "" : "  device: " + device + "\n";
        }
        *out += "  " + AnswerEvidence(program) + "\n";
        WriteWarnings(out, program);
        if (!comparison.readerCounts.empty()) {
            // false asks for the short table; the verbose block below takes WriteCurveTable's
            // default.
            WriteCurveTable(out, program, false);
        }
    }
}

// --verbose: every block, each program's answer first. virtualCaveat qualifies the eviction: a
// virtual machine's host may cache what eviction here cannot reach.
void WriteComparison(std::string* out, const Comparison& comparison, const TickCalibration& clock,
                     const Suggestions& suggest, const std::string& virtualCaveat) {
    const int runs = comparison.programs.empty() ? 0 : (int)comparison.programs[0].runs.size();
    *out +=
        Format("%d run%s of each in %s (%s); %s%s\n", runs, runs == 1 ? "" : "s",
               TerminalText(comparison.directory).c_str(), comparison.stoppedBy.c_str(),
               EvictionText(comparison).c_str(), comparison.evicted ? virtualCaveat.c_str() : "");
    *out +=
        Format("Time-stamp counter: %.3f GHz%s, calibrated over %.0f ms; %.1f MB per phase\n",
               clock.ticksPerSecond / 1e9, clock.invariant ? " (invariant)" : " (NOT invariant)",
               clock.overMilliseconds, (double)comparison.bytesPerPhase / 1e6);
    // With storage traffic unmeasured, the reason is printed once here and the per-program storage
    // lines below are left out.
    if (!comparison.unmeasured.empty()) {
        *out += "Storage traffic not measured: " + comparison.unmeasured + "\n";
    }
    if (comparison.storageKept.found) {
        *out += "Storage kept what it served: " +
                StorageKeptText(comparison.storageKept, comparison.deviceCache) + "\n";
    }
    for (const ProgramRuns& program : comparison.programs) {
        *out += Format("\n%s\n  %s\n", program.name.c_str(), AnswerLine(program).c_str());
        WriteReason(out, program);
        *out += "  " + AnswerEvidence(program) + "\n";
        // For round-based answers the within-run ratio is added as context; for within-run
        // answers, AnswerLine has already given it.
        if (AnswerOf(program).basis == AnswerBasis::Rounds) {
            *out += "  " + WithinRunText(program, suggest) + "\n";
        }
        WriteSpeedupFigures(out, program.speedup);
        *out += Format("  control: %s\n", ControlText(program).c_str());
        if (comparison.unmeasured.empty()) {
            *out += Format("  storage: %s\n",
                           StorageText(program.storage, comparison.devices, "").c_str());
        }
        WritePhases(out, program.summary);
        WriteDevicePhysics(out, program);
        if (!comparison.readerCounts.empty()) {
            WriteCurveTable(out, program);
        }
    }
}

void WriteSweepTable(std::string* out, const std::vector<Comparison>& sweep) {
    *out += Format("\n%-10s %-15s %-24s %s\n", "size", "program",
                   ("speed-up (" + IntervalName(LevelsOf(sweep), "CI") + ")").c_str(), "verdict");
    // Program names in the order first seen across sizes, each kept once, so each program gets one
    // crossover line.
    std::vector<std::string> names;
    for (const Comparison& comparison : sweep) {
        for (const ProgramRuns& d : comparison.programs) {
            *out += Format("%-10s %-15s %-24s %s\n", FormatSize(comparison.fileSize).c_str(),
                           d.name.c_str(), SpeedupCell(AnswerOf(d).estimate).c_str(),
                           AnswerPhrase(d).c_str());
            if (std::find(names.begin(), names.end(), d.name) == names.end()) {
                names.push_back(d.name);
            }
        }
    }
    for (const std::string& name : names) {
        // Crossover is empty when only one size was measured, or when the largest size's verdict
        // is unclear or lacks an interval and differs from the next size down.
        const std::string crossover = Crossover(sweep, name);
        *out += Format("%s: %s\n", name.c_str(),
                       crossover.empty() ? "no one size from which the verdict holds"
                                         : crossover.c_str());
    }
}

// The rows under the header in columns two spaces apart, each cell as TerminalText shows it.
std::string AlignedTable(const std::vector<std::string>& header, const TableRows& rows) {
    // The header is the first row, so it also sets the widths; each cell passes through
    // TerminalText before being measured.
    TableRows shown = {header};
    for (const auto& row : rows) {
        shown.emplace_back();
        for (const std::string& cell : row) {
            shown.back().push_back(TerminalText(cell));
        }
    }
    // Each column is as wide as its longest cell, counted in bytes; the header's length sets the
    // number of columns.
    std::vector<size_t> widths(header.size());
    for (const auto& row : shown) {
        for (size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string out;
    for (const auto& row : shown) {
        for (size_t i = 0; i < row.size(); ++i) {
            out += row[i];
            // The pad is the column's width less the cell, plus two spaces, and the last cell gets
            // none, so no line ends in spaces: width 5 and cell "ab" give 5 spaces.
            if (i + 1 < row.size()) {
                out.append(widths[i] - row[i].size() + 2, ' ');
            }
        }
        out += "\n";
    }
    return out;
}

// A comparison's text: its answers, or with --verbose every block; a sweep's virtual machine
// once, at the first size.
void WriteText(std::string* out, const Comparison& comparison, const RunContext& context,
               bool first) {
    if (context.verbose) {
        WriteComparison(out, comparison, context.clock, context.suggest,
                        first ? VirtualCacheCaveat(context.machine) : "");
    } else {
        // The short form always prints its two-line header.
        WriteAnswers(out, comparison, first ? VirtualClause(context.machine) : "", true);
    }
}

} // namespace

std::string RenderText(const Report& report) {
    return std::visit(PerKind{[](const ComparisonReport& r) {
                                  std::string text;
                                  WriteText(&text, r.comparison, r.context, true);
                                  return text;
                              },
                              [](const SweepReport& r) {
                                  std::string text;
                                  for (const Comparison& comparison : r.sizes) {
                                      // Outside --verbose, each size is headed "At <size>:", with
                                      // a blank line before every heading but the first.
                                      if (!r.context.verbose) {
                                          text += (text.empty() ? "At " : "\nAt ") +
                                                  FormatSize(comparison.fileSize) + ":\n";
                                      }
                                      // Compared by address: only the sweep's first size carries
                                      // the virtual machine's note.
                                      WriteText(&text, comparison, r.context,
                                                &comparison == &r.sizes.front());
                                  }
                                  // The sweep table follows all the sizes in both forms.
                                  WriteSweepTable(&text, r.sizes);
                                  return text;
                              },
                              [](const MergeReport& r) {
                                  // false: the text report groups only with --group-by, however
                                  // many reports there are.
                                  const MergeTable table = MergedTable(r, false);
                                  return AlignedTable(table.header, table.rows);
                              }},
                      report);
}

} // namespace tools
