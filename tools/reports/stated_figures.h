// Figures a report states, read back and compared with those its runs give again: shared by the
// checks of a report's programs, controls, answers and readers curve (report_verify.cpp).
#pragma once

#include "reports/report_definition.h"
#include "reports/report_reader.h"

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tools {

// The JSON pointer of the holder's member.
std::string At(const std::string& where, const char* key);

// "" when the holder's key states what the runs give, else what each says.
std::string Compare(const Json& holder, const std::string& where, const char* key,
                    const Json& given, size_t runs);

// The plan a speed-up states. A fixed count of runs looks once, at the last run, at the level
// itself; anything else is auto mode, whose per-look level is worked out again.
bool StatedPlan(const Json& speedup, const std::string& where, size_t runs, PlanCache* plans,
                SpeedupPlan* plan, std::string* problem, bool rankSum = false);

// A program's runs as it printed them; false, with *problem, where there are none or not as
// many as its summary counts, or one is not a run.
bool RunsFromJson(const Json& listed, const std::string& at, std::vector<RunOutput>* runs,
                  std::string* problem);

// "" when the holder states, for each name, what the table gives for the model worked out from
// the runs; else the first that does not.
template <class Model>
std::string CompareFields(std::span<const Field<Model>> fields,
                          std::initializer_list<const char*> names, const Json& holder,
                          const std::string& where, const Model& worked, size_t runs) {
    for (const char* name : names) {
        std::string differs = Compare(holder, where, name, FieldValue(fields, name, worked), runs);
        if (!differs.empty()) {
            return differs;
        }
    }
    return "";
}

// "" when the summary at states what the runs give (e, s), else the first field that does not.
std::string CompareSummary(const Json& summary, const std::string& at, const SpeedupEstimate& e,
                           const Summary& s, size_t runs);

// The runs as the merge keeps them, with the traffic and residency each report states.
std::vector<RunFigures> KeptRuns(const std::vector<RunOutput>& runs, const Json& stated);

} // namespace tools
