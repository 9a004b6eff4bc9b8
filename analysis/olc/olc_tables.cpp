/*
 * Keeps the OLC class and region tables as constant arrays and hands each one out as a read-only
 * span. The arrays live in static storage, so the spans, and the string views inside them, stay
 * valid for the whole run without copying. Callers see the entries in table order.
 */
#include "analysis/olc/olc_tables.h"

#include <array>

namespace zk {

namespace {

// The size in the type must match the entries. Extra entries fail to compile, while missing ones
// would be left as empty labels with code 0.
constexpr std::array<OlcClass, 5> kClasses = {{
    {"Flexible wing", 1},
    {"Rigid wing", 2},
    {"Paraglider (open)", 3},
    {"Paraglider (sport)", 4},
    {"Paraglider (tandem)", 5},
}};

// Each code is the two letters that begin its label.
constexpr std::array<OlcRegion, 38> kRegions = {{
    {"   Unknown", ""},
    {"AF Africa", "AF"},
    {"AR Argentina", "AR"},
    {"AT Austria / Osterreich", "AT"},
    {"AU Australia", "AU"},
    {"BE Belgium", "BE"},
    {"BG Bulgaria", "BG"},
    {"BR Brazil", "BR"},
    {"CA Canada", "CA"},
    {"CH Switzerland / Schweiz", "CH"},
    {"CZ Czech Republic", "CZ"},
    {"DE Germany / Deutchland", "DE"},
    {"DK Denmark / Danmark", "DK"},
    {"ES Spain / Espana", "ES"},
    {"FI Finland / Suomi", "FI"},
    {"FR France", "FR"},
    {"GR Greece / Ellas or Ellada", "GR"},
    {"HR Croatia / Hrvatska", "HR"},
    {"HU Hungary / Magyarorszag", "HU"},
    {"IS Iceland / Island", "IS"},
    {"IT Italy / Italia", "IT"},
    {"JP Japan", "JP"},
    {"KR Korea", "KR"},
    {"LT Lithuania / Lietuvos Respublik", "LT"},
    {"LU Luxembourg", "LU"},
    {"MK Macedonia / Makedonija", "MK"},
    {"MX Mexico", "MX"},
    {"NL Netherlands / Nederland", "NL"},
    {"NO Norway / Norge", "NO"},
    {"PL Poland / Polska", "PL"},
    {"PT Portugal", "PT"},
    {"RU Russian Federation / Russia", "RU"},
    {"SE Sweden / Sverige", "SE"},
    {"SI Slovenia / Slovenija", "SI"},
    {"TR Turkey / Turkiye", "TR"},
    {"UK United Kingdom", "UK"},
    {"US USA", "US"},
    {"ZA South Africa / RSA", "ZA"},
}};

}  // namespace

// Each accessor converts its whole array to a span, so an entry is added by editing only the array
// and its size.
std::span<const OlcClass> olc_classes() { return kClasses; }
std::span<const OlcRegion> olc_regions() { return kRegions; }

}  // namespace zk
