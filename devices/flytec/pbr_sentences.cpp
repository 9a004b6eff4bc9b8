/*
 * Builds the outgoing $PBR sentences, each framed with its checksum, and reassembles incoming '$'
 * lines byte by byte.
 */
#include "devices/flytec/pbr_sentences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/geodesy/nmea.h"
#include "core/geodesy/units.h"

namespace zk::flytec {

std::string pbr_sentence(std::string_view body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmea_checksum(body));
    std::string out;
    // The six extra bytes are '$', '*', the two hex digits, CR and LF.
    out.reserve(body.size() + 6);
    out += '$';
    out += body;
    out += tail;
    return out;
}

std::string flight_request(int flight_number) {
    char body[16];
    // Clamping keeps the number to two digits: 7 gives "PBRTR,07" and 150 gives "PBRTR,99".
    std::snprintf(body, sizeof body, "PBRTR,%02d", std::clamp(flight_number, 0, 99));
    return pbr_sentence(body);
}

int32_t radians_to_milliminutes(double radians) {
    // The factor is milliminutes per radian, so 1 rad gives 3437747.
    return static_cast<int32_t>(std::lround(radians * 3437746.770785));
}

std::string waypoint_upload_sentence(const Waypoint& waypoint) {
    const GeoPosition pos = semicircles_to_radians(waypoint.latitude, waypoint.longitude);
    const int32_t lat = radians_to_milliminutes(pos.latitude);
    const int32_t lon = radians_to_milliminutes(pos.longitude);
    const int32_t alat = std::abs(lat);
    const int32_t alon = std::abs(lon);

    std::string name(waypoint.comment_text().substr(0, 17));
    name.resize(17, ' ');
    // A separator inside the name would break the sentence apart.
    for (char& c : name) {
        if (c == ',' || c == '*' || c == '$' || c == '\r' || c == '\n') c = ' ';
    }
    const int altitude = std::clamp(waypoint.altitude, 0, 9999);

    char body[96];
    // Degrees and minutes are split from the absolute value, and the sign picks the hemisphere.
    // For 47°30.5', alat is 2850500, which gives 47*100 + 30500/1000 = 4730 and 500, so the field
    // reads "4730.500,N".
    std::snprintf(body, sizeof body, "PBRWPR,%04d.%03d,%c,%05d.%03d,%c,,%s,%04d",
                  (alat / 60000) * 100 + (alat % 60000) / 1000, alat % 1000, lat < 0 ? 'S' : 'N',
                  (alon / 60000) * 100 + (alon % 60000) / 1000, alon % 1000, lon < 0 ? 'W' : 'E',
                  name.c_str(), altitude);
    return pbr_sentence(body);
}

void SentenceAssembler::reset() {
    state_ = State::Waiting;
    line_.clear();
}

bool SentenceAssembler::feed(uint8_t byte) {
    switch (state_) {
    case State::Waiting:
        if (byte == '$') {
            line_.assign(1, '$');
            state_ = State::Collecting;
        }
        return false;
    case State::Collecting:
        if (byte == '\r') {
            state_ = State::AwaitLf;
        } else if (line_.size() < kMaxLine) {
            line_ += static_cast<char>(byte);
        }
        return false;
    case State::AwaitLf:
        if (byte == '\n') {
            state_ = State::Waiting;
            return true;
        }
        // Any other byte after CR is dropped and the LF is still awaited, so a '$' arriving here
        // does not start a new line.
        return false;
    }
    return false;
}

}  // namespace zk::flytec
