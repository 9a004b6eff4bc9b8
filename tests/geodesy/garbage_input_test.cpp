/*
 * Feeds every coordinate, time, zone, NMEA and waypoint-text parser with every prefix of some
 * valid seeds, the seeds padded with 5000 characters, and 20000 random short strings. On failure
 * each output must keep its sentinel value. On success, ids stay 1 to 6 characters, comments at
 * most 40, and NMEA field counts within the array.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/geodesy/waypoint_text.h"

namespace zk {
namespace {

// Runs every parser on text held in a heap block of exactly its size, so that
// the sanitizer build reports any read past the end; failures must leave the
// outputs untouched.
void parse_everything(std::string_view source) {
    // The block holds no terminating NUL, so nothing valid follows the last character.
    const auto block = std::make_unique<char[]>(source.size());
    std::memcpy(block.get(), source.data(), source.size());
    const std::string_view text(block.get(), source.size());

    for (const CoordAxis axis : {CoordAxis::Latitude, CoordAxis::Longitude}) {
        // 7.0 is the sentinel a failed parse must leave in place.
        double v = 7.0;
        if (parse_coord_text(text, axis, v) < 0) {
            EXPECT_EQ(v, 7.0);
        }
        v = 7.0;
        if (parse_coord_field(text, axis, v) < 0) {
            EXPECT_EQ(v, 7.0);
        }
        v = 7.0;
        if (parse_ddmm_text(text, axis, v) < 0) {
            EXPECT_EQ(v, 7.0);
        }
    }
    double v = 7.0;
    if (parse_dddmm_text(text, v) < 0) {
        EXPECT_EQ(v, 7.0);
    }
    v = 7.0;
    if (parse_decimal_text(text, v) < 0) {
        EXPECT_EQ(v, 7.0);
    }
    int32_t zone = 99;
    char band = '?';
    if (parse_zone_text(text, zone, band) < 0) {
        EXPECT_EQ(zone, 99);
        EXPECT_EQ(band, '?');
    }
    int32_t seconds = -5;
    double fraction = 7.0;
    if (parse_hhmmss_text(text, seconds, fraction) < 0) {
        EXPECT_EQ(seconds, -5);
        EXPECT_EQ(fraction, 7.0);
    }
    std::array<std::string_view, 6> fields;
    const int n = nmea_split(text, fields);
    EXPECT_LE(n, 6);
    for (const int kind : {0, 1, 2}) {
        std::string id = "keep";
        // Kind 0 is strict normalisation, 1 is lenient normalisation, 2 is the editor parse.
        const int r = kind == 2 ? parse_waypoint_id(text, id) : normalise_waypoint_id(text, kind == 0, id);
        if (r < 0) {
            EXPECT_EQ(id, "keep");
        } else {
            EXPECT_GE(id.size(), 1U);
            EXPECT_LE(id.size(), 6U);
        }
    }
    EXPECT_LE(normalise_comment(text).size(), 40U);
    // Non-empty text never gives an empty result.
    EXPECT_FALSE(fill_number_args(text, {1, 2}).empty() && !text.empty());
}

TEST(GarbageInput, TruncatedOverlongAndRandomTextNeverCrashes) {
    const char* seeds[] = {"N 47 30 15.25", "W 179 59.999", "4807.038N", "17959.999", "235959.75", "32v",
                           "-12,5", "$GPWPL,4807.038,N,01131.000,E,WPT*2A", "ABCDEF", "  "};
    for (const char* seed : seeds) {
        const std::string s(seed);
        for (std::size_t n = 0; n <= s.size(); ++n) parse_everything(s.substr(0, n));
        // Overlong input: 5000 digits after the seed, then 5000 spaces before it.
        parse_everything(s + std::string(5000, '9'));
        parse_everything(std::string(5000, ' ') + s);
    }
    // A fixed seed makes the same 20000 strings on every run.
    std::mt19937 random(12345);
    // '\xff' adds a byte above 127, which is negative where char is signed.
    const std::string alphabet = "0123456789 .,+-NSEWnsewVXx*$\t\xff";
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 23.
        std::string s(random() % 24, ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        parse_everything(s);
    }
}

}  // namespace
}  // namespace zk
