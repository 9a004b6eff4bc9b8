// The receiver's product data (Pid_Product_Data) and what the job records of it.
#pragma once

#include <cstdint>
#include <string>

#include "core/model/track_log.h"
#include "devices/garmin/packet.h"

namespace zk::garmin {

struct ProductData {
    uint16_t product_id = 0;
    uint16_t software_version = 0;
    std::string description;  // at most 80 characters
};

// Product id (bytes 0-1), version (2-3), the zero-terminated description from byte 4.
ProductData parse_product_data(const Packet& packet);

// "Garmin", the description, and "Garmin: " + description (serial) or
// "Garmin USB: %u" with the unit ID (USB), cut to the field sizes.
InstrumentIdentity serial_identity(const ProductData& product);
InstrumentIdentity usb_identity(const ProductData& product, uint32_t unit_id);

}  // namespace zk::garmin
