// Instruments by name. Each family adds one line with its factory, declared in
// sim/<family>/register.h.
#include <array>

#include "sim/aircotec/register.h"
#include "sim/echo_instrument.h"
#include "sim/emulator.h"
#include "sim/flymaster/register.h"
#include "sim/flytec/register.h"
#include "sim/garmin/register.h"
#include "sim/logit/register.h"
#include "sim/magellan/register.h"
#include "sim/mlr/register.h"
#include "sim/mtk/register.h"
#include "sim/iqbasic/register.h"
#include "sim/dsx/register.h"
#include "sim/graviter/register.h"
#include "sim/ascent/register.h"
#include "sim/leonardo/register.h"

namespace zk::sim {

namespace {

// Pairs a name with the factory that builds that instrument.
struct Entry {
    const char* name;
    std::unique_ptr<Instrument> (*make)();
};

// Built once, on first use; its order is the order instrument_names reports.
const std::vector<Entry>& registry() {
    static const std::vector<Entry> entries = {
        {"echo", &make_echo_instrument},
        {"flytec", &make_flytec_instrument},
        {"garmin", &make_garmin_instrument},
        {"flymaster", &make_flymaster_instrument},
        {"aircotec", &make_aircotec_instrument},
        {"logit", &make_logit_instrument},
        {"magellan", &make_magellan_instrument},
        {"mlr", &make_mlr_instrument},
        {"mtk", &make_mtk_instrument},
        {"iqbasic", &make_iqbasic_instrument},
        {"dsx", &make_dsx_instrument},
        {"graviter", &make_graviter_instrument},
        {"ascent", &make_ascent_instrument},
        {"leonardo", &make_leonardo_instrument},
    };
    return entries;
}

}  // namespace

// Exact, case-sensitive search of the names; an unknown name gives nullptr.
std::unique_ptr<Instrument> make_instrument(std::string_view name) {
    for (const Entry& entry : registry()) {
        if (name == entry.name) return entry.make();
    }
    return nullptr;
}

std::vector<std::string> instrument_names() {
    std::vector<std::string> names;
    for (const Entry& entry : registry()) names.emplace_back(entry.name);
    return names;
}

}  // namespace zk::sim
