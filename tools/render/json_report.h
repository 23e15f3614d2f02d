// readrace_compare's JSON report (RenderJson): every run's values, each program's summary and
// verdict, the machine and how it was run. A sweep's has the same fields, with "programs"
// holding the largest size's, so that readers of plain reports still find them, and its sizes in
// "sweep". The reader of these reports is reports/report_reader.h.
#pragma once

#include "reports/report.h"

namespace tools {

// A program's runs and summary, as in the report's "programs".
Json ProgramJson(const ProgramRuns& program, const Suggestions& suggest = {});

// Text that any strict reader takes: bytes that are not UTF-8 become U+FFFD.
std::string DumpJson(const Json& json);

} // namespace tools
