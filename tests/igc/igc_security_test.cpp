// The security record: what it covers, what it leaves out, and the key settings.
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "formats/igc/igc_crc.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_sign.h"
#include "formats/igc/igc_verify.h"
#include "igc_test_support.h"

namespace zk {
namespace {

// Builds a signed, trusted IGC text from the first four sample points with the key passed in; the
// tests below count on exactly four B records, and add_enl goes straight into the request.
std::string signed_file(const IgcKey& key, bool add_enl = true) {
    // The static lambda builds the shortened point list once and every later call reuses it;
    // resize(4) keeps four points, which gives the four B lines counted later.
    static const std::vector<TrackPoint> points = [] {
        std::vector<TrackPoint> p = igc_test::sample_track();
        p.resize(4);
        return p;
    }();
    IgcEncodeRequest r;
    r.points = points;
    r.trusted = true;
    r.sign = true;
    r.add_enl = add_enl;
    r.key = &key;
    r.pilot = "Jo";
    r.fr_serial = "001";
    r.instrument_description = "test";
    IgcEncoded out;
    igc_encode(r, out);
    return out.text;
}

IgcKey default_key() { return *igc_key_from_settings(Settings{}); }

TEST(IgcSecurity, SignedFilePasses) {
    const IgcKey key = default_key();
    EXPECT_EQ(igc_check_security(signed_file(key), key), IgcSecurity::Passed);
    // CR LF pairs after the G record still pass, while any other text after it fails (see the
    // "text after the G record" case).
    EXPECT_EQ(igc_check_security(signed_file(key) + "\r\n\r\n", key), IgcSecurity::Passed);
}

// Every byte of the A, HFDTE, I, B and LXZT lines is covered; the HO values are not.
TEST(IgcSecurity, EveryCoveredByteCountsAndHeaderValuesDoNot) {
    const IgcKey key = default_key();
    const std::string text = signed_file(key);
    std::size_t line_start = 0;
    int covered_lines = 0;
    int open_lines = 0;
    // Each pass handles one line, from line_start to its LF; the loop stops at the first line that
    // starts with 'G', so the security record itself is never flipped.
    while (line_start < text.size() && text[line_start] != 'G') {
        const std::size_t line_end = text.find('\n', line_start);  // includes the LF
        const std::string_view kind(text.data() + line_start, 2);
        // Any line not starting with 'H' is covered (A, I, B and L lines), and so is an "HF" line;
        // the other H lines are the open HO lines.
        const bool covered = kind[0] != 'H' || kind == "HF";
        // The bound is inclusive, so the LF of each line is flipped too.
        for (std::size_t i = line_start; i <= line_end; ++i) {
            std::string changed = text;
            // XOR 0x01 flips the lowest bit, so each byte becomes a different one, e.g. 'A' (0x41)
            // becomes '@' (0x40) and LF (0x0A) becomes 0x0B.
            changed[i] = static_cast<char>(changed[i] ^ 0x01);
            if (covered) {
                // Spoiling the LF before the G record joins the two lines: the file then
                // has no security record at all.
                const bool joins_g = i == line_end && text[i + 1] == 'G';
                ASSERT_EQ(igc_check_security(changed, key), joins_g ? IgcSecurity::NoRecord : IgcSecurity::Failed)
                    << "byte " << i;
            } else if (i >= line_start + 2 && i + 2 <= line_end) {  // the label and value, not "HO" or CR LF
                ASSERT_EQ(igc_check_security(changed, key), IgcSecurity::Passed) << "byte " << i;
            }
        }
        // The conditional yields a reference to one of the two counters, and that counter is
        // incremented.
        ++(covered ? covered_lines : open_lines);
        line_start = line_end + 1;
    }
    EXPECT_EQ(covered_lines, 9);  // A, HFDTE, I, four B, two LXZT
    // Open lines are the H lines other than HF; the request in signed_file produces seven of them.
    EXPECT_EQ(open_lines, 7);
}

TEST(IgcSecurity, StructureOfTheFile) {
    const IgcKey key = default_key();
    const std::string text = signed_file(key);
    // Each offset is the first byte of its line: g is one past the LF before the G record, and
    // first_b is the same for the first B record.
    const std::size_t g = text.find("\nG") + 1;
    const std::size_t first_b = text.find("\nB") + 1;
    const std::size_t pilot = text.find("HOPLTPILOT: Jo");
    // Each case is cut or spliced from the signed text at these offsets; e.g. substr(pilot + 14)
    // resumes right after the 14 characters of "HOPLTPILOT: Jo", so only the pilot value changes.
    const struct {
        std::string text;
        IgcSecurity expected;
        const char* why;
    } cases[] = {
        {text.substr(0, g), IgcSecurity::NoRecord, "ends after the L records"},
        {text.substr(0, first_b) + "\r\n" + text.substr(first_b), IgcSecurity::Failed, "blank line"},
        {text.substr(0, first_b) + "E135715ABC\r\n" + text.substr(first_b), IgcSecurity::Failed, "event line"},
        {text.substr(0, first_b) + "C0000000\r\n" + text.substr(first_b), IgcSecurity::Failed, "task line"},
        {text.substr(0, first_b) + "LCMASother logger\r\n" + text.substr(first_b), IgcSecurity::Passed,
         "other L records are skipped"},
        {text.substr(0, pilot) + "HOPLTPILOT: Someone Else" + text.substr(pilot + 14), IgcSecurity::Passed,
         "pilot renamed"},
        {text + "B", IgcSecurity::Failed, "text after the G record"},
        {text.substr(0, g + 10), IgcSecurity::Failed, "short G record"},
        {text.substr(0, first_b) + "B123" , IgcSecurity::Failed, "ends inside a line"},
        {std::string(), IgcSecurity::NoRecord, "empty"},
        {text.substr(0, first_b) + std::string(1, '\0') + text.substr(first_b), IgcSecurity::NoRecord,
         "a zero byte ends the text"},
    };
    // The reason text is streamed so that a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(igc_check_security(c.text, key), c.expected) << c.why;
}

TEST(IgcSecurity, KeyMaterialComesFromTheSettings) {
    Settings shared;
    // The file is signed with a key read from default-constructed settings.
    const std::string text = signed_file(*igc_key_from_settings(shared));
    // Another installation with the same settings verifies the file...
    EXPECT_EQ(igc_check_security(text, *igc_key_from_settings(Settings{})), IgcSecurity::Passed);
    // ...one with another signature byte or permutation does not.
    Settings other_byte;
    // Adding one modulo 256 keeps the byte in 0..255, e.g. 255 becomes 0, so the key is still
    // built but differs.
    other_byte.set_number("IgcSignatureByte", (shared.number("IgcSignatureByte") + 1) % 256);
    EXPECT_EQ(igc_check_security(text, *igc_key_from_settings(other_byte)), IgcSecurity::Failed);
    Settings other_permutation;
    const std::string permutation = shared.text("IgcSignaturePermutation");
    // Each permutation entry is two hex digits, so rotating the text by two characters moves every
    // entry one place; the set of values is unchanged and the permutation stays valid.
    other_permutation.set_text("IgcSignaturePermutation", permutation.substr(2) + permutation.substr(0, 2));
    EXPECT_EQ(igc_check_security(text, *igc_key_from_settings(other_permutation)), IgcSecurity::Failed);
}

// The record is the 64-bit value t:s (t from a fresh register over s and the
// signature byte) with its bits moved by the permutation, printed high byte first.
TEST(IgcSecurity, RecordLayoutForKnownPermutations) {
    const uint32_t reg = 0x12345678U;
    const uint8_t byte = 0xA5;
    // s is the register 0x12345678 advanced by the single signature byte.
    IgcCrc step(reg);
    step.feed(byte);
    const uint32_t s = step.value();
    // t starts from a default-constructed register, takes s high byte first and then the signature
    // byte four times.
    IgcCrc t;
    for (const int shift : {24, 16, 8, 0}) t.feed(static_cast<uint8_t>(s >> shift));
    for (int i = 0; i < 4; ++i) t.feed(byte);
    // t goes in the high 32 bits and s in the low 32, so the printed text shows t first.
    const uint64_t value = (static_cast<uint64_t>(t.value()) << 32) | s;
    uint64_t reversed = 0;
    // Bit n moves to bit 63 - n, which is the value the reversing permutation below should
    // produce.
    for (int n = 0; n < 64; ++n) reversed |= ((value >> n) & 1U) << (63 - n);

    const auto key = [&](bool reverse) {
        IgcKey k;
        k.signature_byte = byte;
        // The identity key maps entry n to n; the reversing key maps it to 63 - n.
        for (std::size_t n = 0; n < 64; ++n) k.permutation[n] = static_cast<uint8_t>(reverse ? 63 - n : n);
        return k;
    };
    const auto hex = [](uint64_t v) {
        char text[17];
        // "%016llX" gives 16 upper-case hex digits, zero-padded and high byte first, e.g. 0xA5
        // prints as "00000000000000A5".
        std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    EXPECT_EQ(igc_sign(reg, key(false)), hex(value));
    EXPECT_EQ(igc_sign(reg, key(true)), hex(reversed));
}

TEST(IgcSecurity, MalformedKeyMaterialIsRefused) {
    std::string identity;
    for (int i = 0; i < 64; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // Entry i is written as two lower-case hex digits i / 16 and i % 16, e.g. 63 gives "3f",
        // so the text is 128 characters long.
        identity.push_back(kDigits[i / 16]);
        identity.push_back(kDigits[i % 16]);
    }
    // The identity with byte 0 is accepted, so each bad case below fails only because of its one
    // change.
    ASSERT_TRUE(igc_key_from_values(0, identity).has_value());
    std::string repeated = identity;
    // Entry 1 becomes "00" and repeats entry 0.
    repeated.replace(2, 2, "00");
    std::string out_of_range = identity;
    // Entry 0 becomes hex 40, which is 64 and outside 0..63.
    out_of_range.replace(0, 2, "40");
    const struct {
        int32_t byte;
        std::string hex;
    } bad[] = {{256, identity}, {-1, identity}, {0, identity.substr(2)}, {0, repeated},
               {0, out_of_range}, {0, std::string(126, '0') + "zz"}};
    // The bad cases are bytes outside 0..255, a text two characters short, a repeated entry, an
    // entry out of range, and non-hex digits at the end.
    for (const auto& c : bad) EXPECT_FALSE(igc_key_from_values(c.byte, c.hex).has_value()) << c.hex;
}

}  // namespace
}  // namespace zk
