/*
 * Builds one emulated instrument per download family, each serving the same IGC flight in that
 * family's own form, and lists the families with the settings the fault campaign needs. Each
 * builder converts the IGC text with the matching sim helper, fills the family's config and wraps
 * it in its instrument. download_families ties each builder to a name, a protocol, a job
 * parameter, pacing, whether a track list dialog appears, a time bound, a trailer length and
 * whether damaged logs are kept. The table is built once and returned by reference to every
 * caller.
 */
#include "tests/faults/families.h"

#include "core/jobs/device_job.h"
#include "sim/aircotec/aircotec_instrument.h"
#include "sim/ascent/ascent_instrument.h"
#include "sim/dsx/dsx_instrument.h"
#include "sim/flymaster/flymaster_instrument.h"
#include "sim/flytec/flytec_instrument.h"
#include "sim/garmin/garmin_instrument.h"
#include "sim/graviter/graviter_instrument.h"
#include "sim/igc_degree_fixes.h"
#include "sim/igc_fixes.h"
#include "sim/iqbasic/iqbasic_instrument.h"
#include "sim/leonardo/leonardo_instrument.h"
#include "sim/logit/logit_instrument.h"
#include "sim/magellan/magellan_instrument.h"
#include "sim/mlr/mlr_instrument.h"
#include "sim/mtk/mtk_image.h"
#include "sim/mtk/mtk_instrument.h"
#include "sim/served_flight.h"

namespace zk::test {

namespace {

std::unique_ptr<sim::Instrument> flytec(const std::string& igc) {
    sim::FlytecConfig config;  // a Compeo+ 2.30 lists its flights
    config.flights.push_back(sim::make_flytec_flight(igc));
    return std::make_unique<sim::FlytecInstrument>(std::move(config));
}

// The flight is served as the instrument's single track.
std::unique_ptr<sim::Instrument> garmin(const std::string& igc) {
    sim::GarminConfig config;
    config.track = sim::track_from_igc(igc);
    return std::make_unique<sim::GarminInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> flymaster(const std::string& igc) {
    sim::FlymasterConfig config;
    config.flights = {sim::igc_fixes(igc)};
    return std::make_unique<sim::FlymasterInstrument>(std::move(config));
}

// Shared by xc_trainer and top_navigator: only LogFile mode sets top_navigator, and any other mode
// gets format 2.
sim::AircotecConfig aircotec_config(const std::string& igc, sim::AircotecMode mode) {
    sim::AircotecConfig config;
    config.mode = mode;
    config.top_navigator = mode == sim::AircotecMode::LogFile;
    config.format = mode == sim::AircotecMode::LogFile ? 1 : 2;  // a Top Navigator logs format 1
    config.fixes = sim::igc_fixes(igc);
    config.start_delay_ms = 100;  // the pilot is quick to press the button
    return config;
}

std::unique_ptr<sim::Instrument> xc_trainer(const std::string& igc) {
    return std::make_unique<sim::AircotecInstrument>(aircotec_config(igc, sim::AircotecMode::Mxp));
}

std::unique_ptr<sim::Instrument> top_navigator(const std::string& igc) {
    return std::make_unique<sim::AircotecInstrument>(aircotec_config(igc, sim::AircotecMode::LogFile));
}

std::unique_ptr<sim::Instrument> logit(const std::string& igc) {
    sim::LogitConfig config;
    config.track = sim::fixes_from_igc(igc);
    return std::make_unique<sim::LogitInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> magellan(const std::string& igc) {
    sim::MagellanConfig config;
    config.track = sim::fixes_from_igc(igc);
    return std::make_unique<sim::MagellanInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> mlr(const std::string& igc) {
    sim::MlrConfig config;
    config.track = sim::fixes_from_igc(igc);
    return std::make_unique<sim::MlrInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> mtk(const std::string& igc) {
    sim::MtkConfig config;
    // The MTK instrument serves a memory image built from the fixes, not a fix list.
    config.image = sim::make_mtk_image(sim::fixes_from_igc(igc));
    return std::make_unique<sim::MtkInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> iqbasic(const std::string& igc) {
    sim::IqBasicConfig config;
    config.flights.push_back(sim::make_iqbasic_flight(igc, 25));
    return std::make_unique<sim::IqBasicInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> dsx(const std::string& igc) {
    sim::DsxConfig config;
    config.flights.push_back(sim::make_dsx_flight(igc, 7));
    return std::make_unique<sim::DsxInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> graviter(const std::string& igc) {
    sim::GraviterConfig config;
    // Takes fixes in degrees through igc_degree_fixes, as the Ascent and Leonardo builders below
    // do.
    config.flights = {sim::igc_degree_fixes(igc)};
    config.records_per_block = 50;  // a few blocks, so the chain is followed
    return std::make_unique<sim::GraviterInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> ascent(const std::string& igc) {
    sim::AscentConfig config;
    // One track, keyed by number 1.
    config.tracks = {{1, sim::igc_degree_fixes(igc)}};
    return std::make_unique<sim::AscentInstrument>(std::move(config));
}

std::unique_ptr<sim::Instrument> leonardo(const std::string& igc) {
    sim::LeonardoConfig config;
    config.flights = {sim::igc_degree_fixes(igc)};
    return std::make_unique<sim::LeonardoInstrument>(std::move(config));
}

}  // namespace

// Fields follow Family's order: name, protocol, parameter, baud, track_list, bound_ms, trailer,
// keeps_damaged_log, make. LogIt and MTK pass a job parameter (57600 and 115200). Every family
// uses baud 0 and a 30000 ms bound. Six families answer a track list, DSX has a two-byte trailer,
// and only Top Navigator keeps damaged logs.
const std::vector<Family>& download_families() {
    static const std::vector<Family> families = {
        {"flytec", kProtocolFlytec, 0, 0, true, 30000, 0, false, &flytec},
        {"garmin", kProtocolGarminSerial, 0, 0, false, 30000, 0, false, &garmin},
        {"flymaster", kProtocolFlymaster, 0, 0, true, 30000, 0, false, &flymaster},
        {"xc_trainer_mxp", kProtocolXcTrainerMxp, 0, 0, false, 30000, 0, false, &xc_trainer},
        {"top_navigator", kProtocolTopNavigator, 0, 0, false, 30000, 0, true, &top_navigator},
        {"logit", kProtocolLogIt, 57600, 0, false, 30000, 0, false, &logit},
        {"magellan", kProtocolMagellan, 0, 0, false, 30000, 0, false, &magellan},
        {"mlr", kProtocolMlr, 0, 0, false, 30000, 0, false, &mlr},
        {"mtk", kProtocolMtk, 115200, 0, false, 30000, 0, false, &mtk},
        {"iqbasic", kProtocolIqBasic, 0, 0, true, 30000, 0, false, &iqbasic},
        // "ZZZZ" CR ends the flight; LF and the prompt '#' follow.
        {"dsx", kProtocolDsx, 0, 0, true, 30000, 2, false, &dsx},
        {"graviter", kProtocolGraviter, 0, 0, false, 30000, 0, false, &graviter},
        {"ascent", kProtocolAscent, 0, 0, true, 30000, 0, false, &ascent},
        {"leonardo", kProtocolLeonardoPro, 0, 0, true, 30000, 0, false, &leonardo},
    };
    return families;
}

// A Family parameter in test output prints as its name only.
void PrintTo(const Family& family, std::ostream* out) { *out << family.name; }

}  // namespace zk::test
