/*
 * Renders a report as Markdown. Each kind starts with a titled summary table. A comparison adds a
 * note on the storage's own cache and each program's readers curve. A sweep adds one storage note
 * per size, and a merge shows its merged table alone. Text from the data goes through MarkdownCell
 * before it enters a row or a heading.
 */
#include "reports/report.h"

#include "common/safe_text.h"
#include "common/size_text.h"
#include "render/curve_text.h"
#include "render/verdict_text.h"
#include "render/tables.h"

namespace tools {

namespace {

// This gives "| a | b |" and a newline. Each cell is passed through MarkdownCell so that a pipe or
// newline inside it cannot break the row.
std::string Row(const std::vector<std::string>& cells) {
    std::string row = "|";
    for (const std::string& cell : cells) {
        row += ' ';
        row += MarkdownCell(cell);
        row += " |";
    }
    return row + "\n";
}

// A header row and rows, as a Markdown table.
std::string Grid(const std::vector<std::string>& header, const TableRows& rows) {
    // The separator row has one "---|" per header column, e.g. "|---|---|---|" for three. Body
    // rows are written as they are, without padding to that width.
    std::string text = Row(header) + "|";
    for (size_t i = 0; i < header.size(); ++i) {
        text += "---|";
    }
    text += "\n";
    for (const auto& row : rows) {
        text += Row(row);
    }
    return text;
}

// The same under its title.
std::string MarkdownTable(const std::string& title, const std::vector<std::string>& header,
                          const TableRows& rows) {
    // The title is a level-two heading with a blank line before the table.
    return "## " + MarkdownCell(title) + "\n\n" + Grid(header, rows);
}

// Each program's readers curve and its answer, under the summary; "" without --readers.
std::string CurveTables(const Comparison& comparison) {
    std::string text;
    for (const ProgramRuns& program : comparison.programs) {
        // The same rule as the HTML page: a program gets a curve only when reader counts were
        // given and it has curve points.
        if (comparison.readerCounts.empty() || program.points.empty()) {
            continue;
        }
        text += "\n## " + MarkdownCell(program.name + ": readers") + "\n\n" +
                MarkdownCell(CurveCaption(program)) + "\n\n" +
                Grid(CurveHeader(), CurveRows(program)) +
                "\nAnswer: " + MarkdownCell(CurveAnswerText(program)) + "\n";
        if (const std::string device = ParallelismSentence(program.parallelism, program.physics);
            !device.empty()) {
            text += "\nDevice: " + MarkdownCell(device) + "\n";
        }
    }
    return text;
}

// What a comparison found of the storage's own cache, as a paragraph under the table; "" where
// nothing showed it.
std::string StorageKeptNote(const Comparison& comparison, bool sized) {
    // With nothing found, it returns "", so the caller can append it unconditionally.
    if (!comparison.storageKept.found) {
        return "";
    }
    // The leading newline sets the note apart from the table above it as its own paragraph.
    std::string note = "\nStorage kept what it served";
    // A sweep passes sized, so that notes from several sizes can be told apart by their size.
    if (sized) {
        note += " at " + FormatSize(comparison.fileSize);
    }
    note += ": ";
    note += MarkdownCell(StorageKeptText(comparison.storageKept, comparison.deviceCache));
    return note + "\n";
}

} // namespace

std::string RenderMarkdown(const Report& report) {
    return std::visit(
        PerKind{[](const ComparisonReport& r) {
                    // Wrapping the one comparison as a span lets the sweep's summary helpers serve
                    // it.
                    const std::span<const Comparison> one(&r.comparison, 1);
                    return MarkdownTable("readrace on " + r.context.directory, SummaryHeader(one),
                                         SummaryRows(one)) +
                           StorageKeptNote(r.comparison, false) + CurveTables(r.comparison);
                },
                [](const SweepReport& r) {
                    std::string text = MarkdownTable("readrace on " + r.context.directory,
                                                     SummaryHeader(r.sizes), SummaryRows(r.sizes));
                    for (const Comparison& comparison : r.sizes) {
                        text += StorageKeptNote(comparison, true);
                    }
                    return text;
                },
                [](const MergeReport& r) {
                    const MergeTable table = MergedTable(r, false);
                    return MarkdownTable("readrace across machines", table.header, table.rows);
                }},
        report);
}

} // namespace tools
