// LogIt commands, answers and packets on their own.
#include <gtest/gtest.h>

#include <string>

#include "devices/logit/logit_protocol.h"
#include "sim/emulator.h"
#include "sim/mlr/mlr_instrument.h"

namespace zk::logit {
namespace {

TEST(LogitCommands, TrackCommandBySpeedRestartAndOwnerName) {
    // The expected strings pin every byte sent for each speed, the trailing CR LF included, so any
    // change to the field layout or the terminator fails here.
    EXPECT_EQ(track_command(115200), "$PMLR,24,02,0103,039B\r\n");
    EXPECT_EQ(track_command(57600), "$PMLR,24,02,0102,039A\r\n");
    EXPECT_EQ(track_command(19200), "$PMLR,24,02,0100,0398\r\n");
    EXPECT_EQ(track_command(4800), "$PMLR,24,02,0110,0388\r\n");
    // The restart command's last field is the sum of the unsigned byte values of everything before
    // it, from '$' through the final comma, printed as four upper-case hex digits; the test
    // computes the sum the same way instead of writing the result out.
    unsigned sum = 0;
    for (const char c : std::string("$PMLR,59,1001,")) sum += static_cast<unsigned char>(c);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", sum);
    EXPECT_EQ(restart_command(1001), std::string("$PMLR,59,1001,") + hex + "\r\n");
    // The owner name is laid out in two space-padded fixed-width fields, and the sentence ends in
    // a literal *00 rather than a computed checksum.
    EXPECT_EQ(owner_name_command("Johannes Muster"), "$PMLR,IDGPS,01,Johannes ,       *00\r\n");
}

// Drops the last two characters, the CR LF after the checksum, so the parsers see a sentence that
// ends in its checksum digits; the input must hold at least two characters.
std::string without_crlf(std::string s) { return s.substr(0, s.size() - 2); }

TEST(LogitAnswers, IdentityAndPointCountChecksums) {
    Identity id;
    std::string answer = without_crlf(sim::nmea_sentence("PMLR,IDGPS,01,TRACKLOGGER, 2.10,Owner,1.05 more"));
    ASSERT_TRUE(parse_identity(answer, id));
    EXPECT_EQ(id.fields[0], "TRACKLOGGER");
    EXPECT_EQ(id.fields[1], "2.10");
    EXPECT_EQ(id.fields[3], "1.05 more");
    // The last checksum digit becomes '1' if it was '0' and '0' otherwise, so it always changes
    // and the checksum can no longer match.
    answer[answer.size() - 1] = answer.back() == '0' ? '1' : '0';
    EXPECT_FALSE(parse_identity(answer, id));
    std::string old = without_crlf(sim::nmea_sentence("PMLR,IDGPS,01,LOGIT,1.0,Owner,1.02"));
    old[old.size() - 1] = old.back() == '0' ? '1' : '0';
    EXPECT_TRUE(parse_identity(old, id)) << "a 1.02 answer's checksum is not compared";

    // Feeds one byte at a time and stops at the first nonzero result: 1 is a complete, valid
    // sentence, and a negative value names the check that failed. count() is read whatever the
    // result.
    const auto count = [](std::string text, long& n) {
        PointCountParser parser(true);
        int r = 0;
        for (const char c : text) {
            r = parser.feed(static_cast<uint8_t>(c));
            if (r != 0) break;
        }
        n = parser.count();
        return r;
    };
    long n = 0;
    std::string lower = sim::nmea_sentence("PMLR,NUMTRACKPOINTS,12345");
    // Only the part from '*' on is lower-cased, so the hex digits a to f are tested in lower case
    // while the rest of the sentence is unchanged; CR and LF are not letters and stay as they are.
    for (std::size_t i = lower.find('*'); i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    EXPECT_EQ(count(lower, n), 1);
    EXPECT_EQ(n, 12345);
    // Each case breaks one thing: -1 a wrong keyword, -2 no '*' before CR, -3 a non-digit in the
    // count, -5 a single checksum digit, -6 a non-hex digit, -7 LF without CR, and -8 a
    // well-formed sentence whose *00 does not match.
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTX,1*00\r\n", n), -1);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1\r\n", n), -2);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1x*00\r\n", n), -3);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1*0\r\n", n), -5);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1*0G\r\n", n), -6);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1*00\n", n), -7);
    EXPECT_EQ(count("$PMLR,NUMTRACKPOINTS,1*00\r\n", n), -8);
}

TEST(LogitPackets, TypesAndFormatErrors) {
    // Same feeding pattern as count above, for the binary packet parser: the first nonzero result
    // ends the feed.
    const auto feed = [](const std::vector<uint8_t>& bytes) {
        PacketParser parser;
        int r = 0;
        for (const uint8_t b : bytes) {
            r = parser.feed(b);
            if (r != 0) break;
        }
        return r;
    };
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'D', {'E', 'B', 'U', 'T'})), 1);
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'R', {'E', 'S', 'T', 'A', 'R', 'T'})), 1);
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'F', {'I', 'N'})), 1);
    // This parser rejects a packet whose first argument is 'W' with -2.
    EXPECT_EQ(feed(sim::mlr_packet('W', 1, 'F', {'I', 'N'})), -2);
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'X', {})), -4);
    // Marker text that differs from DEBUT, FIN or RESTART fails with a code chosen by the marker
    // letter: -5 for D, -6 for F, -7 for R.
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'D', {'E', 'B', 'U', 'X'})), -5);
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'F', {'I', 'X'})), -6);
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 'R', {'E', 'S', 'X'})), -7);
    // A data packet claiming 17 records of 18 bytes, 1 + 17 * 18 = 307 body bytes, is more than
    // this parser takes and fails with -8.
    std::vector<uint8_t> body(1 + 17 * 18, 0);
    body[0] = 17;
    EXPECT_EQ(feed(sim::mlr_packet('T', 1, 0, body)), -8);
    std::vector<uint8_t> bad = sim::mlr_packet('T', 1, 'F', {'I', 'N'});
    // Flipping the low bit of the third byte from the end gives -9; replacing the last byte gives
    // -10.
    bad[bad.size() - 3] ^= 1;
    EXPECT_EQ(feed(bad), -9);
    bad = sim::mlr_packet('T', 1, 'F', {'I', 'N'});
    bad.back() = 'x';
    EXPECT_EQ(feed(bad), -10);
}

}  // namespace
}  // namespace zk::logit
