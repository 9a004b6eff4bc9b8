/*
 * Computes the keyed track hash with OpenSSL's EVP digest interface. begin restarts the context
 * and feeds the shifted key, add feeds each text in call order, and end prints the digest. The
 * single ok_ flag records whether every step has succeeded so far; once it is false, add does
 * nothing and end returns an empty string.
 */
#include "formats/kml/kml_hash.h"

#include <openssl/evp.h>

#include <array>

#include "core/settings/settings.h"

namespace zk {

std::string kml_key_constant(const Settings& settings) { return settings.text("KmlHashKey"); }

void KmlHash::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

KmlHash::KmlHash() : ctx_(EVP_MD_CTX_new()) {}
KmlHash::~KmlHash() = default;

void KmlHash::begin(std::string_view key_constant) {
    ok_ = ctx_ != nullptr && EVP_DigestInit_ex(ctx_.get(), EVP_sha1(), nullptr) == 1;
    std::array<char, kKmlKeyLength> key{};
    // Only the first kKmlKeyLength (17) characters are used: a longer constant is cut to 17, and a
    // shorter one keeps its own length.
    const std::size_t length = key_constant.size() < key.size() ? key_constant.size() : key.size();
    for (std::size_t i = 0; i < length; ++i) {
        key[i] = static_cast<char>(static_cast<unsigned char>(key_constant[i]) + i);
    }
    add(std::string_view(key.data(), length));
    key.fill(0);
}

void KmlHash::add(std::string_view text) {
    if (ok_ && !text.empty()) {
        ok_ = EVP_DigestUpdate(ctx_.get(), text.data(), text.size()) == 1;
    }
}

std::string KmlHash::end() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1 || length != 20) {
        ok_ = false;
        return {};
    }
    // end clears ok_ even on success, so a later add or end without a new begin yields nothing.
    ok_ = false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kKmlHashLength);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace zk
