/*
 * Settings keeps one Value per entry of setting_table(), at the same index, so index_of gives a
 * position into both. The constructor fills defaults; load reads name=value lines from the user
 * file, or from the system file for a new user, and marks values read from the user file as
 * stored. save merges changed values into the lines the file already holds and replaces it through
 * a temporary file, then marks every value stored so a later save writes only new changes.
 */
#include "core/settings/settings.h"


#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zk {

namespace {

// A static empty string lets text() return a reference for an unknown name.
const std::string kEmpty;
constexpr const char* kSection = "[Zentrak]";

// Values are stored one per line; backslash, CR and LF are escaped.
std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the end is kept; an unknown escape such as backslash-t yields just
        // "t".
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string expand_home(const char* text) {
    // Only the exact text "~" is replaced; "~/x" stays as written.
    return std::string_view(text) == "~" ? home_folder() : std::string(text);
}

}  // namespace

std::string home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives "/".
    return home != nullptr && *home != '\0' ? std::string(home) : std::string("/");
}

Settings::Settings() {
    const auto& table = setting_table();
    values_.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        values_[i].text = table[i].type == SettingType::Text ? expand_home(table[i].text_default) : "";
        values_[i].number = table[i].number_default;
    }
}

int Settings::index_of(std::string_view name) const {
    const auto& table = setting_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (name == table[i].name) {
            return static_cast<int>(i);
        }
    }
    // In builds without assertions this returns -1, which every caller below checks.
    assert(!"unknown setting name");
    return -1;
}

int32_t Settings::number(std::string_view name) const {
    const int i = index_of(name);
    return i < 0 ? 0 : values_[static_cast<std::size_t>(i)].number;
}

const std::string& Settings::text(std::string_view name) const {
    const int i = index_of(name);
    return i < 0 ? kEmpty : values_[static_cast<std::size_t>(i)].text;
}

void Settings::set_number(std::string_view name, int32_t value) {
    const int i = index_of(name);
    if (i >= 0) {
        values_[static_cast<std::size_t>(i)].number = value;
    }
}

void Settings::set_text(std::string_view name, std::string_view value) {
    const int i = index_of(name);
    if (i < 0) {
        return;
    }
    // size counts a terminator, so IgcContestId with size 4 keeps at most 3 characters.
    const auto max = static_cast<std::size_t>(setting_table()[static_cast<std::size_t>(i)].size - 1);
    values_[static_cast<std::size_t>(i)].text = std::string(value.substr(0, max));
}

void Settings::assign_from_text(std::size_t i, std::string_view raw, bool mark_stored) {
    const auto& def = setting_table()[i];
    Value& v = values_[i];
    if (def.type == SettingType::Text) {
        // The text is cut after unescaping, so the limit applies to the real characters.
        v.text = unescape(raw).substr(0, static_cast<std::size_t>(def.size - 1));
    } else {
        char* end = nullptr;
        const std::string s(raw);
        // Text after the digits is ignored: "12abc" reads as 12.
        const long long n = std::strtoll(s.c_str(), &end, 10);
        if (end == s.c_str()) {
            return;  // unreadable number: the default stays
        }
        v.number = static_cast<int32_t>(n);
    }
    // Recording the loaded value as the stored copy lets save skip values that did not change.
    if (mark_stored) {
        v.stored = true;
        v.stored_text = v.text;
        v.stored_number = v.number;
    }
}

int Settings::load(const std::string& user_file, const std::string& system_file, std::string& error) {
    file_ = user_file;
    std::error_code ec;
    // An error while checking existence counts as no user file.
    file_is_new_ = !std::filesystem::exists(user_file, ec);
    const std::string& source = file_is_new_ ? system_file : user_file;
    std::ifstream in(source);
    // A user file that exists but cannot be opened is an error; a new user with no system file
    // simply keeps the defaults.
    if (!in) {
        if (!file_is_new_) {
            error = "Cannot read " + user_file;
            return -1;
        }
        return 0;  // no file anywhere: defaults
    }
    const auto& table = setting_table();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto eq = line.find('=');
        // Section headers, comments and lines without "=" are skipped; a name not in the table
        // matches nothing below, and a repeated name takes its last line.
        if (line.empty() || line[0] == '[' || line[0] == ';' || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        // The name ends at the first "=", so a value may itself contain "=".
        const std::string_view key(line.data(), eq);
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (key == table[i].name) {
                // Values from the system file are defaults, not stored copies.
                assign_from_text(i, std::string_view(line).substr(eq + 1), !file_is_new_);
                break;
            }
        }
    }
    return 0;
}

int Settings::save(std::string& error) {
    // Saving without a prior load writes to the default user location.
    if (file_.empty()) {
        file_ = default_user_file();
    }
    const auto& table = setting_table();
    // Start from what the file holds now so that values we do not write stay.
    std::vector<std::string> lines;
    {
        std::ifstream in(file_);
        std::string line;
        while (in && std::getline(in, line)) {
            lines.push_back(line);
        }
    }
    // A missing or empty file starts with the section header.
    if (lines.empty()) {
        lines.emplace_back(kSection);
    }
    bool changed = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        Value& v = values_[i];
        const bool text = table[i].type == SettingType::Text;
        // A value that was never stored always differs, so for a new file every value is written.
        const bool differs = !v.stored || (text ? v.text != v.stored_text : v.number != v.stored_number);
        if (!file_is_new_ && v.stored && !differs) {
            continue;
        }
        if (!file_is_new_ && !v.stored) {
            // A value the file did not hold: write it only if it left its default.
            const bool is_default = text ? v.text == expand_home(table[i].text_default)
                                         : v.number == table[i].number_default;
            if (is_default) {
                continue;
            }
        }
        const std::string entry =
            std::string(table[i].name) + "=" + (text ? escape(v.text) : std::to_string(v.number));
        // The "=" in the prefix keeps "Port=" from matching a "PortName=" line; only the first
        // matching line is replaced, and other lines keep their place.
        const std::string prefix = std::string(table[i].name) + "=";
        bool replaced = false;
        for (auto& line : lines) {
            if (line.rfind(prefix, 0) == 0) {
                line = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            lines.push_back(entry);
        }
        changed = true;
    }
    // When nothing is written and the file already exists, it is left untouched.
    if (!changed && !file_is_new_) {
        return 0;
    }
    std::error_code ec;
    // A failure here is not reported itself; it shows up when the temporary file cannot be
    // written.
    std::filesystem::create_directories(std::filesystem::path(file_).parent_path(), ec);
    // Writing a temporary file and renaming it over the old one leaves the old file intact if the
    // write fails.
    const std::string temp = file_ + ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& line : lines) {
            out << line << '\n';
        }
        out.flush();
        if (!out) {
            error = "Cannot write " + temp;
            std::remove(temp.c_str());
            return -1;
        }
    }
    if (std::rename(temp.c_str(), file_.c_str()) != 0) {
        error = "Cannot replace " + file_;
        std::remove(temp.c_str());
        return -1;
    }
    for (auto& v : values_) {
        v.stored = true;
        v.stored_text = v.text;
        v.stored_number = v.number;
    }
    // From now on save writes only values that differ from the stored copies.
    file_is_new_ = false;
    return 0;
}

std::string Settings::default_user_file() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to the .config folder in the home folder.
    const std::string base = xdg != nullptr && *xdg != '\0' ? std::string(xdg) : home_folder() + "/.config";
    return base + "/zentrak/zentrak.ini";
}

std::string Settings::default_system_file() {
    return "/etc/xdg/zentrak/zentrak.ini";
}

}  // namespace zk
