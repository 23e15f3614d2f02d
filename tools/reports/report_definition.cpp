/*
 * Defines the JSON report as tables, one per object, each pairing a key, a kind, whether the merge
 * reads it, and a function that produces the value from a model. Helpers here call WriteObject on
 * another table to build nested objects, so writing a comparison goes down through its programs,
 * then each program's summary and runs, then each run's file ticks and traffic. A value returning
 * Json() is written as an explicit null, while one returning a discarded Json leaves the key out
 * altogether. The tables sit in an anonymous namespace and are exported as spans near the end.
 * NameIn maps a key to the older name a report may use, and ReportShapes lists every table's names
 * and kinds.
 */
#include "reports/report_definition.h"

#include "reports/groups.h"

#include "common/file_set.h"

namespace tools {

// The caller supplies the test for presence, usually a count or value above zero, so a zero left
// in an unset field is written as null rather than 0. For example, firstRunRatio 0 gives null, and
// 1.4 gives 1.4.
Json OrNull(bool present, double value) {
    return present ? Json(value) : Json(nullptr);
}

namespace {

// An empty string becomes null, never "", so readers can tell an unknown value from a known one.
Json TextOrNull(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

// Text the merged table shows as "-" where a report had none.
Json SpreadJson(const Spread& spread) {
    // Goes through SpreadFields, the exported span over SpreadTable; the header declares it
    // extern, so it can be used here before its definition below.
    return WriteObject(SpreadFields, spread);
}

// One object per entry, in the vector's order, each holding the file's name and its ticks.
Json FileTicksJson(const std::vector<FileTicks>& times) {
    Json list = Json::array();
    for (const FileTicks& time : times) {
        list.push_back(WriteObject(FileTicksFields, time));
    }
    return list;
}

// Each program shares the run context's suggestions and the same words, which may be null;
// ProgramTable then writes that program's control and summary beneath it.
Json ProgramsJson(const ComparisonModel& m) {
    Json list = Json::array();
    for (const ProgramRuns& d : m.comparison->programs) {
        list.push_back(WriteObject(ProgramFields, {&d, &m.context->suggest, m.words}));
    }
    return list;
}

// What showed that storage under the page cache kept what it served, or null where nothing did.
Json StorageKeptJson(const ComparisonModel& m) {
    return m.comparison->storageKept.found ? WriteObject(StorageKeptFields, *m.comparison) : Json();
}

Json SweepJson(const ComparisonModel& m) {
    // Without a sweep the result is discarded rather than null, so WriteObject leaves the "sweep"
    // key out entirely. This is why the table marks it Read::IfThere.
    if (m.sweep == nullptr) {
        return Json(Json::value_t::discarded);
    }
    Json sizes = Json::array();
    // Each size uses SweepEntryTable, which holds only size, directory, stop reason, storage
    // evidence and programs, so machine and calibration facts are not repeated per size.
    for (const Comparison& comparison : *m.sweep) {
        sizes.push_back(WriteObject(SweepEntryFields, {m.context, &comparison, m.words}));
    }
    return sizes;
}

// The top-level comparison object. WriteObject visits entries in this order, and the shape test
// and CheckObject use the same Read flags, so adding or reordering a field changes all three.
const Field<ComparisonModel> ComparisonTable[] = {
    {key::Label, Kind::TextOrNull, Read::IfThere,
     [](const ComparisonModel& m) {
         // When the label is empty the host is used; if both are empty, TextOrNull writes null.
         const std::string& label = m.context->label;
         return TextOrNull(label.empty() ? m.context->machine.host : label);
     }},
    {key::StartedAt, Kind::Text, Read::IfThere,
     [](const ComparisonModel& m) { return Json(m.context->origin.startedAt); }},
    {key::CommandLine, Kind::Text, Read::IfThere,
     [](const ComparisonModel& m) { return Json(m.context->origin.commandLine); }},
    {key::Directory, Kind::Text, Read::IfThere,
     [](const ComparisonModel& m) { return Json(m.comparison->directory); }},
    {key::Evicted, Kind::Flag, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->evicted); }},
    {key::EvictionChecked, Kind::Flag, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->evictionChecked); }},
    {key::StorageUnmeasured, Kind::TextOrNull, Read::No,
     [](const ComparisonModel& m) { return TextOrNull(m.comparison->unmeasured); }},
    {key::StorageDevices, Kind::List, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->devices); }},
    {key::BytesPerPhase, Kind::Count, Read::Always,
     [](const ComparisonModel& m) { return Json(m.comparison->bytesPerPhase); }},
    {key::Calibration, Kind::Object, Read::Always,
     [](const ComparisonModel& m) { return WriteObject(CalibrationFields, m.context->clock); }},
    {key::StoppedBy, Kind::Text, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->stoppedBy); }},
    {key::StorageKept, Kind::ObjectOrNull, Read::No, StorageKeptJson},
    {key::DeviceCache, Kind::ObjectOrNull, Read::No,
     [](const ComparisonModel& m) {
         // A device cache of 0 bytes is written as null, not as an object with zero bytes and
         // seconds.
         return m.comparison->deviceCache == 0 ? Json()
                                               : WriteObject(DeviceCacheFields, *m.comparison);
     }},
    {key::Machine, Kind::Object, Read::Always,
     [](const ComparisonModel& m) { return WriteObject(MachineFields, m.context->machine); }},
    {key::Programs, Kind::List, Read::Always, ProgramsJson},
    {key::Sweep, Kind::List, Read::IfThere, SweepJson},
    {key::Readers, Kind::List, Read::IfThere, ReadersJson},
    {key::ReadersAnswer, Kind::List, Read::IfThere, ReadersAnswerJson},
};

