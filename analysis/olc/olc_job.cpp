/*
 * Runs the OLC searches for one track on a worker thread. prepare must come first: it takes the
 * positions and builds the distance workspace. start then launches run, which computes greatest
 * distance, free distance, out-and-return and the triangles in that order. After each stage run
 * publishes results_ through the callbacks and checks the shared halt flag. The UI thread reads
 * progress through the done_ and total_ atomics.
 */
#include "analysis/olc/olc_job.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analysis/olc/olc_search.h"

namespace zk {

// Joining here ensures the worker, which captures this, never outlives the members it uses.
OlcJob::~OlcJob() { close(); }

int OlcJob::prepare(std::vector<TrackPoint> positions, std::string& error) {
    if (positions.size() < 5) {
        error = "Number of positions must be 5 or more";
        return -1;
    }
    positions_ = std::move(positions);
    if (ws_.build(positions_) != 0 || ws_.build_gap_tables() != 0) {
        error = "Could not allocate memory for distance table";
        return -1;
    }
    return 0;
}

void OlcJob::start(Callbacks callbacks) {
    callbacks_ = std::move(callbacks);
    worker_ = std::jthread([this] { run(); });
}

void OlcJob::close() {
    // Setting halt_ is also what ends run's final wait loop, so close returns even after a
    // completed run.
    halt_.store(true);
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::string OlcJob::progress_text() const {
    const int32_t total = total_.load();
    const int percent =
        total > 0 ? static_cast<int>(std::lround(static_cast<double>(done_.load()) / total * 100.0)) : 0;
    if (percent > 99) {
        return "Done:";
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d %%", percent);
    return text;
}

bool OlcJob::halted_now(const char* text) {
    if (!halt_.load()) {
        return false;
    }
    if (callbacks_.status) {
        callbacks_.status(text);
    }
    return true;
}

void OlcJob::publish() {
    if (callbacks_.courses) {
        callbacks_.courses(results_);
    }
}

void OlcJob::run() {
    const auto say = [this](const char* text) {
        if (callbacks_.status) {
            callbacks_.status(text);
        }
    };
    const int64_t n = ws_.sample_count();
    [&] {
        // The matrix and the gap tables were filled with the work record.
        say("Computing distance matrix");
        // The tables were already built, so done_ is set equal to total_ and this stage reads as
        // complete. For example, n = 1000 gives a total of 5.
        total_.store(static_cast<int32_t>(static_cast<double>(n * (n + 1) / 2) * 0.00001));
        done_.store(total_.load());
        if (halted_now("Computation halted")) {
            return;
        }
        say("Max. distance search");
        results_.greatest = olc_greatest_distance(positions_, ws_);
        publish();
        if (halted_now("Max. distance search aborted")) {
            return;
        }
        results_.free_distance = olc_free_distance(positions_, ws_);
        publish();
        if (halted_now("Max. distance search aborted")) {
            return;
        }
        say("Out-and-return search");
        bool halted = false;
        results_.out_and_return = olc_out_and_return(positions_, ws_, &halt_, halted);
        publish();
        if (halted) {
            say("Out-and-return search aborted");
            return;
        }
        say("Triangle search");
        done_.store(0);
        // Example: n = 1000 gives 999 × 998 × 1000 × 1.67e-7 ≈ 166 progress units for the triangle
        // search.
        total_.store(static_cast<int32_t>(static_cast<double>((n - 1) * (n - 2) * n) * 1.6666666666666668e-7));
        const OlcTriangles triangles = olc_triangles(positions_, ws_, &halt_, &done_, [this](const OlcTriangle& t, bool fai) {
            // A copy is sent so that live triangle updates never change results_ before the search
            // ends.
            OlcResults shown = results_;
            (fai ? shown.fai_triangle : shown.free_triangle) = t;
            if (callbacks_.courses) {
                callbacks_.courses(shown);
            }
        });
        if (triangles.halted) {
            say("Triangle search aborted");
            return;
        }
        done_.store(total_.load());  // rows without any closed pair count as done too
        results_.free_triangle = triangles.free_triangle;
        results_.fai_triangle = triangles.fai_triangle;
        // The claim is chosen only after both triangles are stored, because it compares all three
        // scored courses.
        choose_olc_claim(results_);
        publish();
        say("Optimization completed");
        if (callbacks_.final_result) {
            callbacks_.final_result(olc_final_text(results_));
        }
        finished_.store(true);
    }();
    // The thread stays alive after finishing until halted, and only then is thread_ended_ set.
    while (!halt_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    thread_ended_.store(true);
}

}  // namespace zk
