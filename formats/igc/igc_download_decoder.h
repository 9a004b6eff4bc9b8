// Turns the IGC text of one downloaded flight into positions, one byte at a
// time: line assembly, then the A, HFDTE, B and G records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/track_point.h"

namespace zk {

class IgcDownloadDecoder {
public:
    enum class Step {
        Continue,       // byte taken
        Position,       // a B record added a position
        BadRecordType,  // error_value(): the byte that cannot start a record
        TooLong,        // a line reached 82 characters after its type letter
        FormatError,    // error_value(): the number of the failing check
    };

    static constexpr std::size_t kMaxRecord = 81;  // characters after the type letter

    IgcDownloadDecoder() { reset(); }

    // Starts a new flight: line counter 1, no A record, no G record, no date.
    void reset();

    Step feed(uint8_t byte);

    int error_value() const { return error_value_; }

    // How the instruments word the errors: Flytec and DSX number them
    // (E205-E207), IQ Basic does not and says where the format failed.
    enum class ErrorWording { Numbered, Plain };
    // The message for an error step; empty for Continue and Position.
    std::string error_text(Step step, ErrorWording wording) const;
    int line_number() const { return line_number_; }
    bool has_a_record() const { return has_a_record_; }
    int g_record_count() const { return g_records_; }
    const std::string& manufacturer() const { return manufacturer_; }
    const std::string& logger_id() const { return logger_id_; }
    uint32_t start_time() const { return start_time_; }  // date + time of the first B record

    std::vector<TrackPoint>& positions() { return positions_; }
    const std::vector<TrackPoint>& positions() const { return positions_; }

    // Decodes one record (type letter, then the characters after it). Returns 0,
    // 1 when a position was added, or the negated format error number.
    int decode_record(char type, std::string_view body);

private:
    int decode_a(std::string_view body);
    int decode_h(std::string_view body);
    int decode_b(std::string_view body);

    bool in_line_ = false;
    char type_ = 0;
    std::string body_;
    int line_number_ = 1;
    int error_value_ = 0;

    bool has_a_record_ = false;
    std::string manufacturer_;
    std::string logger_id_;
    int g_records_ = 0;
    bool has_date_ = false;
    uint32_t date_ = 0;        // midnight of the HFDTE date
    uint32_t day_offset_ = 0;  // multiples of 86400
    int32_t previous_b_ = 0;   // time of day of the previous B record
    uint32_t start_time_ = 0;
    std::vector<TrackPoint> positions_;
};

}  // namespace zk
