// A report of readrace_compare for the tests to read back.
#pragma once

#include "harness.h"

namespace compare_report {

// Two runs of readrace_nobuf alone, no control, labelled "rack 7", as JSON on standard output,
// with output/chart.svg and output/summary.md beside it; the ten files in a folder of output
// named as no JSON writer may pass through raw: quote, backslash, tab, newline, 0xFF 0xFE.
harness::Captured TwoRuns(const harness::ScratchDir& output);

} // namespace compare_report
