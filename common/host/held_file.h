#pragma once

// A log that a repair holds while the command interpreter's copy puts a new
// version at its name. The held original keeps its bytes whatever the copy
// does to the name, and goes back at the name only in place of the copy's
// own result, never of another file. How that is done is the host's: where
// the copy takes the name from the original by an exchange, the original
// keeps its name until then; where the copy writes into the file at the
// name, the original first moves aside to a name of its own.

#include "common/host/file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

class HeldFile {
public:
  HeldFile() = default;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  // A hold that neither let the original go nor put it back leaves it at
  // its name; one that had moved it aside, and was not told where it went
  // since (a run that ends while the copy runs or is judged: by a report, a
  // break, any end that unwinds), puts it back at its free name, or into a
  // file of its own beside another file that took the name, where a later
  // run finds it.
  ~HeldFile();

  // Opens the file at `path` for reading and holds it. Busy when another
  // program has it open for writing, where the host can tell; HeldOpen
  // where the host sees another program hold it open in a way that would
  // keep the repair from it, where the original moves aside: without
  // sharing that.
  Result<void> hold(const std::string& path);
  NativeHandle handle() const { return file_.native(); }

  // Right before the copy: Replaced when the name no longer denotes the
  // held file, Busy or HeldOpen as for hold(), BackupNameTaken when the
  // name the original moves aside to is taken. Afterwards the name is as
  // the host's copy needs it. Where the original moved aside and another
  // file took the free name at once, that file stays: Replaced, and
  // keptAt() names the file of its own that the original then went to.
  Result<void> beforeCopy();
  // The copy's result stands: the original is let go.
  Result<void> release();
  // Puts the original back at the name in place of the file `landed`
  // (taken over; not open: the name is free), followed by the bytes that
  // `landed` holds from `appendedFrom` on, with every attribute of the
  // original. Replaced when another file bears the name: that file stays.
  // When the original could not go back, keptAt() names the file that
  // holds all its bytes, if one could be written. A file that another
  // program put at the name meanwhile and that could not be given the name
  // back is named by displaced().
  Result<void> putBack(FileHandle landed, std::int64_t appendedFrom);
  // Leaves the original's bytes in a file of their own beside the name,
  // which another file bears, and gives its path. Both such files belong
  // to the original's owner where this process may give them away, and
  // give no access that the original does not give.
  Result<std::string> keepAside();
  // The file of its own that holds all the original's bytes, where the
  // last beforeCopy() or putBack() left them there; empty when none.
  const std::string& keptAt() const { return kept_; }
  // Where another program's file lies that the put-back took the name
  // from; empty when none.
  const std::string& displaced() const { return displaced_; }

private:
  // On a host whose originals move aside for the copy: the original goes
  // into plain view, into a file of its own, or else the backup where it
  // lies is named as it is.
  void showOriginal();

  std::string path_;
  FileHandle file_;
  std::string kept_;
  std::string displaced_;
  // Where the original lies while the copy runs, on a host whose originals
  // move aside for it.
  [[maybe_unused]] std::string aside_;
};

// An original that the hold of an earlier run left aside (the run was
// ended by force), and what became of it.
struct LeftOriginal {
  std::string name;   // the log's name
  std::string keptAt; // where its bytes are, when they did not go back
};

// Puts back at its name every original that a hold in `directory` left
// aside, where that name is free, and gives the others, which stay where
// they are. A host whose originals never leave their names finds none.
std::vector<LeftOriginal> recoverLeftOriginals(const std::string& directory);

} // namespace host
