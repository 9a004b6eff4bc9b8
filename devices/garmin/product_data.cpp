/*
 * Reads a Pid_Product_Data packet into ProductData and builds from it the identity the job
 * records, one form for a serial link and one for a USB link.
 */
#include "devices/garmin/product_data.h"

namespace zk::garmin {

ProductData parse_product_data(const Packet& packet) {
    ProductData product;
    product.product_id = packet.word(0);
    product.software_version = packet.word(2);
    // The description ends at the packet size, at the first zero byte or at 80 characters,
    // whichever comes first. The words at bytes 0 and 2 are read whatever the size is.
    for (std::size_t i = 4; i < packet.size && i < packet.data.size() && packet.data[i] != 0; ++i) {
        if (product.description.size() == 80) break;
        product.description += static_cast<char>(packet.data[i]);
    }
    return product;
}

InstrumentIdentity serial_identity(const ProductData& product) {
    InstrumentIdentity identity;
    identity.instrument_name = "Garmin";
    identity.instrument_description = product.description.substr(0, 80);
    // The cut to 50 characters comes after the 8-character prefix, so only the first 42 characters
    // of the description reach the tag.
    identity.owner_tag = ("Garmin: " + product.description).substr(0, 50);
    return identity;
}

InstrumentIdentity usb_identity(const ProductData& product, uint32_t unit_id) {
    InstrumentIdentity identity;
    identity.instrument_name = "Garmin";
    identity.instrument_description = product.description.substr(0, 80);
    // Example: unit ID 1234 gives "Garmin USB: 1234".
    identity.owner_tag = ("Garmin USB: " + std::to_string(unit_id)).substr(0, 50);
    return identity;
}

}  // namespace zk::garmin
