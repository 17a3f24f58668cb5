#pragma once

// What makes a file the same file to those who use it, beyond its bytes:
// its permission bits, owner, group, access list, extended attributes and
// file flags on POSIX. A new version that replaces a file takes all of it;
// a file that holds lines of another file gives nobody access that the
// other file does not give.

#include "common/host/handle.h"
#include "common/host/result.h"

namespace host {

// Gives the new file `to` everything of `from` that a file keeps when a new
// version replaces it: permission bits, owner and group, access list,
// extended attributes and, where the host lets a program set them, file
// flags. AttributesNotKept when any of them cannot be given.
Result<void> keepAttributes(NativeHandle from, NativeHandle to);

// Gives the file `to`, made by this process, the access that `model`
// gives: exactly where the host lets this process, narrower where it does
// not (a group that the process is no member of).
Result<void> shareAccess(NativeHandle model, NativeHandle to);

// Takes from the file `to`, one of this process's user, the access that
// `model` does not give to others, and keeps what both give them. The
// owner's own access stays as it is: on POSIX the owner's permission bits
// of `to` (an access list of `to` gives way to its bits), on Windows the
// entries of `to` for the user of this process. On POSIX the classes of
// the bits meet, or, where an access list or another group makes them
// differ, no one but the owner keeps more than what the model gives every
// one but its owner. On Windows the lists meet entry by entry, since a
// program cannot list the members of the groups they name: another entry
// of `to` keeps only the rights that `model` gives the same account, both
// lists' denials come first, and the result is narrower than what both
// give where their entries name different accounts; a file system without
// access lists leaves `to` as it is.
Result<void> limitAccess(NativeHandle model, NativeHandle to);

// Gives the new file `to` the access that a file created now receives.
Result<void> giveNewFileAccess(NativeHandle to);

// The access of a work file, whose lines a later step reads and trusts:
// what shareAccess gives it of `model`, the file whose lines it will hold,
// with reading and writing for its owner whatever `model` gives its own
// (a read-only file never blocks the next work file), and writing for no
// one else.
Result<void> giveWorkFileAccess(NativeHandle model, NativeHandle to);
// The same for a work file that holds no other file's lines (the names it
// will act on): what a file created now receives, reading and writing for
// its owner, and writing for no one else.
Result<void> giveTrustedFileAccess(NativeHandle to);

// True when the open file belongs to the user of this process (on Windows
// also: to the owner that it gives the files it makes).
bool isOwnFile(NativeHandle handle);
// Whether anyone but the file's owner may write it, by its permission bits
// or its access list. The host's superusers, whom neither binds (root; on
// Windows the local system and the administrators, who may take any file
// for their own), are not counted.
Result<bool> othersMayWrite(NativeHandle handle);

} // namespace host
