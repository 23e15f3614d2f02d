// What the reports say of the readers curve: each count's verdict against one reader, the
// answer in words, and the curve as a table: the text report's, and the cells Markdown and the
// page lay out their own way.
#pragma once

#include "runs/comparison.h"

#include <string>
#include <vector>

namespace tools {

// "one reader", "5 readers".
std::string ReadersText(int readers);

// A count's verdict against one reader in a few words: "5 readers faster", "one reader faster",
// "the same within 3%", "no clear difference", or "the base" for one reader itself.
std::string CountVerdictPhrase(const CurvePoint& point);

// The answer: "5 readers: as fast as any count measured, within 3%; 2.41x as fast as one reader
// (98.3% CI 2.20-2.63)", "one reader was fastest: no count measured was more than 3% faster
// (98.3% CI each)", or "no clear answer yet: about 40 runs of each count would likely settle it".
std::string CurveAnswerText(const ProgramRuns& program);

// How the curve's intervals stand: "98.3% CI each, so that the answer holds at 95%".
std::string CurveLevels(const ProgramRuns& program);

// What the curve's table holds, as a sentence above it: "Each count against one reader, first
// phases alone, across runs; 98.3% CI each, so that the answer holds at 95%."
std::string CurveCaption(const ProgramRuns& program);

// The curve's table as cells: a row per count, its readers, its first phase's median time in
// ms, its speed-up over one reader with its interval ("1" for one reader itself), its verdict,
// and its own within-run speed-up.
std::vector<std::string> CurveHeader();
std::vector<std::vector<std::string>> CurveRows(const ProgramRuns& program);

// The device's figures at a count where its counters were read, else nullptr.
const PhasePhysics* PhysicsAt(const ProgramRuns& program, int readers);

// The curve under a program's block: a row per count (its first phase's median time, its
// speed-up over one reader with its interval and verdict, its own within-run speed-up), then the
// answer.
void WriteCurveTable(std::string* out, const ProgramRuns& program, bool withAnswer = true);

} // namespace tools
