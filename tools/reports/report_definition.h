// The JSON report, defined once: each object's fields as a table of the field's name, its kind,
// whether the merge reads it, and how its value is read from the model. The writer
// (render/json_report.cpp) writes every field of a table, the checks (report_checks.cpp) check
// the ones the merge reads, the verification (report_verify.cpp) compares what a report states
// with what its runs give through the same tables, and a test holds the schema and
// docs/report-format.md to them.
#pragma once

#include "reports/report.h"
#include "reports/report_fields.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tools {

// Every field's name: nowhere else spelled out.
namespace key {
inline constexpr char Label[] = "label", StartedAt[] = "started_at", CommandLine[] = "command_line",
                      Directory[] = "directory", Evicted[] = "evicted",
                      EvictionChecked[] = "eviction_checked",
                      StorageUnmeasured[] = "storage_unmeasured",
                      StorageDevices[] = "storage_devices", BytesPerPhase[] = "bytes_per_phase",
                      Calibration[] = "calibration", StoppedBy[] = "stopped_by",
                      StorageKept[] = "storage_kept", DeviceCache[] = "device_cache",
                      Machine[] = "machine", Programs[] = "programs", Sweep[] = "sweep",
                      SizeBytes[] = "size_bytes";
inline constexpr char TicksPerSecond[] = "ticks_per_second", Milliseconds[] = "milliseconds",
                      Invariant[] = "invariant";
inline constexpr char Host[] = "host", Kernel[] = "kernel", Cpu[] = "cpu", Cores[] = "cores",
                      TscHz[] = "tsc_hz", Filesystem[] = "filesystem", Device[] = "device",
                      Thp[] = "thp", Virtual[] = "virtual", Hypervisor[] = "hypervisor",
                      ReadraceVersion[] = "readrace_version";
inline constexpr char FirstRunProgram[] = "first_run_program", FirstRunRatio[] = "first_run_ratio",
                      Control[] = "control", ControlSpeedup[] = "control_speedup",
                      Conclusion[] = "conclusion", Bytes[] = "bytes", Seconds[] = "seconds";
inline constexpr char Name[] = "name", Runs[] = "runs", Summary[] = "summary";
// A run's outcome line ("Parallel was worse by 12%"); the statistics' verdict is key::Verdict.
inline constexpr char Outcome[] = "outcome";
inline constexpr char Parallel[] = "parallel", ParallelTotal[] = "parallel_total",
                      Serial[] = "serial", SerialTotal[] = "serial_total", Verdict[] = "verdict",
                      Percentage[] = "percentage", Storage[] = "storage",
                      CachedAfter[] = "cached_after", BypassHonoured[] = "bypass_honoured",
                      File[] = "file", Ticks[] = "ticks";
inline constexpr char BytesRead[] = "bytes_read", Reads[] = "reads", BusyMs[] = "busy_ms",
                      QueueMs[] = "queue_ms", ReadRatio[] = "read_ratio",
                      PartlyCached[] = "partly_cached", RequestBytes[] = "request_bytes",
                      InFlight[] = "in_flight", PartlyCachedRuns[] = "partly_cached_runs";
inline constexpr char ParallelMs[] = "parallel_ms", SerialMs[] = "serial_ms",
                      ParallelMBps[] = "parallel_mb_per_s", SerialMBps[] = "serial_mb_per_s",
                      FileMedianMs[] = "file_median_ms", ParallelWorse[] = "parallel_worse",
                      SerialWorse[] = "serial_worse", MedianPercentage[] = "median_percentage",
                      Speedup[] = "speedup", OrderBias[] = "order_bias",
                      FirstPhase[] = "first_phase";
inline constexpr char Median[] = "median", Min[] = "min", Max[] = "max", Ci95[] = "ci95",
                      Confidence[] = "confidence", Ranks[] = "ranks", Margin[] = "margin",
                      Level[] = "level", PerLookLevel[] = "per_look_level",
                      ErrorBound[] = "error_bound", Looks[] = "looks", FirstLook[] = "first_look",
                      LastLook[] = "last_look", RunsToSettle[] = "runs_to_settle",
                      Method[] = "method";
// The merge's.
inline constexpr char Reports[] = "reports", Rows[] = "rows", GroupBy[] = "group_by",
                      Groups[] = "groups", FileSize[] = "file_size", Program[] = "program",
                      Hosts[] = "hosts", Verdicts[] = "verdicts";
// The readers curve's: its counts (and each count's own), and each program's answer.
inline constexpr char Readers[] = "readers", ReadersAnswer[] = "readers_answer";
// What the device did in each phase of a control's run, and why two readers were faster or not.
inline constexpr char Phases[] = "phases", SerialPhase[] = "serial_phase", ReadMs[] = "read_ms",
                      ControlTwoReaders[] = "control_two_readers", Reason[] = "reason",
                      Kind[] = "kind", Sentence[] = "sentence", OneReader[] = "one_reader",
                      TwoReaders[] = "two_readers", Counts[] = "counts",
                      RequestsPerFile[] = "requests_per_file", MsARequest[] = "ms_a_request",
                      BusyShare[] = "busy_share", BusyRounds[] = "busy_rounds",
                      InFlightWhileBusy[] = "in_flight_while_busy", Parallelism[] = "parallelism",
                      Requests[] = "requests";
// Each program's one answer.
inline constexpr char Answer[] = "answer", Ratio[] = "ratio", Interval[] = "interval",
                      Rounds[] = "rounds";
} // namespace key

