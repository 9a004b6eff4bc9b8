// Rule names, the JSON and the text lines of the contest scores.
#include <gtest/gtest.h>

#include <string>

#include "analysis/contest/contest_score.h"
#include "tests/contest/track_makers.h"

namespace zk {
namespace {

// Checks parse_contest_rules and contest_rules_name, the scores of an empty track, and the JSON
// and text built from a scored random flight. Parsing accepts a rule name in any letter case but
// refuses empty, partial, padded and unknown text, and the name function gives fixed mixed-case
// spellings. The output checks look for fixed fragments rather than comparing whole strings.
TEST(ContestRulesNames, ParseAnyCaseAndRefuseOthers) {
    struct Case {
        const char* text;
        bool ok;
        ContestRules rules;
    };
    // "xc" is a prefix and "xcontest " has a trailing space; both must be refused.
    const Case cases[] = {{"xcontest", true, ContestRules::XContest}, {"XContest", true, ContestRules::XContest},
                          {"FFVL", true, ContestRules::Ffvl},         {"xcleague", true, ContestRules::XcLeague},
                          {"XCLEAGUE", true, ContestRules::XcLeague}, {"", false, ContestRules::XContest},
                          {"xc", false, ContestRules::XContest},       {"xcontest ", false, ContestRules::XContest},
                          {"olc", false, ContestRules::XContest}};
    for (const Case& c : cases) {
        // Reset before each case. The value is checked only on success, so what a failed parse
        // leaves in it is not tested.
        ContestRules rules = ContestRules::XContest;
        EXPECT_EQ(parse_contest_rules(c.text, rules), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(rules, c.rules) << c.text;
            EXPECT_EQ(std::string(contest_rules_name(rules)).size() > 0, true);
        }
    }
    EXPECT_STREQ(contest_rules_name(ContestRules::XContest), "XContest");
    EXPECT_STREQ(contest_rules_name(ContestRules::Ffvl), "FFVL");
    EXPECT_STREQ(contest_rules_name(ContestRules::XcLeague), "XCLeague");
}

TEST(ContestOutput, EmptyTrackHasEveryTypeAndNoCourse) {
    for (const ContestRules rules : {ContestRules::XContest, ContestRules::Ffvl, ContestRules::XcLeague}) {
        const ContestScores scores = score_flight({}, rules);
        // Even with no fixes, FFVL lists three course types and the others five.
        EXPECT_EQ(scores.courses.size(), rules == ContestRules::Ffvl ? 3U : 5U);
        for (const ContestCourse& c : scores.courses) EXPECT_FALSE(c.found) << c.type;
        // An unfound course appears in the text as ": none".
        EXPECT_NE(contest_scores_text(scores).find(": none"), std::string::npos);
    }
}

TEST(ContestOutput, JsonAndTextCarryTheCourse) {
    // Seed 3, 80 fixes, 10 km legs and a 0.2 km return.
    const std::vector<TrackPoint> fixes = testing::random_flight({3, 80, 10, 0.2, false});
    const ContestScores scores = score_flight(fixes, ContestRules::XContest);
    const std::string json = contest_scores_json(scores);
    // rfind from position 0 returns 0 only when the JSON begins with this prefix.
    EXPECT_EQ(json.rfind("{\"rules\":\"XContest\",\"complete\":true,\"courses\":[", 0), 0U) << json;
    // Times appear as text beginning with the flight's year and month and ending in Z.
    for (const char* part : {"\"type\":\"free flight\"", "\"type\":\"closed FAI triangle\"", "\"start\":{",
                             "\"finish\":{", "\"closing\":{", "\"time\":\"2021-09-", "Z\"", "\"multiplier\":1.4"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
    const std::string text = contest_scores_text(scores);
    EXPECT_EQ(text.rfind("free flight: ", 0), 0U) << text;
    EXPECT_NE(text.find(" points ("), std::string::npos) << text;
    // The text carries a 1.2 multiplier, while the JSON must also contain a 1.4 somewhere.
    EXPECT_NE(text.find("x 1.2), closed within"), std::string::npos) << text;
    const ContestCourse& triangle = scores.courses[1];
    ASSERT_TRUE(triangle.found);
    EXPECT_EQ(triangle.points.size(), 3U);
    // Course 1 scores its distance minus the closing distance, times 1.2. The 0.02 allowance
    // covers rounding of the score.
    EXPECT_NEAR(triangle.score, (triangle.distance - triangle.closing_distance) * 1.2, 0.02);
}

}  // namespace
}  // namespace zk
