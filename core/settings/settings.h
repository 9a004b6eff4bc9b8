// The program's persisted settings: a fixed table of named values (texts or
// 32-bit numbers) with defaults, loaded at start and saved at close.
//
// Storage is an INI file, by default $XDG_CONFIG_HOME/zentrak/zentrak.ini; a
// system-wide file (/etc/xdg/zentrak/zentrak.ini) supplies the values of a user
// who has no file yet. Only values that changed since they were loaded are
// written back, except for a new file, which gets every value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

enum class SettingType { Text, Number };

struct SettingDef {
    const char* name;
    SettingType type;
    int size;  // maximum text length (terminator included) for texts
    const char* text_default;
    int32_t number_default;
};

// The table, in its stored order.
const std::vector<SettingDef>& setting_table();

class Settings {
public:
    Settings();  // every value at its default

    // Reading or writing a name that is not in the table is a programming error:
    // it aborts in debug builds and yields 0 / "" otherwise.
    int32_t number(std::string_view name) const;
    const std::string& text(std::string_view name) const;
    void set_number(std::string_view name, int32_t value);
    void set_text(std::string_view name, std::string_view value);  // cut to the size

    // Loads from user_file, or from system_file when user_file does not exist yet.
    // Returns 0, or -1 with the reason in error when the user file cannot be read.
    int load(const std::string& user_file, const std::string& system_file, std::string& error);
    // Writes the values that differ from what was loaded (every value for a new file).
    // Returns 0, or -1 with the reason in error. The file is replaced atomically.
    int save(std::string& error);

    // Default locations, following the XDG rules.
    static std::string default_user_file();
    static std::string default_system_file();

    const std::string& file() const { return file_; }

private:
    struct Value {
        std::string text;
        int32_t number = 0;
        std::string stored_text;  // last stored copy
        int32_t stored_number = 0;
        bool stored = false;
    };
    int index_of(std::string_view name) const;
    void assign_from_text(std::size_t i, std::string_view raw, bool mark_stored);

    std::vector<Value> values_;
    std::string file_;
    bool file_is_new_ = true;
};

// The user's home folder, used where settings default to a documents folder.
std::string home_folder();

}  // namespace zk