// Names that reports of earlier versions gave fields, still read: their programs were
// "deliverables" and a run's outcome line its "verdict".
namespace earlier {
inline constexpr char Programs[] = "deliverables", Outcome[] = "verdict";
} // namespace earlier

// The name a field goes by in object: its own where object has it, else the earlier name the
// field had where object has that, else its own (to be reported missing under it).
const char* NameIn(const Json& object, const char* name);

// Whether the merge reads a field: never, always (it must be there), or where it is there (a
// report of an earlier version may lack it).
enum class Read { No, Always, IfThere };

template <class Model> struct Field {
    const char* name;
    Kind kind;
    Read read;
    Json (*value)(const Model&);
};

// The sentences a report states, from the layer that words them.
struct ReportWords {
    std::string (*conclusion)(const ProgramRuns&, const Suggestions&);
    std::string (*firstPhase)(const ProgramRuns&);
    std::string (*orderBias)(const SpeedupEstimate&);
    std::string (*curveAnswer)(const ProgramRuns&);
    std::string (*answer)(const ProgramRuns&);
};

// The models the tables read.
struct ComparisonModel {
    const RunContext* context;
    const Comparison* comparison; // a sweep's largest size
    const ReportWords* words;
    const std::vector<Comparison>* sweep = nullptr; // a sweep's sizes
};
struct ProgramModel {
    const ProgramRuns* program;
    const Suggestions* suggest;
    const ReportWords* words; // may be null where no text is asked for
};
struct RunModel {
    const RunOutput* run;
    const RunTraffic* traffic;
};
struct SpeedupModel {
    const SpeedupEstimate* estimate;
    std::string conclusion;
};
// One count of the readers curve: every program's runs at it.
struct ReadersItemModel {
    const ComparisonModel* comparison;
    int readers;
};
// A merged row: one program at one size of one report.
struct MergedRowModel {
    const CheckedReport* report;
    const CheckedProgram* program;
};

