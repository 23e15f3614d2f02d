// Where readrace_compare finds the programs it runs and their controls.
#pragma once

#include "compare/options.h"

#include <vector>

namespace compare {

// Each program asked for (--program), found beside this program, under --bin or in the
// build tree, into *found: 0, or 2 after saying which is missing.
int FindPrograms(const Options& options, std::vector<tools::ProgramRuns>* found);

} // namespace compare