// A sweep entry's fields; the comparison's context, machine and calibration are written once at
// the top level, not per size.
const Field<ComparisonModel> SweepEntryTable[] = {
    {key::SizeBytes, Kind::Count, Read::Always,
     [](const ComparisonModel& m) { return Json(m.comparison->fileSize); }},
    {key::Directory, Kind::Text, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->directory); }},
    {key::StoppedBy, Kind::Text, Read::No,
     [](const ComparisonModel& m) { return Json(m.comparison->stoppedBy); }},
    {key::StorageKept, Kind::ObjectOrNull, Read::No, StorageKeptJson},
    {key::Programs, Kind::List, Read::Always, ProgramsJson},
};

// Only ticks_per_second is read by the merge; the rest are written for readers of the report.
const Field<TickCalibration> CalibrationTable[] = {
    {key::TicksPerSecond, Kind::Number, Read::Always,
     [](const TickCalibration& c) { return Json(c.ticksPerSecond); }},
    {key::Milliseconds, Kind::Number, Read::No,
     [](const TickCalibration& c) { return Json(c.overMilliseconds); }},
    {key::Invariant, Kind::Flag, Read::No,
     [](const TickCalibration& c) { return Json(c.invariant); }},
};

// For Virtual, isVirtual holds three states: below 0 is null, 1 is true, and any other
// non-negative value is false.
const Field<MachineFacts> MachineTable[] = {
    {key::Host, Kind::TextOrNull, Read::Always,
     [](const MachineFacts& m) { return TextOrNull(m.host); }},
    {key::Kernel, Kind::TextOrNull, Read::No,
     [](const MachineFacts& m) { return TextOrNull(m.kernel); }},
    {key::Cpu, Kind::TextOrNull, Read::No, [](const MachineFacts& m) { return TextOrNull(m.cpu); }},
    {key::Cores, Kind::Whole, Read::No, [](const MachineFacts& m) { return Json(m.cores); }},
    {key::TscHz, Kind::Number, Read::No, [](const MachineFacts& m) { return Json(m.tscHz); }},
    {key::Filesystem, Kind::TextOrNull, Read::Always,
     [](const MachineFacts& m) { return TextOrNull(m.filesystem); }},
    {key::Device, Kind::TextOrNull, Read::Always,
     [](const MachineFacts& m) { return TextOrNull(m.device); }},
    {key::Thp, Kind::TextOrNull, Read::No, [](const MachineFacts& m) { return TextOrNull(m.thp); }},
    // Reports older than these two lack them.
    {key::Virtual, Kind::FlagOrNull, Read::IfThere,
     [](const MachineFacts& m) { return m.isVirtual < 0 ? Json() : Json(m.isVirtual == 1); }},
    {key::Hypervisor, Kind::TextOrNull, Read::IfThere,
     [](const MachineFacts& m) { return TextOrNull(m.hypervisor); }},
    {key::ReadraceVersion, Kind::Text, Read::Always,
     [](const MachineFacts& m) { return Json(m.version); }},
};

