// zentrak --airspace IN.txt OUT [--no-arcs]: converts an OpenAir file without
// a window. OUT's extension picks the format: .gpx GPX tracks, .txt OpenAir
// (with arcs unless --no-arcs), .js the Google Maps script.
#pragma once

namespace zk {

// True when the arguments ask for the conversion.
bool asks_for_airspace(int argc, char** argv);

// Runs it: 0 written, 2 refused arguments or IN unreadable / not parsed
// (nothing written), 1 OUT could not be written. Messages go to standard
// error as "caption: text".
int run_airspace_command(int argc, char** argv);

}  // namespace zk
