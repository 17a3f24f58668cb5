#pragma once

// Numbered channels: files opened in mode "I", "O", "A" or "R", read as text
// lines and written as text, buffered; and printing to the console. Every
// failure raises its run-time error number at the place of the caller.

#include "number_text.h"
#include "run_error.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace rt {

// The target of a print that is not a channel.
inline constexpr int kConsole = 0;

void openChannel(std::string_view mode, int channel, std::string_view name,
                 Place place = Place::current());
// The next text line, without its line end; valid until the next operation
// on that channel.
std::string_view readLine(int channel, Place place = Place::current());
bool isAtEnd(int channel, Place place = Place::current());
// The loop "while not isAtEnd: readLine" in one call: false at the end,
// otherwise true with the next line in `line`.
bool nextLine(int channel, std::string_view& line, Place place = Place::current());
std::int64_t fileLength(int channel, Place place = Place::current());

void printText(int target, std::string_view text, bool lineEnd, Place place = Place::current());
void printNumber(int target, Counter value, bool lineEnd, Place place = Place::current());

// Closes the channels that are open; others are skipped.
void closeChannels(std::initializer_list<int> channels, Place place = Place::current());
void closeAllChannels(Place place = Place::current());

// The channels that are open, for the end sequence.
bool isOpen(int channel);

} // namespace rt
