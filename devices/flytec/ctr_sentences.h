// The CTR sentences of the Flytec / Braeuniger instruments: the $PBRCTRW
// upload sentences, the parser of the upload acknowledge and the parser of
// the reported CTR list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/ctr.h"

namespace zk::flytec {

inline constexpr std::string_view kCtrListRequest = "$PBRCTR,*29\r\n";
inline constexpr int kCtrNameWidth = 17;

// 2 + 3 per arc + 1 per point or circle.
int ctr_sentence_count(const Ctr& ctr);

// "DDMM.mmm,N,DDDMM.mmm,E" of a position in degrees.
std::string ctr_wire_position(double latitude, double longitude);

// The name (000) and remark (001) sentences, CR LF included. Field
// separators in the texts become blanks.
std::string ctr_name_sentence(const Ctr& ctr, int count);
std::string ctr_remark_sentence(const Ctr& ctr, int count);

// One sentence of a segment and the pause after it [ms].
struct CtrSentence {
    std::string text;
    int pause_ms = 100;
};
// The sentences of one segment, numbered from number (1 for a point or
// circle, 3 for an arc).
std::vector<CtrSentence> ctr_segment_sentences(const CtrSegment& segment, int count, int number);

// The start and end points of an arc by angles, in the UTM plane of its centre.
void arc_end_points(const CtrSegment& segment, double& start_lat, double& start_lon, double& end_lat,
                    double& end_lon);

// The acknowledge "$PBRANS,<status>*hh\r\n", one byte at a time.
class CtrAckParser {
public:
    // 0 more bytes wanted; 1 complete (status() holds the status character);
    // negative: format error -1 .. -6.
    int feed(uint8_t byte);
    char status() const { return status_; }

private:
    enum class State { Idle, Name, Status, Skip, Hex1, Hex2, Cr, Lf };
    State state_ = State::Idle;
    std::size_t matched_ = 0;
    uint8_t sum_ = 0;
    uint8_t given_ = 0;
    char status_ = 0;
};

// The text of an acknowledge status ('1' success): empty for '1'.
std::string_view ctr_ack_status_text(char status);

// The reported CTR list, one byte at a time.
class CtrListParser {
public:
    enum Result {
        kMore = 0,         // nothing finished
        kCtrStarted = 1,   // a CTR's name sentence was taken
        kCtrComplete = 2,  // a CTR is complete
        kListEnd = 3,      // "$PBRANS,1": the list is complete
        kSentenceError = -1,  // sentence assembly error: code() (E703)
        kContentError = -2,   // state machine error: code() (E702)
    };
    int feed(uint8_t byte);
    int code() const { return code_; }
    std::vector<Ctr>& ctrs() { return ctrs_; }

private:
    int sentence(std::string_view body);
    int content_error(int code) {
        code_ = code;
        return kContentError;
    }

    enum class Assembly { Idle, Body, Hex1, Hex2, Cr, Lf };
    Assembly assembly_ = Assembly::Idle;
    std::string body_;
    uint8_t sum_ = 0;
    uint8_t given_ = 0;
    int code_ = 0;

    int state_ = 0;    // 0 waiting for a CTR, 1 remark, 2 segment, 3 arc start, 4 arc end
    int counter_ = 0;  // sentences of the current CTR taken
    int count_ = 0;    // sentences the current CTR announced
    std::vector<Ctr> ctrs_;
};

}  // namespace zk::flytec
