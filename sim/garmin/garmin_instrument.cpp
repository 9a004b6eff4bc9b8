/*
 * Plays a Garmin instrument on a binary serial link. on_bytes reassembles DLE-framed packets, with
 * their stuffing and checksum. on_packet answers each packet from the program with an ACK or an
 * injected NAK, records uploads through note_packet, and reacts to product requests and transfer
 * commands. Replies wait in queue_ and go out one at a time through send_next, each only after the
 * program acknowledges the one before; a NAK resends it. track_from_igc and waypoints_from_text
 * turn files named by ZK_GARMIN_* variables into the configured track and waypoints.
 */
#include "sim/garmin/garmin_instrument.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/model/system_time.h"
#include "sim/garmin/register.h"

namespace zk::sim {

namespace {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 6;
constexpr uint8_t kNak = 21;
constexpr uint8_t kCommand = 10;
constexpr uint8_t kXferCmplt = 12;
constexpr uint8_t kRecords = 27;
constexpr uint8_t kTrkData = 34;
constexpr uint8_t kWptData = 35;
constexpr uint8_t kTrkHdr = 99;
constexpr uint8_t kProtocolArray = 253;
constexpr uint8_t kProductRqst = 254;
constexpr uint8_t kProductData = 255;

// Little-endian writes into a buffer already sized by the caller; nothing is bounds-checked, so
// the offset must leave room.
void put16(std::vector<uint8_t>& d, std::size_t at, uint16_t v) {
    d[at] = static_cast<uint8_t>(v);
    d[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& d, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Stores the float's bit pattern, copied byte for byte, as a little-endian 32-bit value.
void put_float(std::vector<uint8_t>& d, std::size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(d, at, bits);
}
uint32_t get32(const std::vector<uint8_t>& d, std::size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}
std::vector<uint8_t> word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// Every DLE inside a frame is doubled so the receiver cannot take it for the frame's end.
void stuffed(std::vector<uint8_t>& out, uint8_t b) {
    out.push_back(b);
    if (b == kDle) out.push_back(kDle);
}

// Builds DLE, id, size, data, checksum, DLE, ETX, with the size, data and checksum stuffed but not
// the id or the closing pair. The checksum makes id + size + data + checksum sum to 0 modulo 256:
// id 6 with data {10, 0} sums to 18, so the checksum is 238. A corrupt frame adds 0x5A, which
// always breaks that sum.
std::vector<uint8_t> frame(uint8_t id, const std::vector<uint8_t>& data, bool corrupt) {
    std::vector<uint8_t> out{kDle, id};
    uint8_t sum = static_cast<uint8_t>(id + data.size());
    stuffed(out, static_cast<uint8_t>(data.size()));
    for (const uint8_t b : data) {
        sum = static_cast<uint8_t>(sum + b);
        stuffed(out, b);
    }
    uint8_t check = static_cast<uint8_t>(-sum);
    if (corrupt) check = static_cast<uint8_t>(check + 0x5A);
    stuffed(out, check);
    out.push_back(kDle);
    out.push_back(kEtx);
    return out;
}

// Fixed-layout waypoint types: record size, position offset, offset of a
// 16-bit altitude (0: none), and where the comment starts.
struct FixedLayout {
    uint16_t type;
    std::size_t size;
    std::size_t position;
    std::size_t altitude;
    std::size_t comment;
};
// Rows are found by type alone; any type not listed takes the variable layout, whose strings start
// where variable_start says.
constexpr FixedLayout kFixed[] = {
    {100, 58, 6, 0, 18},  {101, 63, 6, 0, 18},    {102, 64, 6, 0, 18},    {103, 60, 6, 0, 18},
    {104, 65, 6, 0, 18},  {107, 65, 6, 0, 18},    {150, 115, 9, 17, 75},  {151, 124, 6, 118, 18},
    {152, 124, 6, 118, 18}, {154, 126, 6, 118, 18}, {155, 127, 6, 118, 18},
};
const FixedLayout* fixed_layout(uint16_t type) {
    for (const FixedLayout& l : kFixed) {
        if (l.type == type) return &l;
    }
    return nullptr;
}
std::size_t variable_start(uint16_t type) { return type == 108 ? 48 : type == 109 ? 52 : 62; }

// Cuts text to n characters, or pads it with spaces to exactly n.
std::string padded(std::string_view text, std::size_t n) {
    std::string out(text.substr(0, n));
    out.resize(n, ' ');
    return out;
}
// Drops trailing spaces and NUL bytes; the count 2 makes '\0' part of the set.
std::string rtrim(std::string text) {
    const std::size_t end = text.find_last_not_of(" \0", std::string::npos, 2);
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Unset or empty variables give the fallback; other text goes through atoi, so a non-number gives
// 0.
int env_number(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// A file that cannot be read yields an empty string.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

GarminInstrument::GarminInstrument(GarminConfig config) : config_(std::move(config)) {}

// Fixed layouts get the identifier in the first 6 bytes and the comment in 40 bytes, both
// space-padded or cut, and the position as two 32-bit values; negative coordinates keep their
// two's-complement bits. Other types get a header sized by variable_start, with the altitude as a
// float. Their identifier and comment are appended as NUL-terminated strings, so these records
// grow with the texts.
std::vector<uint8_t> GarminInstrument::waypoint_record(uint16_t type, const Waypoint& w) {
    if (const FixedLayout* l = fixed_layout(type)) {
        std::vector<uint8_t> d(l->size, 0);
        const std::string ident = padded(w.id_text(), 6);
        const std::string comment = padded(w.comment_text(), 40);
        std::memcpy(d.data(), ident.data(), 6);
        std::memcpy(d.data() + l->comment, comment.data(), 40);
        put32(d, l->position, static_cast<uint32_t>(w.latitude));
        put32(d, l->position + 4, static_cast<uint32_t>(w.longitude));
        if (l->altitude != 0) put16(d, l->altitude, static_cast<uint16_t>(w.altitude));
        // Some fixed types carry a 16-bit value, chosen from w.type, at an offset that depends on
        // the type.
        if (type == 102 || type == 104) put16(d, 62, w.type == 1 ? 16384 : 18);
        if (type == 154 || type == 155) put16(d, 124, w.type == 1 ? 16384 : 18);
        return d;
    }
    std::vector<uint8_t> d(variable_start(type), 0);
    if (type == 108) {
        d[1] = 0xFF;
        d[3] = 0x60;
    } else {
        d[0] = 1;
        d[2] = 0x1F;
        d[3] = type == 109 ? 0x70 : 0x80;
    }
    put16(d, 4, w.type == 1 ? 16384 : 18);
    put32(d, 24, static_cast<uint32_t>(w.latitude));
    put32(d, 28, static_cast<uint32_t>(w.longitude));
    put_float(d, 32, static_cast<float>(w.altitude));
    // Only type 110 carries the time, at offset 56 inside its 62-byte header.
    if (type == 110) put32(d, 56, w.time);
    for (const std::string_view text : {w.id_text(), w.comment_text()}) {
        d.insert(d.end(), text.begin(), text.end());
        d.push_back(0);
    }
    return d;
}

// Point sizes are 13 bytes for 300, 21 for 301 and 25 otherwise, and the new-track flag is always
// the last byte. Type 300 holds only position, time and flag. The others add altitude and depth as
// floats, the altitude divided by 10 to undo the factor applied in track_from_igc.
std::vector<uint8_t> GarminInstrument::track_record(uint16_t type, const TrackPoint& p, bool new_track) {
    const std::size_t size = type == 300 ? 13 : type == 301 ? 21 : 25;
    std::vector<uint8_t> d(size, 0);
    put32(d, 0, static_cast<uint32_t>(p.latitude));
    put32(d, 4, static_cast<uint32_t>(p.longitude));
    put32(d, 8, p.time);
    if (type != 300) {
        put_float(d, 12, static_cast<float>(p.gps_altitude) / 10.0F);
        put_float(d, 16, p.depth);
    }
    d[size - 1] = new_track ? 1 : 0;
    return d;
}

// Each entry is a tag character followed by a 16-bit little-endian number. The track header type
// follows the track protocol: 310 for 301, 312 for 302, and none for 300.
std::vector<uint8_t> GarminInstrument::protocol_array() const {
    std::vector<uint8_t> d;
    const auto add = [&d](char tag, uint16_t n) {
        d.push_back(static_cast<uint8_t>(tag));
        d.push_back(static_cast<uint8_t>(n));
        d.push_back(static_cast<uint8_t>(n >> 8));
    };
    add('P', 0);
    add('L', 1);
    add('A', 10);
    add('A', 100);
    add('D', config_.waypoint_type);
    add('A', config_.track_protocol);
    if (config_.track_protocol == 301) add('D', 310);
    if (config_.track_protocol == 302) add('D', 312);
    add('D', config_.track_protocol);  // D300 / D301 / D302
    add('A', 500);
    add('D', 501);
    return d;
}

// The record count includes the header for 301 and 302. The header carries the track name
// NUL-terminated, and the completion packet echoes command 6. The count and completion packets are
// not marked as records, so record faults count only the header and the points. The first point
// and every segment start carry the new-track flag.
void GarminInstrument::queue_track() {
    const uint16_t point_type = config_.track_protocol;
    const bool header = point_type != 300;
    queue_.push_back({kRecords, word(static_cast<uint16_t>(config_.track.size() + (header ? 1 : 0))), false});
    if (header) {
        std::vector<uint8_t> hdr = {1, 0};  // D310 / D312: display, colour, then the name
        hdr.insert(hdr.end(), config_.track_name.begin(), config_.track_name.end());
        hdr.push_back(0);
        queue_.push_back({kTrkHdr, hdr, true});
    }
    bool first = true;
    for (const TrackPoint& p : config_.track) {
        queue_.push_back({kTrkData, track_record(point_type, p, first || p.segment_start()), true});
        first = false;
    }
    queue_.push_back({kXferCmplt, word(6), false});
}

// Same shape for waypoints: a count, one record per waypoint in the configured type, and a
// completion packet echoing command 7.
void GarminInstrument::queue_waypoints() {
    queue_.push_back({kRecords, word(static_cast<uint16_t>(config_.waypoints.size())), false});
    for (const Waypoint& w : config_.waypoints) {
        queue_.push_back({kWptData, waypoint_record(config_.waypoint_type, w), true});
    }
    queue_.push_back({kXferCmplt, word(7), false});
}

void GarminInstrument::transmit(Emulator& link, const Outgoing& packet, bool corrupt) {
    link.send(frame(packet.id, packet.data, corrupt));
}

// Clearing awaiting_ack_ first means an empty queue leaves nothing waiting. record_index_ counts
// records since the transfer began, and the stall is armed on the link before the chosen record
// goes out. The bad checksum hits the chosen record only once in the instrument's life, because
// checksum_fault_used_ is never reset.
void GarminInstrument::send_next(Emulator& link) {
    awaiting_ack_ = false;
    if (queue_.empty()) return;
    last_ = std::move(queue_.front());
    queue_.pop_front();
    bool corrupt = false;
    if (last_.is_record) {
        if (record_index_ == config_.stall_record) link.stall_next(config_.stall_ms);
        if (record_index_ == config_.bad_checksum_record && !checksum_fault_used_) {
            corrupt = true;
            checksum_fault_used_ = true;
        }
        ++record_index_;
    }
    awaiting_ack_ = true;
    transmit(link, last_, corrupt);
}

// Each kRecords packet starts a new upload list, and kXferCmplt closes it and copies it into
// uploads_done_. Waypoints are decoded with the instrument's own configured type. Data shorter
// than the layout still appends a default waypoint. Track headers and points are kept raw in
// stored_track_, across uploads.
void GarminInstrument::note_packet(uint8_t id, const std::vector<uint8_t>& data) {
    switch (id) {
    case kCommand: {
        // A command packet shorter than two bytes is recorded as 0xFFFF; command 8 sets
        // switched_off_.
        const uint16_t command = data.size() >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0xFFFF;
        const std::lock_guard lock(mutex_);
        commands_.push_back(command);
        if (command == 8) switched_off_ = true;
        break;
    }
    case kRecords: {
        const std::lock_guard lock(mutex_);
        upload_.clear();
        upload_.push_back({id, data});
        break;
    }
    case kWptData:
    case kTrkData:
    case kTrkHdr: {
        const std::lock_guard lock(mutex_);
        upload_.push_back({id, data});
        if (id == kWptData) {
            GarminStoredWaypoint w;
            const uint16_t type = config_.waypoint_type;
            if (const FixedLayout* l = fixed_layout(type)) {
                if (data.size() >= l->size) {
                    w.ident = rtrim(std::string(data.begin(), data.begin() + 6));
                    w.comment = rtrim(std::string(data.begin() + static_cast<long>(l->comment),
                                                  data.begin() + static_cast<long>(l->comment) + 40));
                    w.latitude = static_cast<int32_t>(get32(data, l->position));
                    w.longitude = static_cast<int32_t>(get32(data, l->position + 4));
                }
            } else if (data.size() >= variable_start(type)) {
                w.latitude = static_cast<int32_t>(get32(data, 24));
                w.longitude = static_cast<int32_t>(get32(data, 28));
                // Identifier and comment are read up to their NUL; a missing NUL ends the text at
                // the end of the packet.
                std::size_t at = variable_start(type);
                for (std::string* text : {&w.ident, &w.comment}) {
                    while (at < data.size() && data[at] != 0) *text += static_cast<char>(data[at++]);
                    ++at;
                }
            }
            stored_waypoints_.push_back(w);
        } else {
            stored_track_.push_back({id, data});
        }
        break;
    }
    case kXferCmplt: {
        const std::lock_guard lock(mutex_);
        upload_.push_back({id, data});
        uploads_done_ = upload_;
        break;
    }
    default:
        break;
    }
}

// An ACK advances only when it names the packet last sent; a NAK resends that packet without the
// checksum fault. Every other packet counts toward nak_packet from 0, so nak_packet 2 refuses the
// program's third packet. That packet gets a NAK, is not recorded and triggers nothing.
void GarminInstrument::on_packet(Emulator& link, uint8_t id, const std::vector<uint8_t>& data) {
    if (id == kAck) {
        if (awaiting_ack_ && !data.empty() && data[0] == last_.id) send_next(link);
        return;
    }
    if (id == kNak) {
        if (awaiting_ack_) transmit(link, last_, false);
        return;
    }
    const bool nak = program_packets_++ == config_.nak_packet;
    // What the program sent is noted before it sees the acknowledge, so that
    // whoever waits for the program's end finds it in place.
    if (!nak) note_packet(id, data);
    // The acknowledge carries the received id followed by a zero byte.
    link.send(frame(nak ? kNak : kAck, {id, 0}, false));
    if (nak) return;

    // Each transfer restarts the record count and, when configured, tells the link to drop after
    // that many bytes.
    const auto start_transfer = [&] {
        record_index_ = 0;
        if (config_.hang_up_after_bytes >= 0) link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
        send_next(link);
    };
    switch (id) {
    case kProductRqst: {
        // A product request drops any pending queue. It answers with the product id, the software
        // version and the description NUL-terminated, then the protocol array unless that is
        // disabled.
        queue_.clear();
        std::vector<uint8_t> product = word(config_.product_id);
        const std::vector<uint8_t> version = word(config_.software_version);
        product.insert(product.end(), version.begin(), version.end());
        product.insert(product.end(), config_.description.begin(), config_.description.end());
        product.push_back(0);
        queue_.push_back({kProductData, product, false});
        if (config_.protocol_array) queue_.push_back({kProtocolArray, protocol_array(), false});
        send_next(link);
        break;
    }
    case kCommand: {
        const uint16_t command = data.size() >= 2 ? static_cast<uint16_t>(data[0] | (data[1] << 8)) : 0xFFFF;
        // Command 0 aborts: pending packets are dropped and no acknowledge is awaited. Commands 6
        // and 7 start the track and waypoint transfers, and other commands are only recorded.
        if (command == 0) {
            queue_.clear();
            awaiting_ack_ = false;
        } else if (command == 6) {
            queue_.clear();
            queue_track();
            start_transfer();
        } else if (command == 7) {
            queue_.clear();
            queue_waypoints();
            start_transfer();
        }
        break;
    }
    default:
        break;
    }
}

// Works on any chunking of the byte stream. Outside a frame it waits for DLE; at the id, a second
// DLE keeps it there and ETX resets it. Within size, data and checksum, a DLE must be followed by
// another DLE, which stands for one 0x10 byte; anything else drops the frame. The sum starts with
// the id and includes the checksum byte, so a good frame sums to 0. A packet reaches on_packet
// only once DLE ETX follows.
void GarminInstrument::on_bytes(Emulator& link, std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
        switch (rx_) {
        case Rx::WaitDle:
            if (b == kDle) rx_ = Rx::Id;
            break;
        case Rx::Id:
            if (b == kDle || b == kEtx) {
                rx_ = b == kDle ? Rx::Id : Rx::WaitDle;
                break;
            }
            rx_id_ = b;
            rx_sum_ = b;
            rx_data_.clear();
            dle_pending_ = false;
            rx_ = Rx::Size;
            break;
        case Rx::Size:
        case Rx::Data:
        case Rx::Checksum:
            if (dle_pending_) {
                dle_pending_ = false;
                if (b != kDle) {
                    rx_ = Rx::WaitDle;
                    break;
                }
            } else if (b == kDle) {
                dle_pending_ = true;
                break;
            }
            rx_sum_ = static_cast<uint8_t>(rx_sum_ + b);
            if (rx_ == Rx::Size) {
                rx_size_ = b;
                // A size of 0 skips straight to the checksum.
                rx_ = b == 0 ? Rx::Checksum : Rx::Data;
            } else if (rx_ == Rx::Data) {
                rx_data_.push_back(b);
                if (rx_data_.size() == rx_size_) rx_ = Rx::Checksum;
            } else {
                rx_ = rx_sum_ == 0 ? Rx::EndDle : Rx::WaitDle;
            }
            break;
        case Rx::EndDle:
            rx_ = b == kDle ? Rx::EndEtx : Rx::WaitDle;
            break;
        case Rx::EndEtx:
            rx_ = Rx::WaitDle;
            if (b == kEtx) on_packet(link, rx_id_, rx_data_);
            break;
        }
    }
}

// Each getter returns a copy taken under mutex_, so it never sees a half-made change from
// note_packet.
std::vector<GarminUpload> GarminInstrument::uploads() const {
    const std::lock_guard lock(mutex_);
    return uploads_done_;
}
std::vector<GarminStoredWaypoint> GarminInstrument::stored_waypoints() const {
    const std::lock_guard lock(mutex_);
    return stored_waypoints_;
}
std::vector<GarminUpload> GarminInstrument::stored_track() const {
    const std::lock_guard lock(mutex_);
    return stored_track_;
}
std::vector<uint16_t> GarminInstrument::commands() const {
    const std::lock_guard lock(mutex_);
    return commands_;
}
bool GarminInstrument::switched_off() const {
    const std::lock_guard lock(mutex_);
    return switched_off_;
}

// Each HFDTE header sets the date for the points after it, with yy read as 20yy, and B records
// before any header use date 0. A record needs at least 35 characters and all 14 scanned fields.
// Latitude 4612345N gives 46 + 12/60 + 345/60000 = 46.20575 degrees before conversion to
// semicircles, and S or W makes it negative. A time at least an hour earlier than the previous
// point adds a day, and only the first point starts a segment.
std::vector<TrackPoint> track_from_igc(std::string_view igc) {
    std::vector<TrackPoint> points;
    uint32_t date = 0;
    uint32_t day_offset = 0;
    int previous = -1;
    std::size_t from = 0;
    while (from < igc.size()) {
        std::size_t end = igc.find('\n', from);
        if (end == std::string_view::npos) end = igc.size();
        std::string line(igc.substr(from, end - from));
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("HFDTE", 0) == 0) {
            const std::size_t at = line.rfind("HFDTEDATE:", 0) == 0 ? 10 : 5;
            if (line.size() < at + 6) continue;
            SystemTime d{};
            d.day = static_cast<uint16_t>(std::atoi(line.substr(at, 2).c_str()));
            d.month = static_cast<uint16_t>(std::atoi(line.substr(at + 2, 2).c_str()));
            d.year = static_cast<uint16_t>(2000 + std::atoi(line.substr(at + 4, 2).c_str()));
            date = timestamp_from_date(d);
            continue;
        }
        if (line.size() < 35 || line[0] != 'B') continue;
        int h, mi, s, lat_d, lat_m, lat_t, lon_d, lon_m, lon_t, pressure, gnss;
        char ns, ew, valid;
        if (std::sscanf(line.c_str(), "B%2d%2d%2d%2d%2d%3d%c%3d%2d%3d%c%c%5d%5d", &h, &mi, &s, &lat_d, &lat_m,
                        &lat_t, &ns, &lon_d, &lon_m, &lon_t, &ew, &valid, &pressure, &gnss) != 14) {
            continue;
        }
        const int t = h * 3600 + mi * 60 + s;
        if (previous >= 0 && previous >= t + 3600) day_offset += 86400;
        previous = t;
        TrackPoint p;
        p.flags = points.empty() ? kSegmentStart : 0;
        p.time = date + day_offset + static_cast<uint32_t>(t);
        const double lat = (lat_d + lat_m / 60.0 + lat_t / 60000.0) * kDegreesToRadians;
        const double lon = (lon_d + lon_m / 60.0 + lon_t / 60000.0) * kDegreesToRadians;
        p.latitude = radians_to_semicircles(ns == 'S' ? -lat : lat);
        p.longitude = radians_to_semicircles(ew == 'W' ? -lon : lon);
        // Stored times 10; track_record divides by 10 again.
        p.gps_altitude = gnss * 10;
        points.push_back(p);
    }
    return points;
}

// Reads one waypoint per line: id, latitude and longitude in decimal degrees, altitude, and an
// optional comment. Blank lines, lines starting with '#' and lines with fewer than four fields are
// skipped, and fields after the fifth are ignored. Unparsable numbers become 0 through atof and
// atoi.
std::vector<Waypoint> waypoints_from_text(std::string_view text) {
    std::vector<Waypoint> waypoints;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) f.push_back(field);
        if (f.size() < 4) continue;
        Waypoint w;
        w.set_id(f[0]);
        w.latitude = radians_to_semicircles(std::atof(f[1].c_str()) * kDegreesToRadians);
        w.longitude = radians_to_semicircles(std::atof(f[2].c_str()) * kDegreesToRadians);
        w.altitude = std::atoi(f[3].c_str());
        w.set_comment(f.size() > 4 ? f[4] : "");
        waypoints.push_back(w);
    }
    return waypoints;
}

// An unset ZK_GARMIN_FLIGHT or ZK_GARMIN_WAYPOINTS leaves the GarminConfig default data in place.
// Numeric variables fall back to the defaults given here when unset or empty, and
// ZK_GARMIN_PROTOCOL_ARRAY=0 leaves out the protocol array.
std::unique_ptr<Instrument> make_garmin_instrument() {
    GarminConfig config;
    if (const char* flight = std::getenv("ZK_GARMIN_FLIGHT")) config.track = track_from_igc(read_file(flight));
    if (const char* file = std::getenv("ZK_GARMIN_WAYPOINTS")) config.waypoints = waypoints_from_text(read_file(file));
    config.product_id = static_cast<uint16_t>(env_number("ZK_GARMIN_PRODUCT_ID", config.product_id));
    config.software_version = static_cast<uint16_t>(env_number("ZK_GARMIN_VERSION", config.software_version));
    if (const char* d = std::getenv("ZK_GARMIN_DESCRIPTION")) config.description = d;
    config.protocol_array = env_number("ZK_GARMIN_PROTOCOL_ARRAY", 1) != 0;
    config.waypoint_type = static_cast<uint16_t>(env_number("ZK_GARMIN_WAYPOINT_TYPE", config.waypoint_type));
    config.track_protocol = static_cast<uint16_t>(env_number("ZK_GARMIN_TRACK", config.track_protocol));
    config.bad_checksum_record = env_number("ZK_GARMIN_BAD_CHECKSUM_RECORD", -1);
    config.nak_packet = env_number("ZK_GARMIN_NAK_PACKET", -1);
    config.stall_record = env_number("ZK_GARMIN_STALL_RECORD", -1);
    config.stall_ms = env_number("ZK_GARMIN_STALL_MS", config.stall_ms);
    config.hang_up_after_bytes = env_number("ZK_GARMIN_HANG_UP_AFTER", -1);
    return std::make_unique<GarminInstrument>(std::move(config));
}

}  // namespace zk::sim
