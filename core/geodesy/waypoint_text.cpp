/*
 * Turns free text into waypoint identifiers and comments: two identifier readers that differ in
 * blank handling and in how they treat characters outside '-', 0-9 and A-Z, plus a comment
 * cleaner. Both identifier readers build into a local string and assign out only on success.
 */
#include "core/geodesy/waypoint_text.h"

#include "core/model/waypoint.h"

namespace zk {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool id_char(char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool lower(char c) { return c >= 'a' && c <= 'z'; }
char raise(char c) { return static_cast<char>(c - 'a' + 'A'); }

}  // namespace

int normalise_waypoint_id(std::string_view text, bool strict, std::string& out) {
    std::size_t pos = 0;
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos == text.size()) return -1;

    std::string id;
    // Lenient example: "  ab-1 x" skips the blanks, raises a and b, keeps '-' and '1', stops at
    // the blank and yields "AB-1"; strict mode returns -2 at the 'a'.
    while (pos < text.size() && id.size() < kWaypointIdMax && !is_blank(text[pos])) {
        const char c = text[pos++];
        if (id_char(c)) {
            id += c;
        } else if (strict) {
            return -2;
        } else {
            id += lower(c) ? raise(c) : '-';
        }
    }
    if (strict) {
        while (pos < text.size() && is_blank(text[pos])) ++pos;
        if (pos != text.size()) return -2;
    }
    out = std::move(id);
    return 0;
}

int parse_waypoint_id(std::string_view text, std::string& out) {
    if (text.empty() || text.size() > kWaypointIdMax) return -1;
    std::string id;
    for (const char c : text) {
        if (id_char(c)) {
            id += c;
        } else if (lower(c)) {
            id += raise(c);
        } else {
            return -1;
        }
    }
    out = std::move(id);
    return 0;
}

std::string normalise_comment(std::string_view text) {
    // Cutting comes before the replacement and the trimming, so "Hill top!  " becomes "Hill top-".
    std::string out(text.substr(0, kWaypointCommentMax));
    for (char& c : out) {
        const bool letter = (c >= 'A' && c <= 'Z') || lower(c);
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ') c = '-';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace zk
