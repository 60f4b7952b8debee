#include "FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool failing = false;

void* allocate(std::size_t size) {
    if (failing) {
        failing = false;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

}  // namespace

namespace failingallocation {

void failNext() { failing = true; }

}  // namespace failingallocation

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
