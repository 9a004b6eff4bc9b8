// Zero-filled tables of several megabytes (the distance matrix and the tables
// derived from it), backed by huge pages where the kernel offers them: filled
// once per run, they would otherwise cost a page fault every 4 kB.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace zk {

namespace detail {

struct LargeTableRelease {
    void* mapping = nullptr;
    size_t length = 0;
    void operator()(void* table) const;
};

// Maps `bytes` of zeroed memory; null when the memory cannot be had.
std::unique_ptr<void, LargeTableRelease> map_large_table(size_t bytes);

}  // namespace detail

template <typename T>
class LargeTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargeTable() = default;
    // Allocates `count` zeroed elements; returns false (and holds nothing) when that fails.
    bool allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) {
            memory_.reset();
            count_ = 0;
            return false;
        }
        memory_ = detail::map_large_table(count * sizeof(T));
        count_ = memory_ ? count : 0;
        return memory_ != nullptr;
    }
    T* data() { return static_cast<T*>(memory_.get()); }
    const T* data() const { return static_cast<const T*>(memory_.get()); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    size_t size() const { return count_; }

private:
    std::unique_ptr<void, detail::LargeTableRelease> memory_;
    size_t count_ = 0;
};

}  // namespace zk
