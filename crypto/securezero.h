// Clearing of key material that the compiler may not drop as a dead store.
#pragma once

#include <cstddef>

void secureZero(void* p, std::size_t n);
