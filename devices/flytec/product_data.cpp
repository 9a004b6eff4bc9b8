/*
 * Turns the four raw $PBRSNP fields into cut and cleaned ProductData. From that data it derives
 * the model name, whether the track list is used, the instrument identity and the status line. The
 * other functions compare against the trimmed, upper-case product name that make_product_data
 * produces.
 */
#include "devices/flytec/product_data.h"

#include <array>
#include <cctype>
#include <utility>

namespace zk::flytec {

namespace {

std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

std::string trim(std::string text) {
    const auto first = text.find_first_not_of(' ');
    // A field made only of blanks trims to empty.
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string collapse_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A single leading blank survives, since only a blank that follows another blank is
        // dropped.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

ProductData make_product_data(std::string_view product, std::string_view pilot,
                              std::string_view serial, std::string_view version) {
    ProductData data;
    // Each field is cut to its width before blanks collapse, so the limit counts raw characters.
    data.product_name = trim(collapse_blanks(cut(product, 16)));
    for (char& c : data.product_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    data.pilot_name = collapse_blanks(cut(pilot, 40));
    data.serial_number = collapse_blanks(cut(serial, 7));
    data.software_version = collapse_blanks(cut(version, 6));
    return data;
}

std::string_view model_name(std::string_view product_name) {
    // Longer keys first where one contains another.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kModels{{
        {"5020", "5020"},
        {"5030", "5030"},
        {"6020", "6020"},
        {"6030", "6030"},
        {"COMPEO+", "Compeo+"},
        {"COMPEO", "Compeo"},
        {"COMPETINO+", "Competino+"},
        {"COMPETINO", "Competino"},
        {"GALILEO", "Galileo"},
    }};
    for (const auto& [key, name] : kModels) {
        // Substring search runs in table order, so "COMPETINO+" matches its own key before
        // "COMPETINO" can.
        if (product_name.find(key) != std::string_view::npos) return name;
    }
    return "Unknown";
}

bool uses_track_list(std::string_view product, std::string_view version) {
    // Versions compare character by character: "1.14" and "1.2" pass, while "1.13" does not.
    if (product == "COMPETINO" || product == "5020") return version > std::string_view("1.13");
    if (product == "COMPEO" || product == "5030" || product == "GALILEO") return version > std::string_view("2.19");
    // These later models use the track list whatever their version.
    return product == "COMPEO+" || product == "COMPETINO+" || product == "6020" || product == "6030";
}

InstrumentIdentity make_identity(const ProductData& product) {
    InstrumentIdentity identity;
    identity.instrument_name = cut(model_name(product.product_name), 16);
    identity.instrument_description =
        cut(product.product_name + " SN" + product.serial_number + " SW" + product.software_version, 80);
    identity.owner_tag = cut(std::string(model_name(product.product_name)) + ": " + product.serial_number, 50);
    return identity;
}

std::string device_line(const ProductData& product) {
    return product.product_name + ", SN" + product.serial_number + ", SW" + product.software_version;
}

}  // namespace zk::flytec
