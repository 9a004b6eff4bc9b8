/*
 * Turns one line of text from a command-server client into a ServerCommand. parse_server_command
 * checks the "$Zentrak " prefix, then walks the blank-separated "/name=value" pairs and hands each
 * one to apply. apply converts the value with unsigned_value, or looks it up in the GPS table
 * through server_gps_protocol, and stores it in the matching optional field. The first failure
 * stops parsing, leaves its text in error and returns -1. For example, "$Zentrak /gps=iqcompeo
 * /com=3" gives protocol kProtocolFlytec and com 3, and leaves abort and track empty.
 */
#include "app/server/server_command.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/jobs/device_job.h"

namespace zk {

namespace {

// The lookup walks this list in order and compares bytes exactly, so "Garmin" or "GARMIN" is an
// unknown type; only four of these protocols pass server_protocol_runnable.
constexpr std::array<std::pair<std::string_view, int>, 14> kGpsTypes{{
    {"flymaster", kProtocolFlymaster},
    {"iqcompeo", kProtocolFlytec},
    {"garmin", kProtocolGarminSerial},
    {"garminusb", kProtocolGarminUsb},
    {"logit", kProtocolLogIt},
    {"topnav", kProtocolTopNavigator},
    {"mlr", kProtocolMlr},
    {"graviter", kProtocolGraviter},
    {"magellan", kProtocolMagellan},
    {"xctrainer", kProtocolXcTrainer},
    {"xct_mxp", kProtocolXcTrainerMxp},
    {"dsx", kProtocolDsx},
    {"iqbasic", kProtocolIqBasic},
    {"mtk", kProtocolMtk},
}};

// Unsigned decimal with blanks allowed around it; empty is 0 when allowed.
bool unsigned_value(std::string_view text, bool empty_is_zero, uint32_t& out) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // An unquoted empty value is already rejected by the parser, so only a quoted value such as
    // com="" or com="  " reaches this: com takes it as 0, while abort and track fail.
    if (text.empty()) {
        out = 0;
        return empty_is_zero;
    }
    // The end-pointer check rejects trailing text such as "3x" or an inner blank as in "1 2"; a
    // sign or a value above 4294967295 also fails.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && ptr == text.data() + text.size();
}

// Returns 0, or -1 with error set; the field is changed only on success, and a repeated name
// overwrites the earlier value.
int apply(std::string_view name, std::string_view value, ServerCommand& command, std::string& error) {
    uint32_t number = 0;
    if (name == "com") {
        if (!unsigned_value(value, true, number)) {
            error = "Bad COM port value";
            return -1;
        }
        command.com = number;
    } else if (name == "gps") {
        const int protocol = server_gps_protocol(value);
        if (protocol == kServerNoProtocol) {
            error = "Unrecognized GPS type";
            return -1;
        }
        command.protocol = protocol;
    } else if (name == "abort") {
        if (!unsigned_value(value, false, number)) {
            error = "Bad abort value";
            return -1;
        }
        command.abort = number;
    } else if (name == "track") {
        if (!unsigned_value(value, false, number)) {
            error = "Bad track select";
            return -1;
        }
        command.track = number;
    } else {
        error = "Unrecognized parameter";
        return -1;
    }
    return 0;
}

}  // namespace

int server_gps_protocol(std::string_view value) {
    for (const auto& [name, protocol] : kGpsTypes) {
        if (name == value) return protocol;
    }
    return kServerNoProtocol;
}

bool server_protocol_runnable(int protocol) {
    return protocol == kProtocolFlymaster || protocol == kProtocolFlytec || protocol == kProtocolGarminSerial ||
           protocol == kProtocolGarminUsb;
}

// The caller's error string is written only on failure.
int parse_server_command(std::string_view text, ServerCommand& command, std::string& error) {
    // Clearing first means a failed parse never leaves fields from an earlier command, and
    // parameters that are not given stay empty.
    command = ServerCommand{};
    if (!text.starts_with(kServerCommandPrefix)) {
        error = "$Zentrak Error Bad command identifier";
        return -1;
    }
    std::size_t i = kServerCommandPrefix.size();
    const std::size_t n = text.size();
    while (true) {
        while (i < n && text[i] == ' ') ++i;
        // Text ending here, after any blanks, is a success, so a bare "$Zentrak " returns 0 with
        // every field empty.
        if (i >= n) return 0;
        if (text[i] != '/') {
            error = "Missing parameter start '/'";
            return -1;
        }
        const std::size_t name_start = ++i;
        while (i < n && text[i] != '=' && text[i] != ' ') ++i;
        // A blank or the end of text before '=' fails, so "/com 3" is rejected; an empty name, as
        // in "/=3", passes here and is then refused by apply as unrecognized.
        if (i >= n || text[i] != '=') {
            error = "Missing parameter assignment character '='";
            return -1;
        }
        const std::string_view name = text.substr(name_start, i - name_start);
        ++i;
        std::string_view value;
        // A quoted value may hold blanks and ends at the next quote, with no escapes; text stuck
        // to the closing quote, as in /com="3"x, fails on the next pass as a missing '/'.
        if (i < n && text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                error = "Missing '\"'";
                return -1;
            }
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ' ') ++i;
            value = text.substr(start, i - start);
            if (value.empty()) {
                error = "Missing parameter value";
                return -1;
            }
        }
        if (apply(name, value, command, error) != 0) return -1;
    }
}

}  // namespace zk
