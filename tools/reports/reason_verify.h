// A program's reason, as a report states it, against its controls' runs.
#pragma once

#include "common/json.h"

#include <string>

namespace tools {

// "" where listed's reason (a program of holder, a report or a sweep entry) is what its
// control's, its two readers' control's and its curve's runs give with their phases' counters,
// or where the report is of a version without reasons; else the first figure that differs.
// *kind becomes the reason's kind where it is borne out.
std::string VerifyReason(const Json& holder, const Json& listed, const std::string& at,
                         double ticksPerSecond, std::string* kind);

} // namespace tools
