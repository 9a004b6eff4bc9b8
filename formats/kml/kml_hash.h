// The keyed track hash of the logbook files: SHA-1 over the key text followed
// by the track's texts, printed as 40 upper-case hexadecimal digits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace zk {

class Settings;

inline constexpr std::size_t kKmlKeyLength = 17;
inline constexpr std::size_t kKmlHashLength = 40;

// The stored key constant (the setting "KmlHashKey").
std::string kml_key_constant(const Settings& settings);

class KmlHash {
public:
    KmlHash();
    ~KmlHash();
    KmlHash(const KmlHash&) = delete;
    KmlHash& operator=(const KmlHash&) = delete;

    // Starts a hash with the key text built from the stored constant: each
    // character's code plus its position.
    void begin(std::string_view key_constant);
    void add(std::string_view text);
    // The 40 digits; empty when the hash could not be computed.
    std::string end();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
    bool ok_ = false;
};

}  // namespace zk
