// The committed schema and docs/report-format.md name the fields the report's tables define,
// each of the kind the table gives it.
#include "reports/report_definition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using tools::Json;
using tools::Kind;
using Names = std::set<std::string>;

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Maps each Kind to the JSON Schema type names it permits. Several kinds share one type:
// VerdictName and Outcome are plain strings, and Count and Whole are both integers. The result is
// a sorted std::set, which the std::includes check in the first test relies on.
Names KindTypes(Kind kind) {
    switch (kind) {
    case Kind::Object:
        return {"object"};
    case Kind::ObjectOrNull:
        return {"object", "null"};
    case Kind::List:
        return {"array"};
    case Kind::Interval:
        return {"array", "null"};
    case Kind::Text:
    case Kind::VerdictName:
    case Kind::Outcome:
        return {"string"};
    case Kind::TextOrNull:
        return {"string", "null"};
    case Kind::Number:
        return {"number"};
    case Kind::NumberOrNull:
        return {"number", "null"};
    case Kind::Count:
    case Kind::Whole:
        return {"integer"};
    case Kind::WholeOrNull:
        return {"integer", "null"};
    case Kind::Flag:
        return {"boolean"};
    case Kind::FlagOrNull:
        return {"boolean", "null"};
    }
    // This is reached only for a value outside the listed enumerators. The empty set it returns
    // makes the includes check fail for any field whose schema names a type.
    return {};
}

// Follows one local $ref by dropping its leading '#' to form a JSON pointer into the same schema,
// so "#/$defs/spread" becomes "/$defs/spread". A $ref that leads to another $ref is returned
// unfollowed.
const Json& Resolve(const Json& schema, const Json& node) {
    return node.contains("$ref")
               ? schema.at(Json::json_pointer(node["$ref"].get<std::string>().substr(1)))
               : node;
}

// The types a schema node allows; an enum's are strings.
Names SchemaTypes(const Json& schema, const Json& at) {
    // The node is resolved first, so a field given as a $ref reports the types of the definition
    // it points to.
    const Json& node = Resolve(schema, at);
    Names types;
    if (node.contains("type")) {
        // "type" may be one string or an array of them; a single string is wrapped in an array so
        // one loop reads both, and ["string", "null"] gives {"null", "string"}.
        for (const Json& type :
             node["type"].is_array() ? node["type"] : Json::array({node["type"]})) {
            types.insert(type.get<std::string>());
        }
    } else if (node.contains("enum")) {
        types.insert("string");
    }
    // Alternatives are unioned recursively, each resolved on its own, so {"oneOf": [{"$ref": to an
    // object}, {"type": "null"}]} gives {"null", "object"}. A node with no type, enum, oneOf or
    // anyOf gives an empty set.
    for (const char* alternatives : {"oneOf", "anyOf"}) {
        for (const Json& each : node.value(alternatives, Json::array())) {
            const Names more = SchemaTypes(schema, each);
            types.insert(more.begin(), more.end());
        }
    }
    return types;
}

// For each report shape placed in the schema, the properties at each of its pointers must name
// exactly the shape's fields. Each field's schema types must also fall within the types its Kind
// allows.
TEST(ReportDefinition, SchemaHoldsEachTablesFieldsAndKinds) {
    const Json schema = Json::parse(ReadText(READRACE_SOURCE_DIR "/tests/compare.schema.json"));
    // Maps each object to the JSON pointers of the schema nodes whose "properties" hold its
    // fields; "" is the document root. "program" has two nodes, and both are checked against the
    // same fields.
    const std::map<std::string, std::vector<std::string>> places = {
        {"comparison", {""}},
        {"sweep", {"/properties/sweep/items"}},
        {"calibration", {"/properties/calibration"}},
        {"machine", {"/properties/machine"}},
        {"storage_kept", {"/$defs/storageKept"}},
        {"device_cache", {"/properties/device_cache"}},
        {"program", {"/$defs/programs/items", "/$defs/control"}},
        {"summary", {"/$defs/summary"}},
        {"answer", {"/$defs/answer"}},
        {"run", {"/$defs/run"}},
        {"file_ticks", {"/$defs/fileTicks/items"}},
        {"run_storage", {"/$defs/run/properties/storage/oneOf/1"}},
        {"summary_storage", {"/$defs/summary/properties/storage/oneOf/1"}},
        {"spread", {"/$defs/spread"}},
        {"speedup", {"/$defs/speedup"}},
        {"order_bias", {"/$defs/summary/properties/order_bias"}},
        {"readers_item", {"/properties/readers/items"}},
        {"readers_answer", {"/properties/readers_answer/items"}},
        {"phase_counters", {"/$defs/phases/properties/first_phase"}},
        {"reason", {"/$defs/reason"}},
        {"physics", {"/$defs/physics"}}};
    for (const tools::ObjectShape& shape : tools::ReportShapes()) {
        const auto place = places.find(shape.object);
        for (const std::string& pointer :
             place == places.end() ? std::vector<std::string>{} : place->second) {
            SCOPED_TRACE(shape.object + " at " + pointer);
            // at() throws if the pointer or its "properties" is absent, which fails the test
            // instead of skipping it.
            const Json& properties = schema.at(Json::json_pointer(pointer)).at("properties");
            Names named, defined;
            for (const auto& [name, _] : properties.items()) {
                named.insert(name);
            }
            for (const tools::FieldShape& field : shape.fields) {
                defined.insert(field.name);
                // A field the schema lacks is not type-checked here, but the comparison of names
                // below still reports it.
                if (properties.contains(field.name)) {
                    // The schema may narrow a kind (a control holds no control), never widen it.
                    const Names allowed = SchemaTypes(schema, properties[field.name]);
                    const Names kind = KindTypes(field.kind);
                    // An empty set means the schema gives this field no type that SchemaTypes can
                    // read.
                    EXPECT_FALSE(allowed.empty()) << field.name;
                    // Tests that the schema's types are a subset of the kind's. With the kind's
                    // {"null", "string"}, a schema {"string"} passes and a schema {"integer"}
                    // fails.
                    EXPECT_TRUE(
                        std::includes(kind.begin(), kind.end(), allowed.begin(), allowed.end()))
                        << field.name;
                }
            }
            EXPECT_EQ(named, defined);
        }
    }
}