// Reads the whole Comparison rather than its storageKept alone, because the conclusion sentence
// also depends on deviceCache.
const Field<Comparison> StorageKeptTable[] = {
    {key::FirstRunProgram, Kind::TextOrNull, Read::No,
     [](const Comparison& c) { return TextOrNull(c.storageKept.firstRunProgram); }},
    {key::FirstRunRatio, Kind::NumberOrNull, Read::No,
     [](const Comparison& c) {
         // A ratio of 0 or below means no first run was compared, so it is written as null.
         return OrNull(c.storageKept.firstRunRatio > 0, c.storageKept.firstRunRatio);
     }},
    {key::Control, Kind::TextOrNull, Read::No,
     [](const Comparison& c) { return TextOrNull(c.storageKept.control); }},
    {key::ControlSpeedup, Kind::NumberOrNull, Read::No,
     [](const Comparison& c) {
         // The speed-up counts only when a control is named; with an empty control name it is null
         // even if controlSpeedup holds a number.
         return OrNull(!c.storageKept.control.empty(), c.storageKept.controlSpeedup);
     }},
    {key::Conclusion, Kind::Text, Read::No,
     [](const Comparison& c) { return Json(StorageKeptText(c.storageKept, c.deviceCache)); }},
};

// Written only when deviceCache is nonzero, as ComparisonTable's DeviceCache entry requires.
const Field<Comparison> DeviceCacheTable[] = {
    {key::Bytes, Kind::Count, Read::No, [](const Comparison& c) { return Json(c.deviceCache); }},
    {key::Seconds, Kind::Number, Read::No,
     [](const Comparison& c) { return Json(c.deviceCacheSeconds); }},
};

// Pairs each run with its traffic by index; a run may have no traffic entry because the traffic
// vector can be shorter than the runs.
Json RunsJson(const ProgramModel& m) {
    const ProgramRuns& d = *m.program;
    Json runs = Json::array();
    for (size_t i = 0; i < d.runs.size(); ++i) {
        // A run beyond the traffic vector gets a default-constructed RunTraffic, which keeps
        // RunModel::traffic non-null for RunTable. The copy is local, so its address is valid only
        // until WriteObject returns within this iteration.
        const RunTraffic traffic = i < d.traffic.size() ? d.traffic[i] : RunTraffic();
        runs.push_back(WriteObject(RunFields, {&d.runs[i], &traffic}));
    }
    return runs;
}

// The program's one answer, first after its name. A control has none, and neither has a count
// of the readers curve (its first phase against one reader's is its item's, under readers_answer).
Json AnswerJson(const ProgramModel& m) {
    const ProgramRuns& d = *m.program;
    // A count of the readers curve has no control but has first-phase runs; a program with a
    // control is never counted here.
    const bool count = d.control.empty() && d.firstPhase.runs > 0;
    // Examples: readers 1 is omitted; readers 2 with no control and firstPhase.runs 3 is omitted;
    // readers 2 with a control is written; readers 2 with no control and no first-phase runs is
    // also written.
    return d.readers == 1 || count ? Json(Json::value_t::discarded) : WriteObject(AnswerFields, m);
}

