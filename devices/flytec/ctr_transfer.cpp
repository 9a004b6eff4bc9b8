// CTR upload to and CTR list download from the instrument.
#include <any>
#include <string>
#include <utility>
#include <vector>

#include "core/geodesy/nmea.h"
#include "core/jobs/dispatch.h"
#include "core/model/ctr.h"
#include "core/serial/serial_port.h"
#include "devices/flytec/ctr_sentences.h"
#include "devices/flytec/flytec_link.h"
#include "devices/flytec/pbr_sentences.h"
#include "devices/flytec/register.h"

namespace zk::flytec {

namespace {

// Silence allowed while waiting for an acknowledge; longer silence fails the upload.
constexpr int kAckSilenceMs = 20000;
// A read slice for the list download; a time-out only starts the next slice.
constexpr int kListSliceMs = 1000;
constexpr std::string_view kAckCaption = "CTR upload acknowledge status";
constexpr std::string_view kListCaption = "Read CTR list";

// XON and XOFF bytes are dropped before parsing, so they never reach a checksum.
bool flow_byte(uint8_t b) { return b == kXon || b == kXoff; }

// Waits for the acknowledge of one CTR. 0 on status '1'; -1 after its message.
int wait_for_ack(FlytecLink& link) {
    DeviceJob& job = link.job();
    report_status(job, "Waiting for CTR transfer ack.");
    CtrAckParser parser;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = link.read_byte(byte, kAckSilenceMs);
        if (status == ReadStatus::Timeout) {
            report_error(job, "Missing CTR upload ack.", kAckCaption);
            return -1;
        }
        if (status == ReadStatus::Aborted) {
            report_status(job, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job, "E601 COM port read error", kAckCaption);
            return -1;
        }
        if (flow_byte(byte)) continue;
        const int result = parser.feed(byte);
        if (result < 0) {
            // The parser's negative code is shown as positive, e.g. -5 (checksum mismatch) gives
            // "E600 Format error 5".
            report_error(job, fill_numbers("E600 Format error %", -result), kAckCaption);
            return -1;
        }
        if (result == 0) continue;
        const std::string_view text = ctr_ack_status_text(parser.status());
        // Only status '1' has empty text; any other status fails with its text.
        if (!text.empty()) {
            report_error(job, text, kAckCaption);
            return -1;
        }
        return 0;
    }
}

// Sends one CTR and waits for its acknowledge.
int send_ctr(FlytecLink& link, const Ctr& ctr) {
    DeviceJob& job = link.job();
    // Every sentence of this CTR announces the same total.
    const int count = ctr_sentence_count(ctr);
    if (serial_write_text(job, ctr_name_sentence(ctr, count)) != 0) {
        report_status(job, "CTR name sent");
        return -1;
    }
    // 100 ms pause after the name and after the remark; an interrupted pause stops the upload.
    if (!job.sleep_ms(100)) return -1;
    if (serial_write_text(job, ctr_remark_sentence(ctr, count)) != 0) {
        report_status(job, "CTR remark sent");
        return -1;
    }
    if (!job.sleep_ms(100)) return -1;
    // Segments are numbered from 2, after the name (0) and remark (1), and advance by 1 or 3
    // sentences per segment.
    int number = 2;
    int done = 0;
    for (const CtrSegment& segment : ctr.segments) {
        if (job.aborted()) {
            report_status(job, "% CTR segments sent", {done});
            return -1;
        }
        const std::vector<CtrSentence> sentences = ctr_segment_sentences(segment, count, number);
        bool written = true;
        for (const CtrSentence& s : sentences) {
            if (serial_write_text(job, s.text) != 0) {
                written = false;  // the rest of an arc is skipped
                break;
            }
            // The result of this pause is not checked; an abort is seen at the next segment or
            // after the loop.
            job.sleep_ms(s.pause_ms);
        }
        number += static_cast<int>(sentences.size());
        // A segment whose write failed is still counted in the status before the return.
        ++done;
        report_status(job, "% CTR segments sent", {done});
        if (!written) return -1;
    }
    if (job.aborted()) return -1;
    // One acknowledge is awaited per CTR, after all of its segments.
    if (wait_for_ack(link) != 0) return -1;
    report_status(job, "CTR transfer ok");
    job.sleep_ms(300);
    return 0;
}

}  // namespace

int upload_ctrs_worker(DeviceJob& job) {
    // Null unless job.data.other holds a vector<Ctr>; the worker then connects and returns 0
    // without sending anything.
    const auto* ctrs = std::any_cast<std::vector<Ctr>>(&job.data.other);
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    if (ctrs == nullptr) return 0;
    for (const Ctr& ctr : *ctrs) {
        if (!ctr.selected) continue;
        // A failed acknowledge stops the upload after its message; the CTRs
        // after it are not sent, and the job reports the failure.
        if (send_ctr(link, ctr) != 0) return -1;
    }
    return 0;
}

int read_ctr_list_worker(DeviceJob& job) {
    FlytecLink link(job);
    if (link.read_product_data() != 0) return -1;
    report_status(job, "Requesting CTR list");
    if (link.write_request(kCtrListRequest) != 0) {
        report_error(job, "E700 COM port write error", kListCaption);
        return -1;
    }
    CtrListParser parser;
    int received = 0;
    for (;;) {
        uint8_t byte = 0;
        const ReadStatus status = link.read_byte(byte, kListSliceMs);
        // The list download has no overall time limit; only an abort or an error ends it early.
        if (status == ReadStatus::Timeout) continue;  // no time-out: the user aborts
        if (status == ReadStatus::Aborted) {
            report_status(job, "Transfer aborted");
            return -1;
        }
        if (status == ReadStatus::Error) {
            report_error(job, "E701 COM port read error", kListCaption);
            return -1;
        }
        if (flow_byte(byte)) continue;
        switch (parser.feed(byte)) {
        case CtrListParser::kSentenceError:
            report_error(job, fill_numbers("E703 Format error %", parser.code()), kListCaption);
            return -1;
        case CtrListParser::kContentError:
            report_error(job, fill_numbers("E702 Format error %", parser.code()), kListCaption);
            return -1;
        case CtrListParser::kCtrStarted:
            // The status is shown once, when the first CTR starts.
            if (parser.ctrs().size() == 1) report_status(job, "Receiving CTR list");
            break;
        case CtrListParser::kCtrComplete:
            report_status(job, "% CTRs received", {++received});
            break;
        case CtrListParser::kListEnd: {
            std::vector<Ctr>& ctrs = parser.ctrs();
            report_status(job, "% CTR(s) received", {static_cast<long long>(ctrs.size())});
            // The count is stored before the CTRs are moved into the job.
            job.count = static_cast<int32_t>(ctrs.size());
            job.data.other = std::move(ctrs);
            return 0;
        }
        default:
            break;
        }
    }
}

}  // namespace zk::flytec
