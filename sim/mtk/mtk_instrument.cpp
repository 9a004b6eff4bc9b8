/*
 * Plays an MTK logger for the emulator. on_line accepts only sentences whose XOR checksum matches,
 * records their bodies, and dispatches on the $PMTK182 subcommand, answering each with a PMTK001
 * acknowledgement. Status queries read the config; subcommands 4 and 5 set the logging flag, 6
 * erases the image after a delay, and 7 streams a byte range of the image through send_memory.
 * Changes to the logging flag and the image are made under mutex_, which the accessors take too.
 */
#include "sim/mtk/mtk_instrument.h"
#include "sim/mtk/register.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace zk::sim {

namespace {

constexpr std::size_t kDataPerSentence = 0x800;

// Always returns at least one part and keeps empty fields, so "a,,b" gives a, empty, b; on_line
// relies on this when reading f[0].
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

// Takes the body between the first '$' and the last '*' and returns it only when the two
// characters after '*' are the hex XOR of the body; otherwise it returns an empty view, which
// on_line drops. The view points into line.
std::string_view checked_body(std::string_view line) {
    const std::size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return {};
    line.remove_prefix(dollar);
    const std::size_t star = line.rfind('*');
    if (star == std::string_view::npos || line.size() < star + 3) return {};
    const std::string_view body = line.substr(1, star - 1);
    uint8_t sum = 0;
    for (const char c : body) sum ^= static_cast<uint8_t>(c);
    const auto given = std::strtoul(std::string(line.substr(star + 1, 2)).c_str(), nullptr, 16);
    return given == sum ? body : std::string_view{};
}

unsigned long hex(std::string_view text) { return std::strtoul(std::string(text).c_str(), nullptr, 16); }

// ack("182", "6") gives PMTK001,182,6,3.
std::string ack(std::string_view command, std::string_view sub) {
    std::string body = "PMTK001," + std::string(command);
    if (!sub.empty()) body += "," + std::string(sub);
    return body + ",3";
}

}  // namespace

MtkInstrument::MtkInstrument(MtkConfig config) : config_(std::move(config)) {}

bool MtkInstrument::logging() const {
    std::lock_guard lock(mutex_);
    return config_.logging;
}

std::size_t MtkInstrument::used() const {
    std::lock_guard lock(mutex_);
    return config_.image.used;
}

std::vector<std::string> MtkInstrument::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void MtkInstrument::on_line(Emulator& link, std::string_view line) {
    if (config_.silent) return;
    const std::string_view body = checked_body(line);
    if (body.empty()) return;
    {
        std::lock_guard lock(mutex_);
        commands_.emplace_back(body);
    }
    const auto f = split(body, ',');
    // The firmware query gets PMTK705 with release and model, and no acknowledgement.
    if (f[0] == "PMTK605") {
        link.send_nmea("PMTK705," + config_.release + ",0001," + config_.model + ",");
        return;
    }
    if (f[0] != "PMTK182" || f.size() < 2) {
        // Other PMTK commands, and a bare PMTK182, are acknowledged by their number (PMTK251,...
        // gives PMTK001,251,3); bodies not starting with PMTK get nothing.
        if (f[0].size() > 4 && f[0].substr(0, 4) == "PMTK") link.send_nmea(ack(f[0].substr(4), ""));
        return;
    }
    const std::string_view sub = f[1];
    char text[64];
    if (sub == "2" && f.size() >= 3) {
        const std::string_view what = f[2];
        unsigned long value = 0;
        // Item 7 gives the logging flag as 2 or 0, item 8 the bytes used and item 2 the format,
        // both as eight hex digits; any other item answers 0 in decimal.
        if (what == "7") value = config_.logging ? 0x02 : 0x00;
        if (what == "8") value = config_.image.used;
        if (what == "2") value = kMtkFormat;
        if (what == "8" || what == "2") {
            std::snprintf(text, sizeof text, "PMTK182,3,%s,%08lX", std::string(what).c_str(), value);
        } else {
            std::snprintf(text, sizeof text, "PMTK182,3,%s,%lu", std::string(what).c_str(), value);
        }
        link.send_nmea(text);
        link.send_nmea(ack("182", "2"));
    } else if (sub == "4" || sub == "5") {
        {
            std::lock_guard lock(mutex_);
            config_.logging = sub == "4";
        }
        link.send_nmea(ack("182", sub));
    } else if (sub == "6") {
        // The erase and its acknowledgement follow only after this delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(config_.erase_ms));
        {
            std::lock_guard lock(mutex_);
            std::fill(config_.image.bytes.begin(), config_.image.bytes.end(), 0xFF);
            config_.image.used = 0;
        }
        link.send_nmea(ack("182", "6"));
    } else if (sub == "7" && f.size() >= 4) {
        // Offset and length are hex; every data sentence goes out before the acknowledgement.
        send_memory(link, hex(f[2]), hex(f[3]));
        link.send_nmea(ack("182", "7"));
    } else {
        link.send_nmea(ack("182", sub));
    }
}