// A program's object; Control below reuses this same table, so a control is written with the same
// keys, though its answer is left out.
const Field<ProgramModel> ProgramTable[] = {
    {key::Name, Kind::Text, Read::Always,
     [](const ProgramModel& m) { return Json(m.program->name); }},
    {key::Answer, Kind::Object, Read::No, AnswerJson},
    {key::Runs, Kind::List, Read::No, RunsJson},
    {key::Control, Kind::ObjectOrNull, Read::IfThere,
     [](const ProgramModel& m) {
         // Only the first control is written, and it takes the parent's suggestions and words.
         const std::vector<ProgramRuns>& control = m.program->control;
         return control.empty()
                    ? Json()
                    : WriteObject(ProgramFields, {&control.front(), m.suggest, m.words});
     }},
    {key::ControlTwoReaders, Kind::ObjectOrNull, Read::No, ControlTwoReadersJson},
    {key::Reason, Kind::ObjectOrNull, Read::No, ReasonJson},
    {key::Summary, Kind::Object, Read::Always,
     [](const ProgramModel& m) { return WriteObject(SummaryFields, m); }},
};

// Keys are FileName(i) for i from 0 to FileCount-1. Each holds that file's parallel and serial
// medians from the summary's arrays, which must have at least FileCount entries.
Json FileMediansJson(const ProgramModel& m) {
    const Summary& s = m.program->summary;
    Json files = Json::object();
    for (int i = 0; i < FileCount; ++i) {
        files[FileName(i)] = {{key::Parallel, s.fileParallelMs[i]},
                              {key::Serial, s.fileSerialMs[i]}};
    }
    return files;
}

Json SpeedupJson(const ProgramModel& m) {
    const ProgramRuns& d = *m.program;
    // With null words the conclusion is an empty string, so numbers can be written without the
    // wording layer.
    return WriteObject(SpeedupFields,
                       {&d.speedup, m.words ? m.words->conclusion(d, *m.suggest) : ""});
}

// The control's speed-up as the order's bias, or null where no control ran.
Json OrderBiasJson(const ProgramModel& m) {
    // Null when no control ran. Otherwise only the first control's speed-up is used, the same one
    // ProgramTable writes under Control.
    const ProgramRuns& d = *m.program;
    if (d.control.empty()) {
        return Json();
    }
    const SpeedupEstimate& e = d.control.front().speedup;
    return WriteObject(OrderBiasFields, {&e, m.words ? m.words->orderBias(e) : ""});
}

// Null only when there is neither a control nor any first-phase run; a count of the curve with
// first-phase runs still gets an object.
Json FirstPhaseJson(const ProgramModel& m) {
    const ProgramRuns& d = *m.program;
    // A count of the readers curve has no control of its own but is measured against one.
    return d.control.empty() && d.firstPhase.runs == 0
               ? Json()
               : WriteObject(SpeedupFields, {&d.firstPhase, m.words ? m.words->firstPhase(d) : ""});
}

// A program's summary. Only runs, the MB/s spreads and speedup must be present for the merge;
// order_bias and first_phase are read where present.
const Field<ProgramModel> SummaryTable[] = {
    {key::Runs, Kind::Count, Read::Always,
     [](const ProgramModel& m) { return Json(m.program->summary.runs); }},
    {key::ParallelMs, Kind::Object, Read::No,
     [](const ProgramModel& m) { return SpreadJson(m.program->summary.parallelMs); }},
    {key::SerialMs, Kind::Object, Read::No,
     [](const ProgramModel& m) { return SpreadJson(m.program->summary.serialMs); }},
    {key::ParallelMBps, Kind::Object, Read::Always,
     [](const ProgramModel& m) { return SpreadJson(m.program->summary.parallelMBps); }},
    {key::SerialMBps, Kind::Object, Read::Always,
     [](const ProgramModel& m) { return SpreadJson(m.program->summary.serialMBps); }},
    {key::FileMedianMs, Kind::Object, Read::No, FileMediansJson},
    {key::ParallelWorse, Kind::Whole, Read::No,
     [](const ProgramModel& m) { return Json(m.program->summary.parallelWorse); }},
    {key::SerialWorse, Kind::Whole, Read::No,
     [](const ProgramModel& m) { return Json(m.program->summary.serialWorse); }},
    {key::MedianPercentage, Kind::NumberOrNull, Read::No,
     [](const ProgramModel& m) {
         // withPercentage counts runs that had a percentage. At 0 the median is null instead of a
         // meaningless 0.
         const Summary& s = m.program->summary;
         return OrNull(s.withPercentage > 0, s.medianPercentage);
     }},
    {key::Storage, Kind::ObjectOrNull, Read::No,
     [](const ProgramModel& m) {
         const StorageSummary& s = m.program->storage;
         // With no measured runs the storage summary is null rather than an object of zeros.
         return s.measuredRuns == 0 ? Json() : WriteObject(StorageSummaryFields, s);
     }},
    {key::CachedAfter, Kind::NumberOrNull, Read::No,
     [](const ProgramModel& m) {
         const StorageSummary& s = m.program->storage;
         // The cached share is stated only when at least one run had its residency measured.
         return OrNull(s.residencyRuns > 0, s.cachedAfter);
     }},
    {key::BypassHonoured, Kind::FlagOrNull, Read::No,
     [](const ProgramModel& m) {
         const StorageSummary& s = m.program->storage;
         // When BypassJudged is false the flag is null, so "not judged" is not confused with "not
         // honoured".
         return BypassJudged(s) ? Json(BypassHonoured(s)) : Json();
     }},
    {key::Speedup, Kind::Object, Read::Always, SpeedupJson},
    {key::OrderBias, Kind::ObjectOrNull, Read::IfThere, OrderBiasJson},
    {key::FirstPhase, Kind::ObjectOrNull, Read::IfThere, FirstPhaseJson},
};

