// The product data an instrument reports and what the program derives from it:
// model name, identity strings and whether the model keeps a track list.
#pragma once

#include <string>
#include <string_view>

#include "core/model/track_log.h"

namespace zk::flytec {

struct ProductData {
    std::string product_name;      // at most 16, trimmed, upper case
    std::string pilot_name;        // at most 40
    std::string serial_number;     // at most 7
    std::string software_version;  // at most 6
};

// Runs of blanks become one blank.
std::string collapse_blanks(std::string_view text);

// Cuts and cleans the four fields of a $PBRSNP answer.
ProductData make_product_data(std::string_view product, std::string_view pilot,
                              std::string_view serial, std::string_view version);

// "Compeo+", "Competino", ... or "Unknown"; the first key contained in the product name wins.
std::string_view model_name(std::string_view product_name);

// Whether the model is downloaded through its track list (else: latest flight only).
bool uses_track_list(std::string_view product_name, std::string_view software_version);

InstrumentIdentity make_identity(const ProductData& product);

// The device line of the status display: "%s, SN%s, SW%s".
std::string device_line(const ProductData& product);

}  // namespace zk::flytec
