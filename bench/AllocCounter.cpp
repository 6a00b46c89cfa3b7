// Counts the heap allocations of each thread of the bench binary. The binary's own malloc,
// calloc and realloc take the place of the C library's for the whole process (operator new and
// the log library included), count, and hand over to the C library's allocator.
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace tpbench {

// Initial-exec TLS: reaching it never allocates, so it is safe inside malloc itself.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t tAllocations = 0;

uint64_t ThreadAllocations() {
    return tAllocations;
}

}  // namespace tpbench

extern "C" {

void* malloc(size_t size) noexcept {
    ++tpbench::tAllocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    ++tpbench::tAllocations;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
    ++tpbench::tAllocations;
    return __libc_realloc(pointer, size);
}

}  // extern "C"
