// The built program scores the shared flights: every run ends, prints JSON
// of the expected shape, and a second run prints the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/batch/program_runner.h"
#include "tests/batch/temp_folder.h"
#include "tests/optimise/flight_files.h"

namespace zk {
namespace {

// A strict reader of JSON text: true when the whole text is one value.
class JsonReader {
public:
    // Runs the built program with --score and --stats on shared flights, using a scratch
    // configuration folder, and checks its output and exit codes. JsonReader, a small
    // recursive-descent reader, checks that --score output is one JSON value, and count_of counts
    // fragments such as type keys. Each flight is scored twice with the same rule set, and the two
    // outputs must match byte for byte. --stats takes its rules from a settings file written into
    // the folder. Bad rules, unreadable files and missing arguments must give exit code 2, a
    // message on standard error and nothing on standard output.
    explicit JsonReader(const std::string& text) : t_(text) {}
    bool whole() {
        skip();
        if (!value()) return false;
        skip();
        return i_ == t_.size();
    }

private:
    // Advances past whitespace; most token readers call it first.
    void skip() {
        while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    bool eat(char c) {
        skip();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(const char* w) {
        const std::string s(w);
        // Near the end of the text, compare sees a shorter substring, so a cut-off word fails.
        if (t_.compare(i_, s.size(), s) != 0) return false;
        i_ += s.size();
        return true;
    }
    bool string() {
        if (!eat('"')) return false;
        while (i_ < t_.size() && t_[i_] != '"') {
            // A backslash skips the next character, so an escaped quote does not end the string.
            // Escapes are not checked further.
            if (t_[i_] == '\\') ++i_;
            ++i_;
        }
        // Fails on a string with no closing quote.
        return i_ < t_.size() && t_[i_++] == '"';
    }
    bool number() {
        const size_t from = i_;
        if (i_ < t_.size() && t_[i_] == '-') ++i_;
        while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '.')) ++i_;
        return i_ > from;
    }
    bool value() {
        skip();
        if (i_ >= t_.size()) return false;
        switch (t_[i_]) {
        case '{':
            ++i_;
            // Handles an empty object; otherwise it reads members.
            if (eat('}')) return true;
            do {
                // Each member is a string key, a colon and a value. Members continue while a comma
                // follows.
                if (!string() || !eat(':') || !value()) return false;
            } while (eat(','));
            return eat('}');
        case '[':
            ++i_;
            if (eat(']')) return true;
            do {
                if (!value()) return false;
            } while (eat(','));
            return eat(']');
        case '"': return string();
        case 't': return word("true");
        case 'f': return word("false");
        // A leading 'n' also lands here and fails, so null is refused.
        default: return number();
        }
    }
    // Refers to the caller's string, which must outlive the reader.
    const std::string& t_;
    size_t i_ = 0;
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Searching again from at + 1 counts overlapping occurrences too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ContestProgram, ScoresEverySharedFlightTheSameTwice) {
    if (!std::filesystem::exists(testing::kProgram)) GTEST_SKIP() << "zentrak is not built";
    testing::TempFolder config;
    std::vector<std::string> files = testing::shared_flight_files();
    ASSERT_EQ(files.size(), 28U);
#ifdef ZK_SLOW_BUILD
    // A slow build scores only these two flights.
    files = {std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc", std::string(ZK_SHARED_DIR) + "/flights/d3p.igc"};
#endif
    const char* const rules[] = {"xcontest", "FFVL", "XCLeague"};
    // The number of course types for each rule set above, in the same order.
    const size_t types[] = {5, 3, 5};
    for (size_t f = 0; f < files.size(); ++f) {
        // f % 3 cycles the rules: file 0 xcontest, 1 FFVL, 2 XCLeague, 3 xcontest again.
        const size_t r = f % 3;  // every rule set on a third of the flights
        const testing::ProgramRun first = testing::run_program({"--score", rules[r], files[f]}, config.path(), 120);
        ASSERT_EQ(first.exit_code, 0) << files[f] << "\n" << first.err;
        EXPECT_TRUE(JsonReader(first.out).whole()) << files[f] << "\n" << first.out;
        // One "type" key per course, so this counts the courses.
        EXPECT_EQ(count_of(first.out, "\"type\":"), types[r]) << files[f];
        EXPECT_EQ(count_of(first.out, "\"complete\":true"), 1U) << files[f];
        // Every course type must be found on each shared flight.
        EXPECT_EQ(first.out.find("\"found\":false"), std::string::npos) << files[f] << " a flight has every course";
        const testing::ProgramRun second = testing::run_program({"--score", rules[r], files[f]}, config.path(), 120);
        // A second run must print exactly the same output.
        EXPECT_EQ(second.out, first.out) << files[f];
    }
}

TEST(ContestProgram, StatsEndWithTheContestScores) {
    if (!std::filesystem::exists(testing::kProgram)) GTEST_SKIP() << "zentrak is not built";
    testing::TempFolder config;
    const testing::ProgramRun r =
        testing::run_program({"--stats", std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc"}, config.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t at = r.out.find("Contest scores (XContest)\n");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("free flight: ", at), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("closed FAI triangle: ", at), std::string::npos) << r.out;

    // The rules chosen in the settings decide.
    std::filesystem::create_directories(config.path() + "/zentrak");
    // The temporary stream writes and closes the file by the end of the statement. ContestRules=1
    // must select FFVL, as the check below expects.
    std::ofstream(config.path() + "/zentrak/zentrak.ini") << "[Settings]\nContestRules=1\n";
    const testing::ProgramRun ffvl =
        testing::run_program({"--stats", std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc"}, config.path());
    ASSERT_EQ(ffvl.exit_code, 0) << ffvl.err;
    // The FFVL heading must be followed directly by the 3-point distance line.
    EXPECT_NE(ffvl.out.find("Contest scores (FFVL)\n3-point distance: "), std::string::npos) << ffvl.out;
}

TEST(ContestProgram, RefusesBadRulesFilesAndMissingArguments) {
    if (!std::filesystem::exists(testing::kProgram)) GTEST_SKIP() << "zentrak is not built";
    testing::TempFolder config;
    const std::string flight = std::string(ZK_SHARED_DIR) + "/flights/marcourt.igc";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case gives the arguments and a substring its error message must contain.
    const Case cases[] = {{{"--score", "olc", flight}, "Unknown contest rules olc"},
                          {{"--score", "xcontest", flight + ".missing"}, "Cannot open"},
                          {{"--score", "xcontest"}, "Usage: zentrak --score"},
                          {{"--score"}, "Usage: zentrak --score"}};
    for (const Case& c : cases) {
        const testing::ProgramRun r = testing::run_program(c.args, config.path());
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // On refusal, nothing may appear on standard output.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

}  // namespace
}  // namespace zk
