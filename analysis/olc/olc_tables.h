// The OLC class and region tables of the claim dialog.
#pragma once

#include <span>
#include <string_view>

namespace zk {

struct OlcClass {
    std::string_view label;
    int code;  // sent as "&klasse="
};

struct OlcRegion {
    std::string_view label;
    std::string_view code;  // sent as "&region="; empty for the first entry
};

std::span<const OlcClass> olc_classes();
std::span<const OlcRegion> olc_regions();

}  // namespace zk