// One run's object. traffic is never null here because RunsJson supplies a default when the run
// has none.
const Field<RunModel> RunTable[] = {
    {key::Parallel, Kind::List, Read::No,
     [](const RunModel& m) { return FileTicksJson(m.run->parallel); }},
    {key::ParallelTotal, Kind::Count, Read::No,
     [](const RunModel& m) { return Json(m.run->parallelTotal); }},
    {key::Serial, Kind::List, Read::No,
     [](const RunModel& m) { return FileTicksJson(m.run->serial); }},
    {key::SerialTotal, Kind::Count, Read::No,
     [](const RunModel& m) { return Json(m.run->serialTotal); }},
    {key::Outcome, Kind::Outcome, Read::No,
     [](const RunModel& m) { return Json(OutcomeWords(m.run->parallelWorse)); }},
    {key::Percentage, Kind::WholeOrNull, Read::No,
     [](const RunModel& m) { return m.run->hasPercentage ? Json(m.run->percentage) : Json(); }},
    {key::Storage, Kind::ObjectOrNull, Read::No,
     [](const RunModel& m) {
         // Storage counters appear only for runs whose traffic was measured.
         return m.traffic->measured ? WriteObject(TrafficFields, *m.traffic) : Json();
     }},
    {key::CachedAfter, Kind::NumberOrNull, Read::No,
     [](const RunModel& m) {
         // A negative share from CachedShare means there is none to state; 0 is a real share and
         // stays 0.
         const double share = CachedShare(m.traffic->after);
         return OrNull(share >= 0, share);
     }},
    {key::BypassHonoured, Kind::FlagOrNull, Read::No,
     [](const RunModel& m) {
         // Like the summary's flag, this is null when the run's bypass was not judged.
         return m.traffic->bypassJudged ? Json(m.traffic->bypassHonoured) : Json();
     }},
    {key::Phases, Kind::ObjectOrNull, Read::No,
     [](const RunModel& m) { return PhasesJson(*m.traffic); }},
};

// The merge reads none of these fields; they are written for readers of the report.
const Field<FileTicks> FileTicksTable[] = {
    {key::File, Kind::Text, Read::No, [](const FileTicks& t) { return Json(FileName(t.file)); }},
    {key::Ticks, Kind::Whole, Read::No, [](const FileTicks& t) { return Json(t.ticks); }},
};