void MtkInstrument::send_memory(Emulator& link, std::size_t offset, std::size_t length) {
    // Armed on the first read only and never reset, so the limit is set once for the instrument's
    // life.
    if (config_.hang_up_after_bytes >= 0 && !hang_up_armed_) {
        hang_up_armed_ = true;
        link.hang_up_after(static_cast<std::size_t>(config_.hang_up_after_bytes));
    }
    const std::vector<uint8_t>& memory = config_.image.bytes;
    // Chunks of 0x800 bytes, each 4096 hex characters: offset 0 with length 0x900 gives sentences
    // at 00000000 and 00000800, the second carrying 0x100 bytes. Addresses past the image read as
    // 0xFF.
    for (std::size_t at = offset; at < offset + length; at += kDataPerSentence) {
        const std::size_t n = std::min(kDataPerSentence, offset + length - at);
        char head[40];
        std::snprintf(head, sizeof head, "PMTK182,8,%08zX,", at);
        std::string body = head;
        body.reserve(body.size() + 2 * n);
        for (std::size_t k = at; k < at + n; ++k) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", k < memory.size() ? memory[k] : 0xFF);
            body += pair;
        }
        // Faults match only a chunk's exact start offset and are cleared once used, so a repeated
        // request for that chunk goes out normally.
        if (static_cast<long>(at) == config_.stall_chunk_at) {
            config_.stall_chunk_at = -1;
            link.stall_next(config_.stall_ms);
        }
        if (static_cast<long>(at) == config_.corrupt_chunk_at) {
            config_.corrupt_chunk_at = -1;
            link.corrupt_next_checksum();
        }
        link.send_nmea(body);
    }
}

std::unique_ptr<Instrument> make_mtk_instrument() {
    MtkConfig config;
    config.image = make_mtk_image(fixes_from_environment("ZK_MTK_FLIGHT"));
    if (const char* v = std::getenv("ZK_MTK_CORRUPT_RECORD")) {
        unsigned long sector = 0, record = 0;
        // Needs both numbers, and anything else leaves the image untouched; the damage is done
        // before the instrument exists, so an erase wipes it too.
        if (std::sscanf(v, "%lu:%lu", &sector, &record) == 2) corrupt_mtk_record(config.image, sector, record);
    }
    auto env_long = [](const char* name, long fallback) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0' ? std::atol(v) : fallback;
    };
    config.corrupt_chunk_at = env_long("ZK_MTK_CORRUPT_CHUNK", -1);
    config.stall_chunk_at = env_long("ZK_MTK_STALL_CHUNK", -1);
    config.stall_ms = static_cast<int>(env_long("ZK_MTK_STALL_MS", 2500));
    config.hang_up_after_bytes = env_long("ZK_MTK_HANG_UP_AFTER", -1);
    return std::make_unique<MtkInstrument>(std::move(config));
}

}  // namespace zk::sim
