// A fault campaign over every family's track log download: the line drops
// after byte k of the instrument's output, for k spread over the whole
// transfer, and bursts of noise land at random places of it. A failed download
// must say so in an error box, install nothing and end within the family's
// time-outs; a download that gets through noise must bring exactly the track
// a clean line brings (a family that keeps damaged logs may bring part of it,
// with the notice that says so). Hang-ups among the bytes that follow the
// data's end mark may still bring the whole track.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/geodesy/units.h"
#include "tests/common/emulated_job.h"
#include "tests/common/instrument_fixture.h"
#include "tests/faults/families.h"

namespace zk::test {
namespace {

const std::string& small_flight() {
    static const std::string igc = read_file(shared_flight("marcourt.igc"));  // 221 fixes, a second apart
    return igc;
}

struct Outcome {
    int result = -99;
    bool ended = false;
    int64_t ms = 0;
    std::vector<std::string> errors;  // "caption: text" of each error box
    std::vector<std::string> notes;   // the text of each info box
    std::vector<TrackPoint> points;
    bool raw_kept = false;  // raw IGC text or raw dump installed
    bool failure_flagged = false;
    std::size_t bytes_sent = 0;
};

// One track log download against a fresh instrument, the emulator armed with
// faults before the program opens the line. The wait is bounded: a run that
// outlasts the family's time-outs is aborted and reported as not ended.
Outcome download(const Family& family, const std::function<void(sim::Emulator&)>& arm) {
    EmulatedJob job;
    job.start(family.make(small_flight()), family.baud);
    arm(*job.emulator);
    if (family.track_list) {
        TrackListAnswer answer;
        answer.button = TrackListButton::Ok;
        answer.selected_rows = {0};
        job.ui.track_list_answers.push_back(answer);
    }
    Outcome outcome;
    job.app.jobs.transfer_busy = 1;
    const auto began = std::chrono::steady_clock::now();
    const int dispatched = dispatch_job(job.app, kAccessReadTrackLog, family.protocol, family.parameter,
                                        [&outcome](DeviceJob& done) {
                                            outcome.result = done.result;
                                            complete_track_download(done);
                                        });
    EXPECT_EQ(dispatched, 0);
    outcome.ended = wait_for_job_end(job.app, family.bound_ms);
    outcome.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    if (!outcome.ended) {
        request_abort(job.app);
        EXPECT_TRUE(wait_for_job_end(job.app, 30000)) << "not even an abort ends the job";
    }
    job.ui.run_posted();
    {
        std::lock_guard lock(job.ui.mutex());
        for (const auto& box : job.ui.boxes) {
            if (box.kind == BoxKind::Error) outcome.errors.push_back(box.caption + ": " + box.text);
            if (box.kind == BoxKind::Info) outcome.notes.push_back(box.text);
        }
    }
    outcome.points = job.app.track.points;
    outcome.raw_kept = !job.app.track.raw_igc.empty() || !job.app.track.raw_dump.empty();
    outcome.failure_flagged = job.app.jobs.last_transfer_failed.load() == 1;
    outcome.bytes_sent = job.emulator->bytes_sent();
    return outcome;
}

using Arm = std::function<void(sim::Emulator&)>;

// Downloads with each arming, several at once: the families spend most of a
// run waiting out their silences, so runs side by side cost little more than
// one. The outcomes in the order of the armings.
constexpr unsigned kRunsAtOnce = 8;

std::vector<Outcome> downloads(const Family& family, const std::vector<Arm>& arms) {
    std::vector<Outcome> outcomes(arms.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < std::min<std::size_t>(kRunsAtOnce, arms.size()); ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < arms.size(); i = next++) outcomes[i] = download(family, arms[i]);
        });
    }
    for (std::thread& worker : workers) worker.join();
    return outcomes;
}

std::string describe(const Outcome& o) {
    std::string text = "result " + std::to_string(o.result) + ", " + std::to_string(o.ms) + " ms, " +
                       std::to_string(o.points.size()) + " points, errors:";
    for (const std::string& e : o.errors) text += " [" + e + "]";
    return text;
}

