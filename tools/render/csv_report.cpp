#include "reports/report.h"

#include "common/file_set.h"
#include "common/programs.h"
#include "common/number_text.h"
#include "common/safe_text.h"

#include <iterator>

namespace tools {

namespace {

// What the rows have in common: whose runs, where and when.
struct CsvSource {
    std::string label, host, startedAt;
    double ticksPerSecond = 0;
};

// One run of one program at one size, a row of the file.
struct CsvRun {
    std::string program;
    unsigned long long fileSize = 0;
    size_t run = 0; // from 1
    RunFigures figures;
    int readers = 2; // the first phase's: the programs' two, a control's one, a curve's count
};

// The columns, one row per run. Ticks are the programs' own; milliseconds are worked out from the
// calibrated clock; the speed-up is serial over parallel. A cell is empty where nothing was
// measured: storage traffic and the page cache's share are measured on Linux alone. A column
// added later goes at the end, so that scripts that read the columns by place still work.
const char* const Header = "label,host,started_at,program,file_size,run,parallel_ticks,"
                           "serial_ticks,parallel_ms,serial_ms,speedup,outcome,"
                           "storage_bytes_read,cached_after,readers,"
                           "first_phase_reads,first_phase_bytes_read,first_phase_read_ms,"
                           "first_phase_busy_ms,serial_phase_reads,serial_phase_bytes_read,"
                           "serial_phase_read_ms,serial_phase_busy_ms";

// A control's counters over one phase, four cells; empty where they were not read.
std::string PhaseCells(const PhaseCounters& phases, const StorageCounters& c) {
    if (!phases.measured) {
        return ",,,";
    }
    return Format("%llu,%llu,%.3f,%.3f", c.reads, c.bytesRead, c.readMs, c.busyMs);
}

std::string Milliseconds(long long ticks, double ticksPerSecond) {
    return ticksPerSecond > 0 ? Format("%.4f", TicksToMs((double)ticks, ticksPerSecond)) : "";
}

// RFC 4180 ends every line with CR LF, and so spreadsheets that follow it to the letter read it.
std::string Row(const CsvSource& source, const CsvRun& row) {
    const RunFigures& f = row.figures;
    const std::string cells[] = {
        CsvField(source.label),
        CsvField(source.host),
        CsvField(source.startedAt),
        CsvField(row.program),
        std::to_string(row.fileSize),
        std::to_string(row.run),
        std::to_string(f.parallelTotal),
        std::to_string(f.serialTotal),
        Milliseconds(f.parallelTotal, source.ticksPerSecond),
        Milliseconds(f.serialTotal, source.ticksPerSecond),
        Format("%.6f", RunSpeedup(f.parallelTotal, f.serialTotal)),
        CsvField(OutcomeLine(f.parallelWorse, f.hasPercentage, f.percentage)),
        f.bytesRead >= 0 ? Format("%.0f", f.bytesRead) : "",
        f.cachedAfter >= 0 ? Format("%.6f", f.cachedAfter) : "",
        std::to_string(row.readers),
        PhaseCells(f.phases, f.phases.first),
        PhaseCells(f.phases, f.phases.serial)};
    std::string line = cells[0];
    for (size_t i = 1; i < std::size(cells); ++i) {
        line += "," + cells[i];
    }
    return line + "\r\n";
}

// A program's runs as the merge keeps a report's: the figures each row takes; then its
// control's and its readers curve's further counts', as rows of their own.
std::string ProgramRows(const CsvSource& source, const Comparison& comparison,
                        const ProgramRuns& d) {
    std::string rows;
    for (size_t i = 0; i < d.runs.size(); ++i) {
        const RunTraffic traffic = i < d.traffic.size() ? d.traffic[i] : RunTraffic();
        // The mean size, as a merge of this comparison's report gives it, files of unequal
        // sizes included.
        rows += Row(source, {d.name, comparison.bytesPerPhase / FileCount, i + 1,
                             FiguresOf(d.runs[i], traffic), d.readers});
    }
    for (const ProgramRuns& control : d.control) {
        rows += ProgramRows(source, comparison, control);
    }
    for (const ProgramRuns& two : d.twoReaders) {
        rows += ProgramRows(source, comparison, two);
    }
    for (const ProgramRuns& count : d.curve) {
        rows += ProgramRows(source, comparison, count);
    }
    return rows;
}

std::string ComparisonRows(const CsvSource& source, const Comparison& comparison) {
    std::string rows;
    for (const ProgramRuns& d : comparison.programs) {
        rows += ProgramRows(source, comparison, d);
    }
    return rows;
}

CsvSource SourceOf(const RunContext& context) {
    return {context.label.empty() ? context.machine.host : context.label, context.machine.host,
            context.origin.startedAt, context.clock.ticksPerSecond};
}

// A merge reads back the programs' runs, with two readers, and their controls', with one; and a
// readers curve's further counts, as the control that ran them (two readers is the program's own
// runs again, already there).
std::string MergeRows(const MergeReport& merge) {
    std::string rows;
    for (const CheckedReport& report : merge.reports) {
        const CsvSource source = {report.label, report.machine.host, report.startedAt,
                                  report.ticksPerSecond};
        for (const CheckedProgram& program : report.programs) {
            if (program.readers == 2) {
                continue;
            }
            const ProgramFacts* facts = FindProgram(program.name);
            const std::string name = program.readers == 0 || facts == nullptr
                                         ? program.name
                                         : std::string(facts->control);
            for (size_t i = 0; i < program.runs.size(); ++i) {
                rows += Row(source, {name, program.fileSize, i + 1, program.runs[i],
                                     program.readers == 0 ? 2 : program.readers});
            }
            for (size_t i = 0; i < program.controlRuns.size(); ++i) {
                rows += Row(source, {program.controlName, program.fileSize, i + 1,
                                     program.controlRuns[i], 1});
            }
        }
    }
    return rows;
}

} // namespace

std::string RenderCsv(const Report& report) {
    return Header + std::string("\r\n") +
           std::visit(PerKind{[](const ComparisonReport& r) {
                                  return ComparisonRows(SourceOf(r.context), r.comparison);
                              },
                              [](const SweepReport& r) {
                                  std::string rows;
                                  for (const Comparison& comparison : r.sizes) {
                                      rows += ComparisonRows(SourceOf(r.context), comparison);
                                  }
                                  return rows;
                              },
                              [](const MergeReport& r) { return MergeRows(r); }},
                      report);
}

} // namespace tools
