#include "app/batch/conversions.h"

#include <vector>

#include "core/app/app.h"
#include "formats/igc/igc_commands.h"
#include "formats/kml/kml_file.h"
#include "formats/tracks/track_readers.h"

namespace zk {

namespace {

// IGC2KML=base: reads base.igc, writes base.kml. IGC times are not marked as
// UTC; IGC files always carry pressure altitudes.
int igc_to_kml(App& app, const BatchRecord& record) {
    std::vector<TrackPoint> points;
    if (igc_read_named(app, record.file_name, points) <= 0) {
        return kConversionInputUnreadable;
    }
    KmlFileFacts facts;
    facts.pressure_altitude = true;
    return write_kml_file(app, record.file_name, record.overwrite != 0, points, facts);
}

// DAT2KML=base: reads base.dat, writes base.kml with the file's UTC fact.
int dat_to_kml(App& app, const BatchRecord& record) {
    TrackRead read;
    if (read_dat_named(app, record.file_name, read) <= 0) {
        return kConversionInputUnreadable;
    }
    KmlFileFacts facts;
    facts.utc = read.utc;
    facts.pressure_altitude = read.pressure;
    return write_kml_file(app, record.file_name, record.overwrite != 0, read.points, facts);
}

}  // namespace

int run_parser_conversion(App& app, const BatchRecord& record) {
    switch (record.job) {
    case kJobIgcToKml:
        return igc_to_kml(app, record);
    case kJobDatToKml:
        return dat_to_kml(app, record);
    default:
        return -1;
    }
}

}  // namespace zk
