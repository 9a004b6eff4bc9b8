// The decoders of what instruments send, one chosen by the first byte: Ascent
// track logs, Graviter memory dumps, Flymaster block streams, MTK log images,
// Garmin track points (as a download keeps them), Leonardo position records,
// MLR track records, Aircotec MXP lines, the IGC text of the Flytec, IQ Basic
// and DSX downloads, Magellan track sentences and Flytec waypoint sentences.
// Any bytes are decoded or refused; positions handed on lie on the globe.
#include <span>
#include <vector>

#include <string_view>

#include "devices/aircotec/mxp_decoder.h"
#include "devices/ascent/ascent_records.h"
#include "devices/flymaster/block_stream.h"
#include "devices/flytec/waypoint_sentence.h"
#include "devices/garmin/records.h"
#include "devices/graviter/memory_dump.h"
#include "devices/leonardo/leonardo_memory.h"
#include "devices/magellan/pmgn_sentences.h"
#include "devices/mlr/mlr_packets.h"
#include "devices/mtk/mtk_log.h"
#include "formats/igc/igc_download_decoder.h"
#include "fuzz/fuzz_support.h"

namespace {

// Feeds the stream one byte at a time. Each time the parser reports a whole block, the decoder
// gets it, and decoding stops at the first outcome other than Next. The positions are checked
// however the loop ended, so a stream cut off mid-flight must still give only points on the globe.
void flymaster_stream(std::span<const uint8_t> bytes, bool b1_nav) {
    zk::flymaster::BlockParser parser;
    zk::flymaster::FlightDecoder decoder(b1_nav);
    for (const uint8_t byte : bytes) {
        if (parser.feed(byte) != zk::flymaster::BlockParser::Step::Block) continue;
        if (decoder.handle(parser.block()) != zk::flymaster::FlightDecoder::Outcome::Next) break;
    }
    zk::fuzz::require_on_globe(decoder.positions());
}

// The first byte picks the record type by its remainder mod 5 (7 gives kTypes[2], 302), and the
// rest is one record. At most one point is decoded, and it is checked only after keep_track_point
// has kept or dropped it.
void garmin_points(std::span<const uint8_t> bytes) {
    static constexpr uint16_t kTypes[] = {300, 301, 302, 303, 304};
    if (bytes.empty()) return;
    const uint16_t type = kTypes[bytes[0] % 5];
    zk::TrackPoint point;
    std::vector<zk::TrackPoint> kept;
    bool pending_segment = false;
    if (zk::garmin::decode_track_point(type, bytes.subspan(1), point)) {
        zk::garmin::keep_track_point(kept, point, pending_segment);
    }
    zk::fuzz::require_on_globe(kept);
}

// Cuts the bytes into whole records and decodes each one; a tail shorter than a record is never
// read. The results are dropped, so only the decoding itself runs here.
void leonardo_records(std::span<const uint8_t> bytes) {
    constexpr auto kRecord = static_cast<std::size_t>(zk::leonardo::kPositionRecord);
    for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
        zk::leonardo::decode_position(bytes.subspan(at, kRecord));
    }
}

// The same cutting as the Leonardo records, with the MLR record size: bytes 0 to size-1 form the
// first record, the next size bytes the second, and so on.
void mlr_records(std::span<const uint8_t> bytes) {
    for (std::size_t at = 0; at + zk::mlr::kTrackRecordSize <= bytes.size(); at += zk::mlr::kTrackRecordSize) {
        zk::mlr::decode_track_record(bytes.subspan(at, zk::mlr::kTrackRecordSize));
    }
}

// Calls take(line) for each line (without CR LF) until it returns false.
template <typename Take>
void each_line(std::span<const uint8_t> bytes, const Take& take) {
    // Lines are found in a view over the bytes, so nothing is copied. A last line without a
    // newline is still taken, and a trailing newline ends the loop without an empty line:
    // "a\r\nb\n" gives "a" and "b".
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The npos check comes before remove_prefix, which would otherwise get npos + 1, wrap to
        // zero and read the same line forever.
        if (!take(line) || end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// Lines go to the decoder until one of them returns nonzero; the positions gathered up to then are
// checked.
void mxp_lines(std::span<const uint8_t> bytes, bool top_navigator) {
    zk::aircotec::MxpDecoder decoder(top_navigator, 3600);
    each_line(bytes, [&decoder](std::string_view line) { return decoder.feed_line(line) == 0; });
    zk::fuzz::require_on_globe(decoder.positions());
}

// Bytes are fed until the decoder reports a step other than Continue or Position; the points
// gathered so far must lie on the globe.
void igc_download(std::span<const uint8_t> bytes) {
    zk::IgcDownloadDecoder decoder;
    for (const uint8_t byte : bytes) {
        const auto step = decoder.feed(byte);
        if (step != zk::IgcDownloadDecoder::Step::Continue && step != zk::IgcDownloadDecoder::Step::Position) break;
    }
    zk::fuzz::require_on_globe(decoder.positions());
}

// Every line is tried, since the lambda always returns true. A line that fails to decode is
// dropped, and only the decoded points are checked.
void magellan_sentences(std::span<const uint8_t> bytes) {
    std::vector<zk::TrackPoint> points;
    each_line(bytes, [&points](std::string_view line) {
        zk::TrackPoint point;
        if (zk::magellan::decode_track_point(zk::magellan::split_fields(line), point) == 0) points.push_back(point);
        return true;
    });
    zk::fuzz::require_on_globe(points);
}

// Nothing is read back from the parser; only the feeding of arbitrary bytes is exercised.
void flytec_waypoint_sentences(std::span<const uint8_t> bytes) {
    zk::flytec::WaypointSentenceParser parser;
    for (const uint8_t byte : bytes) parser.feed(byte);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first byte is spent as the selector, so an empty input has nothing to pick with.
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    std::vector<zk::TrackPoint> points;
    // Thirteen decoders: 0 to 11 have a case each and 12 falls to the default; a selector of 13
    // wraps to 0, the Ascent log.
    switch (data[0] % 13) {
    case 0:
        // A null result means success here, and only then are the points checked.
        if (zk::ascent::decode_track_log(bytes, points) == nullptr) zk::fuzz::require_on_globe(points);
        break;
    case 1:
        // The callback does nothing; the points are checked only when decoding returns 0.
        if (zk::graviter::decode_memory(bytes, points, [](const auto&) {}) == 0) zk::fuzz::require_on_globe(points);
        break;
    case 2: flymaster_stream(bytes, false); break;
    case 3: flymaster_stream(bytes, true); break;
    case 4:
        // The result is not looked at: whatever points the image gives are checked.
        zk::mtk::parse_log_image(bytes, points);
        zk::fuzz::require_on_globe(points);
        break;
    case 5: garmin_points(bytes); break;
    case 6: leonardo_records(bytes); break;
    case 7: mlr_records(bytes); break;
    case 8: mxp_lines(bytes, false); break;
    case 9: mxp_lines(bytes, true); break;
    case 10: igc_download(bytes); break;
    case 11: magellan_sentences(bytes); break;
    default: flytec_waypoint_sentences(bytes); break;
    }
    return 0;
}