// Collects every backticked name made of lower-case letters, digits and underscores; names with
// capitals or other characters are not matched. Repeats collapse in the set.
Names Backticked(const std::string& text) {
    static const std::regex name("`([a-z_0-9]+)`");
    Names names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// A section's table: the names its rows' first cells give, and each row's whole line by them.
struct DocTable {
    Names names;
    // A row naming several fields in its first cell is stored under each of them. A name repeated
    // in a later row keeps the later line.
    std::map<std::string, std::string> rows;
    std::string prose; // the section's lines outside its table
};

// Starts at the "## heading" line and skips it with the first getline, then reads up to the next
// "## " heading or the end. Only lines starting "| `" count as rows, so the table's header and
// separator lines land in prose.
DocTable Section(const std::string& doc, const std::string& heading) {
    DocTable table;
    std::istringstream lines(doc.substr(doc.find("\n## " + heading + "\n") + 1));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.starts_with("## ")) {
        if (!line.starts_with("| `")) {
            table.prose += line + "\n";
            continue;
        }
        // The second '|' closes the first cell, so only names in that cell are taken: "| `storage`
        // | the `run`'s ..." gives {"storage"} and not "run".
        for (const std::string& name : Backticked(line.substr(0, line.find('|', 1)))) {
            table.names.insert(name);
            table.rows[name] = line;
        }
    }
    return table;
}

// Objects with their own section must list exactly their fields. Every other object must have each
// field's name backticked in its holder's row.
TEST(ReportDefinition, DocsListEachTablesFields) {
    const std::string doc = ReadText(READRACE_SOURCE_DIR "/docs/report-format.md");
    const DocTable comparison = Section(doc, "The comparison"), run = Section(doc, "Each run"),
                   summary = Section(doc, "Each program's summary"),
                   speedup = Section(doc, "The speed-up"), merged = Section(doc, "Merged reports"),
                   reason = Section(doc, "The reason"),
                   physics = Section(doc, "What the device did at a count");
    // Objects a table lists a row each for; the others are told of in their holder's row.
    const std::map<std::string, const DocTable*> tables = {
        {"comparison", &comparison}, {"run", &run},       {"summary", &summary},
        {"speedup", &speedup},       {"reason", &reason}, {"physics", &physics}};
    // Maps nested objects to the row that describes them. rows.at throws if the document lacks
    // that row. "merged_row" uses the Merged reports section's prose up to its first blank line,
    // that is, its first paragraph.
    const std::map<std::string, std::string> within = {
        {"calibration", comparison.rows.at("calibration")},
        {"machine", comparison.rows.at("machine")},
        {"storage_kept", comparison.rows.at("storage_kept")},
        {"device_cache", comparison.rows.at("device_cache")},
        {"program", comparison.rows.at("programs")},
        {"answer", comparison.rows.at("programs")},
        {"sweep", comparison.rows.at("sweep")},
        {"readers_item", comparison.rows.at("readers")},
        {"readers_answer", comparison.rows.at("readers_answer")},
        {"file_ticks", run.rows.at("parallel")},
        {"phase_counters", run.rows.at("phases")},
        {"run_storage", run.rows.at("storage")},
        {"summary_storage", summary.rows.at("storage")},
        {"spread", summary.rows.at("parallel_ms")},
        {"order_bias", summary.rows.at("order_bias")},
        {"merged_row", merged.prose.substr(0, merged.prose.find("\n\n"))}};
    for (const tools::ObjectShape& shape : tools::ReportShapes()) {
        SCOPED_TRACE(shape.object);
        Names defined;
        for (const tools::FieldShape& field : shape.fields) {
            defined.insert(field.name);
        }
        if (tables.contains(shape.object)) {
            // Exact in both directions: a field missing from the table fails, and so does a row
            // with no field.
            EXPECT_EQ(tables.at(shape.object)->names, defined);
            continue;
        }
        // A new shape must be added to one of the two maps; ASSERT stops the test at the first
        // shape found in neither.
        ASSERT_TRUE(within.contains(shape.object));
        const Names told = Backticked(within.at(shape.object));
        // Checked one way only: the holder's row may name other things besides the fields.
        for (const std::string& name : defined) {
            EXPECT_TRUE(told.contains(name)) << name;
        }
    }
}

} // namespace
