#include "analysis/optimise/large_table.h"

#include <sys/mman.h>

#include <cstdint>

namespace zk::detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void LargeTableRelease::operator()(void* /*table*/) const {
    if (mapping != nullptr) {
        munmap(mapping, length);
    }
}

std::unique_ptr<void, LargeTableRelease> map_large_table(size_t bytes) {
    if (bytes == 0) {
        bytes = 1;
    }
    // Room to start the table on a huge page boundary.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes || rounded + kHugePage < rounded) {
        return {nullptr, LargeTableRelease{}};
    }
    const size_t length = rounded + kHugePage;
    void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return {nullptr, LargeTableRelease{}};
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(mapping);
    void* table = reinterpret_cast<void*>((base + kHugePage - 1) / kHugePage * kHugePage);
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the table works the same, just slower to
    // fill. The tail is rounded up to a whole huge page as well: a small page
    // costs a fault of its own, and faults, not the memory, are what count
    // for tables that are filled once.
    madvise(table, rounded, MADV_HUGEPAGE);
#endif
    return {table, LargeTableRelease{mapping, length}};
}

}  // namespace zk::detail
