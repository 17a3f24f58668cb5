#pragma once

// A bit map of the bytes of a block up to a given value, made at the widest
// vector width that the processor has.

#include <cstddef>
#include <cstdint>

namespace host {

// Sets bit i % 64 of bits[i / 64] exactly when data[i] is at most `highest`,
// for the `words` times 64 bytes at `data`.
void markBytesUpTo(unsigned char highest, const char* data, std::size_t words, std::uint64_t* bits);

} // namespace host
