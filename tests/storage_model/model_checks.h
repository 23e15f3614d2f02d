// What the storage model tests check of every program's answer.
#pragma once

#include "common/json.h"

#include <gtest/gtest.h>
#include <string>

namespace storage_model {

// The program's one answer, cold first phases round by round, against the model's side and band
// ("same": anything but one reader faster), as JSON states it and as the Markdown table's row
// does; no other line of the row names another direction.
inline void CheckAnswer(const std::string& side, double low, double high,
                        const tools::Json& program, const std::string& markdown = "") {
    const tools::Json& answer = program["answer"];
    const std::string verdict = answer["verdict"], line = answer["conclusion"];
    printf("answer: %s | %s | %.3f | %s\n", program["name"].get<std::string>().c_str(),
           verdict.c_str(), answer["ratio"].get<double>(), line.c_str());
    EXPECT_EQ(answer["method"], "rounds");
    EXPECT_EQ(verdict, program["summary"]["first_phase"]["verdict"]);
    EXPECT_LE(line.size(), 100u) << line;
    EXPECT_GE(answer["ratio"].get<double>(), low) << line;
    EXPECT_LE(answer["ratio"].get<double>(), high) << line;
    if (side == "same") {
        EXPECT_NE(verdict, "serial") << line;
    } else {
        EXPECT_EQ(verdict, side) << line;
    }
    const std::string row = "| " + program["name"].get<std::string>() + " | ";
    const size_t at = markdown.find(row);
    if (!markdown.empty() && at != std::string::npos) {
        const std::string cells = markdown.substr(at, markdown.find('\n', at) - at);
        const char* other = verdict == "parallel" ? "one reader faster" : "two readers faster";
        EXPECT_EQ(cells.find(other), std::string::npos) << cells;
    }
}

} // namespace storage_model
