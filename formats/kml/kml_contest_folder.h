// The optional folder of a logbook file that shows the best course of every
// contest type: one placemark per course found, its table and its lines.
#pragma once

#include "analysis/contest/contest_score.h"

namespace zk {

class TextBuffer;

// Appends the folder; nothing for scores whose search was halted (they are
// not the best courses) or that found no course.
void kml_contest_folder(TextBuffer& out, const ContestScores& scores);

}  // namespace zk