// The clean download: its track stands for the served flight, and its byte
// count is the transfer the faults are spread over.
struct Clean {
    std::vector<TrackPoint> points;
    std::size_t bytes = 0;
};

Clean clean_download(const Family& family) {
    const Outcome o = download(family, [](sim::Emulator&) {});
    EXPECT_TRUE(o.ended && o.result >= 0 && o.errors.empty()) << describe(o);
    // The flight's own fixes within the coarsest format's unit (1/6000 degree).
    const std::vector<TrackPoint> flight = igc_positions(small_flight());
    EXPECT_EQ(o.points.size(), flight.size());
    const double tolerance = std::ldexp(1.0, 31) / 180.0 / 6000.0;
    for (std::size_t i = 0; i < std::min(o.points.size(), flight.size()); ++i) {
        EXPECT_EQ(o.points[i].time, flight[i].time) << i;
        EXPECT_NEAR(o.points[i].latitude, flight[i].latitude, tolerance) << i;
        EXPECT_NEAR(o.points[i].longitude, flight[i].longitude, tolerance) << i;
        if (::testing::Test::HasFailure()) break;
    }
    return {o.points, o.bytes_sent};
}

// Hang-up offsets within the data (the bytes before the family's trailer):
// the first and last three bytes (inside the first answer and inside the last
// packet) and kSpread more evenly over the rest.
constexpr std::size_t kSpread = 50;

std::vector<std::size_t> hang_up_offsets(std::size_t bytes) {
    std::set<std::size_t> offsets = {1, 2, 3, bytes - 3, bytes - 2, bytes - 1};
    for (std::size_t i = 0; i < kSpread; ++i) offsets.insert(1 + i * (bytes - 2) / (kSpread - 1));
    return {offsets.begin(), offsets.end()};
}

// A failed run: an error box, nothing installed, the failure recorded, in time.
void expect_reported_failure(const Outcome& o) {
    EXPECT_TRUE(o.ended) << "hangs: " << describe(o);
    EXPECT_LT(o.result, 0) << describe(o);
    EXPECT_FALSE(o.errors.empty()) << describe(o);
    EXPECT_TRUE(o.points.empty()) << describe(o);
    EXPECT_FALSE(o.raw_kept) << describe(o);
    EXPECT_TRUE(o.failure_flagged) << describe(o);
}

// Whether every point of part is a point of whole, in order (the segment
// start mark aside: a log whose first records were lost starts later).
bool is_part_of(const std::vector<TrackPoint>& part, const std::vector<TrackPoint>& whole) {
    std::size_t at = 0;
    for (TrackPoint p : part) {
        for (;; ++at) {
            if (at == whole.size()) return false;
            p.flags = whole[at].flags;
            if (p == whole[at]) break;
        }
        ++at;
    }
    return true;
}

enum class Survived { Failed, Whole, Part };

// A run that met a fault the protocol may survive: a reported failure, or a
// success with exactly the clean track (or, for a family that keeps damaged
// logs, part of it with the notice that says so).
Survived expect_failure_or_clean_track(const Family& family, const Outcome& o, const Clean& clean) {
    EXPECT_TRUE(o.ended) << "hangs: " << describe(o);
    if (o.result < 0) {
        expect_reported_failure(o);
        return Survived::Failed;
    }
    EXPECT_TRUE(o.errors.empty()) << describe(o);
    if (o.points == clean.points) return Survived::Whole;
    if (family.keeps_damaged_log) {
        const bool noticed = std::any_of(o.notes.begin(), o.notes.end(), [](const std::string& note) {
            return note.rfind("Error(s) in ", 0) == 0;
        });
        EXPECT_TRUE(noticed) << "part of the track without a notice: " << describe(o);
        EXPECT_TRUE(is_part_of(o.points, clean.points)) << "points the clean track does not have: " << describe(o);
        return Survived::Part;
    }
    ADD_FAILURE() << "a different track: " << describe(o);
    return Survived::Part;
}

class FaultCampaign : public ::testing::TestWithParam<Family> {};