// Counters of a run whose traffic was measured; RunTable writes this object only then.
const Field<RunTraffic> TrafficTable[] = {
    {key::BytesRead, Kind::Whole, Read::No,
     [](const RunTraffic& t) { return Json(t.counters.bytesRead); }},
    {key::Reads, Kind::Whole, Read::No, [](const RunTraffic& t) { return Json(t.counters.reads); }},
    {key::BusyMs, Kind::Number, Read::No,
     [](const RunTraffic& t) { return Json(t.counters.busyMs); }},
    {key::QueueMs, Kind::Number, Read::No,
     [](const RunTraffic& t) { return Json(t.counters.queueMs); }},
    {key::ReadRatio, Kind::Number, Read::No, [](const RunTraffic& t) { return Json(t.readRatio); }},
    {key::PartlyCached, Kind::Flag, Read::No,
     [](const RunTraffic& t) { return Json(t.partlyCached); }},
};

// Only written when measuredRuns is above 0, so runs is never 0 here.
const Field<StorageSummary> StorageSummaryTable[] = {
    {key::Runs, Kind::Count, Read::No,
     [](const StorageSummary& s) { return Json(s.measuredRuns); }},
    {key::ReadRatio, Kind::Number, Read::No,
     [](const StorageSummary& s) { return Json(s.readRatio); }},
    {key::RequestBytes, Kind::Number, Read::No,
     [](const StorageSummary& s) { return Json(s.requestBytes); }},
    {key::InFlight, Kind::Number, Read::No,
     [](const StorageSummary& s) { return Json(s.inFlight); }},
    {key::PartlyCachedRuns, Kind::Whole, Read::No,
     [](const StorageSummary& s) { return Json(s.partlyCachedRuns); }},
};

// Only the median must be present for the merge; min and max are written but not read.
const Field<Spread> SpreadTable[] = {
    {key::Median, Kind::Number, Read::Always, [](const Spread& s) { return Json(s.median); }},
    {key::Min, Kind::Number, Read::No, [](const Spread& s) { return Json(s.min); }},
    {key::Max, Kind::Number, Read::No, [](const Spread& s) { return Json(s.max); }},
};

// A row of the merged table. It reads what the checks took from each report (CheckedReport,
// CheckedProgram) rather than a live comparison, so its values are those the reports stated.
const Field<MergedRowModel> MergedRowTable[] = {
    {key::Host, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.report->machine.host)); }},
    {key::StartedAt, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.report->startedAt)); }},
    {key::Filesystem, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.report->machine.filesystem)); }},
    {key::Device, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.report->machine.device)); }},
    {key::Label, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.report->label)); }},
    {key::Directory, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(OrDash(m.program->directory)); }},
    {key::FileSize, Kind::Count, Read::No,
     [](const MergedRowModel& m) { return Json(m.program->fileSize); }},
    {key::Program, Kind::Text, Read::No,
     [](const MergedRowModel& m) { return Json(m.program->name); }},
    // Only a count of a readers curve has one; its speed-up is then over one reader.
    {key::Readers, Kind::Count, Read::No,
     [](const MergedRowModel& m) {
         // readers of 0 or below means the row is not a count of a curve, and the key is omitted
         // rather than written as 0.
         return m.program->readers > 0 ? Json(m.program->readers) : Json(Json::value_t::discarded);
     }},
    {key::ParallelMBps, Kind::Number, Read::No,
     [](const MergedRowModel& m) { return Json(m.program->parallelMBps); }},
    // The reason's kind, where the report states one.
    {key::Reason, Kind::TextOrNull, Read::No,
     [](const MergedRowModel& m) {
         // An empty reason is written as null.
         return m.program->reason.empty() ? Json() : Json(m.program->reason);
     }},
    {key::SerialMBps, Kind::Number, Read::No,
     [](const MergedRowModel& m) { return Json(m.program->serialMBps); }},
    // The median and interval as the report states them, at its own level.
    {key::Speedup, Kind::Object, Read::No,
     [](const MergedRowModel& m) {
         // The conclusion is empty because the row carries numbers only; the words play no part in
         // the three values taken here.
         const SpeedupModel speedup = {&m.program->speedup, ""};
         Json stated = Json::object();
         // Each value comes from SpeedupFields by name, so a row shows exactly what the report's
         // speedup object has under median, ci95 and confidence; a name missing from that table
         // would give null.
         for (const char* name : {key::Median, key::Ci95, key::Confidence}) {
             stated[name] = FieldValue(SpeedupFields, name, speedup);
         }
         return stated;
     }},
    // By its name, as the reports state it, not by the table's phrase.
    {key::Verdict, Kind::VerdictName, Read::No,
     [](const MergedRowModel& m) { return Json(VerdictName(m.program->speedup.verdict)); }},
};

