#include "doscmd/dir_command.h"

#include "common/file_name.h"
#include "common/host_error_text.h"
#include "doscmd/dos_names.h"
#include "doscmd/messages.h"
#include "doscmd/report.h"

#include "common/host/file.h"
#include "common/host/path.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace doscmd {

namespace {

struct Request {
  std::string pattern = "*";
  bool bare = false;
};

// Words of two bytes that start with "/" are switches; any other word is
// the pattern, so that a path such as "/tmp/*.orv" stays a pattern.
std::optional<Request> readRequest(std::span<const std::string> arguments) {
  Request request;
  bool havePattern = false;
  for (const std::string& argument : arguments) {
    // A lone "/" has one byte, so it is a pattern and not a switch.
    if (argument.size() == 2 && argument[0] == '/') {
      if (!rt::equalIgnoringCase(argument, "/b")) {
        reportError(text::kInvalidSwitch, argument);
        return std::nullopt;
      }
      request.bare = true;
    } else if (havePattern) {
      reportError(text::kTooManyParameters, argument);
      return std::nullopt;
    } else {
      request.pattern = argument;
      havePattern = true;
    }
  }
  return request;
}

struct Place {
  std::string directory;
  std::string pattern; // of the names in it
};

// Splits the pattern into the folder to read and the wildcard for its names. The whole pattern is
// tried as a folder first: "logs" lists the content of an existing folder of that name, and
// otherwise looks for a file "logs" in the current one.
Place placeOf(std::string_view pattern) {
  std::string whole = host::resolveName(pattern);
  if (host::isDirectory(whole))
    return {whole, "*"};
  if (!host::hasDirectoryPart(pattern))
    return {".", std::string(pattern)};
  std::string names(host::nameOf(pattern));
  // With nothing after the folder part, all names match.
  return {host::resolveName(host::parentOf(pattern)), names.empty() ? "*" : names};
}

std::string rightAligned(std::int64_t number, std::size_t width) {
  std::string digits = std::to_string(number);
  // The test keeps the unsigned subtraction from wrapping: 5 digits in width 14 get 9 blanks, and
  // a number wider than the column is printed whole.
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

std::string bareListing(const std::vector<std::string>& names) {
  std::string listing;
  for (const std::string& name : names) {
    listing += name;
    listing += text::kLineEnd;
  }
  return listing;
}

bool fullListing(const Place& place, const std::vector<std::string>& names, std::string& listing) {
  listing = std::string(text::kDirectoryOf) + host::absolutePath(place.directory);
  listing += text::kLineEnd;
  listing += text::kLineEnd;
  std::int64_t total = 0;
  for (const std::string& name : names) {
    host::Result<host::FileStamp> stamp = host::stampOf(host::joinPath(place.directory, name));
    if (!stamp) {
      reportError(rt::hostErrorText(stamp.error()), name);
      return false;
    }
    total += stamp->size;
    listing += rightAligned(stamp->size, 14) + " " + name + std::string(text::kLineEnd);
  }
  listing += rightAligned(static_cast<std::int64_t>(names.size()), 10) + std::string(text::kFiles);
  listing += rightAligned(total, 15) + std::string(text::kBytes) + std::string(text::kLineEnd);
  return true;
}

} // namespace

int dirCommand(std::span<const std::string> arguments, host::NativeHandle output) {
  std::optional<Request> request = readRequest(arguments);
  if (!request)
    return kStatusFailure;
  Place place = placeOf(request->pattern);
  host::Result<std::vector<std::string>> listed = host::listDirectory(place.directory);
  if (!listed) {
    reportError(rt::hostErrorText(listed.error()), place.directory);
    return kStatusFailure;
  }
  std::vector<std::string> names = std::move(*listed);
  std::erase_if(names, [&](const std::string& name) {
    return !rt::isListedName(name) || !matchesWildcard(place.pattern, name) ||
           host::entryKind(host::joinPath(place.directory, name)) != host::EntryKind::Regular;
  });
  if (names.empty()) {
    reportError(rt::hostErrorText(host::ErrorKind::NotFound));
    return kStatusFailure;
  }
  // std::string compares its bytes as unsigned values: byte order.
  std::sort(names.begin(), names.end());
  std::string listing;
  if (request->bare)
    listing = bareListing(names);
  else if (!fullListing(place, names, listing))
    return kStatusFailure;
  return writeOutput(output, listing);
}

} // namespace doscmd
