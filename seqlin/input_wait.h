#pragma once

// Waiting for input that may never come (a pipe or terminal that stays
// open) without missing a break request: a blocking read of the host would
// not return on a break.

namespace seqlin {

// Returns true once a read of `handle` would not block (bytes, the end of
// the input, or an error to report), false as soon as a break was
// requested.
bool waitForInput(int handle);

} // namespace seqlin