// Keeps only each field's name and kind, in table order; how a value is read, and whether the
// merge reads it, are dropped.
template <class Model>
ObjectShape ShapeOf(const char* object, std::span<const Field<Model>> fields) {
    ObjectShape shape = {object, {}};
    for (const Field<Model>& field : fields) {
        shape.fields.push_back({field.name, field.kind});
    }
    return shape;
}

} // namespace

// Spans over the tables above, matching the extern declarations in the header; the writer, the
// checks and the verification all use these spans.
const std::span<const Field<ComparisonModel>> ComparisonFields = ComparisonTable;
const std::span<const Field<ComparisonModel>> SweepEntryFields = SweepEntryTable;
const std::span<const Field<TickCalibration>> CalibrationFields = CalibrationTable;
const std::span<const Field<MachineFacts>> MachineFields = MachineTable;
const std::span<const Field<Comparison>> StorageKeptFields = StorageKeptTable;
const std::span<const Field<Comparison>> DeviceCacheFields = DeviceCacheTable;
const std::span<const Field<ProgramModel>> ProgramFields = ProgramTable;
const std::span<const Field<ProgramModel>> SummaryFields = SummaryTable;
const std::span<const Field<RunModel>> RunFields = RunTable;
const std::span<const Field<FileTicks>> FileTicksFields = FileTicksTable;
const std::span<const Field<RunTraffic>> TrafficFields = TrafficTable;
const std::span<const Field<StorageSummary>> StorageSummaryFields = StorageSummaryTable;
const std::span<const Field<Spread>> SpreadFields = SpreadTable;
const std::span<const Field<MergedRowModel>> MergedRowFields = MergedRowTable;

// Only programs and outcome have earlier names; any other name is returned unchanged.
const char* NameIn(const Json& object, const char* name) {
    const char* before = std::strcmp(name, key::Programs) == 0  ? earlier::Programs
                         : std::strcmp(name, key::Outcome) == 0 ? earlier::Outcome
                                                                : nullptr;
    // The earlier name is used only when the object lacks the current one and has the old. For
    // example, {"deliverables": []} asked for "programs" gives "deliverables"; an object with
    // both, or with neither, gives "programs", so a missing field is reported under its current
    // name.
    return before != nullptr && !object.contains(name) && object.contains(before) ? before : name;
}

// One shape per exported table, including the speed-up, device and readers tables the header
// declares. A new table not added here is not held to the schema and docs by the shape test.
std::vector<ObjectShape> ReportShapes() {
    return {ShapeOf("comparison", ComparisonFields),
            ShapeOf("sweep", SweepEntryFields),
            ShapeOf("calibration", CalibrationFields),
            ShapeOf("machine", MachineFields),
            ShapeOf("storage_kept", StorageKeptFields),
            ShapeOf("device_cache", DeviceCacheFields),
            ShapeOf("program", ProgramFields),
            ShapeOf("summary", SummaryFields),
            ShapeOf("answer", AnswerFields),
            ShapeOf("run", RunFields),
            ShapeOf("file_ticks", FileTicksFields),
            ShapeOf("run_storage", TrafficFields),
            ShapeOf("summary_storage", StorageSummaryFields),
            ShapeOf("spread", SpreadFields),
            ShapeOf("speedup", SpeedupFields),
            ShapeOf("order_bias", OrderBiasFields),
            ShapeOf("merged_row", MergedRowFields),
            ShapeOf("readers_item", ReadersItemFields),
            ShapeOf("readers_answer", ReadersAnswerFields),
            ShapeOf("phase_counters", PhaseCountersFields),
            ShapeOf("reason", ReasonFields),
            ShapeOf("physics", PhysicsFields)};
}

} // namespace tools