TEST_P(FaultCampaign, HangUpAnywhereEndsInTheFamilysErrorAndInstallsNothing) {
    const Family& family = GetParam();
    const Clean clean = clean_download(family);
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_GT(clean.bytes, kSpread + family.trailer);
    const std::size_t data_end = clean.bytes - family.trailer;
    const std::vector<std::size_t> offsets = hang_up_offsets(data_end);
    ASSERT_GE(offsets.size(), kSpread);
    std::vector<std::size_t> all = offsets;
    for (std::size_t k = data_end; k < clean.bytes; ++k) all.push_back(k);
    std::vector<Arm> arms;
    for (const std::size_t k : all) arms.push_back([k](sim::Emulator& e) { e.hang_up_after(k); });
    const std::vector<Outcome> outcomes = downloads(family, arms);

    std::map<std::string, int> messages;
    int64_t longest = 0;
    int whole_in_trailer = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE("hang-up after byte " + std::to_string(all[i]) + " of " + std::to_string(clean.bytes));
        const Outcome& o = outcomes[i];
        if (all[i] < data_end) {
            expect_reported_failure(o);
        } else {
            whole_in_trailer += expect_failure_or_clean_track(family, o, clean) == Survived::Whole ? 1 : 0;
        }
        for (const std::string& e : o.errors) ++messages[e];
        longest = std::max(longest, o.ms);
    }
    std::printf("%s: %zu hang-ups over %zu bytes of data, %zu in the trailer (%d whole), longest run %lld ms\n",
                family.name.c_str(), offsets.size(), data_end, family.trailer, whole_in_trailer,
                static_cast<long long>(longest));
    for (const auto& [message, count] : messages) std::printf("  %3d x %s\n", count, message.c_str());
}

// Noise: a few runs, each with one to three bursts of random bytes at random
// offsets; repeatable by the seed.
constexpr int kNoiseRuns = 12;

TEST_P(FaultCampaign, NoiseEndsInAnErrorOrExactlyTheCleanTrack) {
    const Family& family = GetParam();
    const Clean clean = clean_download(family);
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::mt19937 random(20261213);
    std::vector<Arm> arms;
    std::vector<std::string> runs;
    for (int run = 0; run < kNoiseRuns; ++run) {
        std::vector<std::pair<std::size_t, std::vector<uint8_t>>> bursts(
            std::uniform_int_distribution<int>(1, 3)(random));
        std::string where;
        for (auto& [offset, bytes] : bursts) {
            offset = std::uniform_int_distribution<std::size_t>(0, clean.bytes - 1)(random);
            bytes.resize(std::uniform_int_distribution<std::size_t>(1, 24)(random));
            for (uint8_t& b : bytes) b = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
            where += " " + std::to_string(bytes.size()) + " bytes at " + std::to_string(offset);
        }
        runs.push_back("noise run " + std::to_string(run) + ":" + where);
        arms.push_back([bursts](sim::Emulator& e) {
            for (const auto& [offset, bytes] : bursts) e.inject_noise_at(offset, bytes);
        });
    }
    const std::vector<Outcome> outcomes = downloads(family, arms);
    std::map<Survived, int> counts;
    std::map<std::string, int> messages;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        SCOPED_TRACE(runs[run]);
        ++counts[expect_failure_or_clean_track(family, outcomes[run], clean)];
        for (const std::string& e : outcomes[run].errors) ++messages[e];
        for (const std::string& n : outcomes[run].notes) ++messages["(info) " + n];
    }
    std::printf("%s: %d noise runs, %d failed with an error, %d brought the clean track, %d part of it\n",
                family.name.c_str(), kNoiseRuns, counts[Survived::Failed], counts[Survived::Whole],
                counts[Survived::Part]);
    for (const auto& [message, count] : messages) std::printf("  %3d x %s\n", count, message.c_str());
}

INSTANTIATE_TEST_SUITE_P(Families, FaultCampaign, ::testing::ValuesIn(download_families()),
                         [](const ::testing::TestParamInfo<Family>& info) { return info.param.name; });

}  // namespace
}  // namespace zk::test
