#pragma once
// Makes one allocation fail on purpose: this test program replaces the global
// operator new, which throws std::bad_alloc for the first allocation on this
// thread after failNext().

namespace failingallocation {

void failNext();

}  // namespace failingallocation