// The comparison's own fields; a sweep's entries'; and those of the objects within.
extern const std::span<const Field<ComparisonModel>> ComparisonFields, SweepEntryFields;
extern const std::span<const Field<TickCalibration>> CalibrationFields;
extern const std::span<const Field<MachineFacts>> MachineFields;
extern const std::span<const Field<Comparison>> StorageKeptFields, DeviceCacheFields;
extern const std::span<const Field<ProgramModel>> ProgramFields, SummaryFields;
extern const std::span<const Field<RunModel>> RunFields;
extern const std::span<const Field<FileTicks>> FileTicksFields;
extern const std::span<const Field<RunTraffic>> TrafficFields;
extern const std::span<const Field<StorageSummary>> StorageSummaryFields;
extern const std::span<const Field<Spread>> SpreadFields;
extern const std::span<const Field<MergedRowModel>> MergedRowFields;
// An estimate's: a speed-up's, the order's bias, and a program's answer (speedup_definition.cpp).
extern const std::span<const Field<SpeedupModel>> SpeedupFields, OrderBiasFields;
extern const std::span<const Field<ProgramModel>> AnswerFields;
// A control run's phases' counters, what the device did at a count, and a program's reason
// (device_definition.cpp).
extern const std::span<const Field<StorageCounters>> PhaseCountersFields;
extern const std::span<const Field<PhasePhysics>> PhysicsFields;
extern const std::span<const Field<ProgramModel>> ReasonFields;
// A run's phases, or null where its counters were not read around them.
Json PhasesJson(const RunTraffic& traffic);
// The reason, and the control with two readers it rests on; null where there is none, and
// discarded for what has no answer of its own (a control, a count of the curve).
Json ReasonJson(const ProgramModel& m);
Json ControlTwoReadersJson(const ProgramModel& m);

// The readers curve's items and answers (readers_definition.cpp).
extern const std::span<const Field<ReadersItemModel>> ReadersItemFields;
extern const std::span<const Field<ProgramModel>> ReadersAnswerFields;

// The curve's counts, an item each in the form of a sweep's entries, and each program's answer;
// left out of a report without --readers.
Json ReadersJson(const ComparisonModel& m);
Json ReadersAnswerJson(const ComparisonModel& m);

// A number where the report has one to state, else null.
Json OrNull(bool present, double value);

// Every field of the table, in its order, read from the model.
template <class Model> Json WriteObject(std::span<const Field<Model>> fields, const Model& model) {
    Json object = Json::object();
    for (const Field<Model>& field : fields) {
        Json value = field.value(model);
        // A field only some reports have (a sweep's sizes) is left out of the others.
        if (!value.is_discarded()) {
            object[field.name] = std::move(value);
        }
    }
    return object;
}

// The one field of the table named, read from the model; null where the table has none.
template <class Model>
Json FieldValue(std::span<const Field<Model>> fields, const char* name, const Model& model) {
    for (const Field<Model>& field : fields) {
        if (strcmp(field.name, name) == 0) {
            return field.value(model);
        }
    }
    return Json();
}

// Each field the merge reads present (or, where it may be missing, absent) and of its kind;
// false, with *problem naming the first that is not.
template <class Model>
bool CheckObject(std::span<const Field<Model>> fields, const Json& object, const std::string& where,
                 std::string* problem) {
    for (const Field<Model>& field : fields) {
        const char* name = NameIn(object, field.name);
        const bool skipped =
            field.read == Read::No || (field.read == Read::IfThere && !object.contains(name));
        if (!skipped && Member(object, where, name, field.kind, problem) == nullptr) {
            return false;
        }
    }
    return true;
}

// A table's names and kinds alone, for the test that holds the schema and the docs to them.
struct FieldShape {
    std::string name;
    Kind kind;
};
struct ObjectShape {
    std::string object; // "run", "summary", ...
    std::vector<FieldShape> fields;
};
std::vector<ObjectShape> ReportShapes();

// What a program's answer rests on, as the report names it: "rounds", "within_run" or "none".
const char* BasisName(AnswerBasis basis);

// The procedure an estimate was reached by, named closely enough to recompute its interval.
std::string MethodText(const SpeedupEstimate& estimate);

} // namespace tools
