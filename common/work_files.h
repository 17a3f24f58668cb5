#pragma once

// The work files of the tools: files that a run writes anew for a later
// step to read. In a folder that other users share, a name may hold anyone's
// file, so every work file is the run's own: before a step writes it, the
// run puts a new file of its own at the name, as private as the file whose
// lines it will hold, and the step that reads it checks that it is that
// file. Nothing is written through a file found at the name.

#include "common/host/file.h"
#include "common/run_error.h"

#include <span>
#include <string>
#include <string_view>

namespace rt {

// The work files, as the tools name them.
inline constexpr std::string_view kListingFile = "logsan.tmp";
inline constexpr std::string_view kReportFile = "logsan.err";
inline constexpr std::string_view kSortedFile = "seqlin.out";
inline constexpr std::string_view kStagingCopy = "LINEDROP.inp";
inline constexpr std::string_view kFilteredFile = "LINEDROP.out";

// A work file that the run put at its name, or found there and checked:
// its name as the program names it, the file's identity, and the file,
// open for reading and writing where the run made it to write it itself,
// for reading only where a command writes it.
struct WorkFile {
  std::string name;
  host::FileId id;
  host::FileHandle file;
};

// What a new work file takes along. `model`: the file whose lines it will
// hold, whose access it shares (none: the file holds no other file's
// lines, and gets a new file's access). `oldBytes`: whether it begins with
// the bytes of the file it replaces, for a file that grows over all runs;
// they keep no wider access than they had. `writer`: who fills it, the run
// through the file handed over, or a command that opens it at its name (a
// redirection, a copy), which a handle that may write would keep out
// where the host shares a file among its writers only as each allows.
enum class OldBytes { Dropped, Kept };
enum class Writer { Run, Command };
struct WorkFileRule {
  host::NativeHandle model = host::kInvalidHandle;
  OldBytes oldBytes = OldBytes::Dropped;
  Writer writer = Writer::Run;
};

// Why a work file cannot be made or used, in code page 850 as a refusal
// names it: the error of a result below.
using WorkFileCause = std::string;

// Puts a new file of the run's own at the name `name`, in place of the
// regular file there (a missing one is made): with the access of
// host::giveWorkFileAccess, or with a model of none that of
// host::giveTrustedFileAccess. The cause when it cannot: another user's
// file that the folder does not let this user replace, a folder that takes
// no new file, a mount point, a name that is no regular file. The file at
// the name is then left as it was.
host::Result<WorkFile, WorkFileCause> makeWorkFile(std::string_view name, const WorkFileRule& rule);

// Opens the file at `path` (a name as the host spells it) when it is
// still the file `id` that was found there: Replaced when the name now
// holds another.
host::Result<host::FileHandle> openAsFound(const std::string& path, host::Access access,
                                           const host::FileId& id);

// Opens the work file `made` anew at its name for reading; the cause when
// the file found there is not the one the run made.
host::Result<host::FileHandle, WorkFileCause> reopenWorkFile(const WorkFile& made);
// Opens `channel` for input on the work file `made`, found anew at its
// name; raises kPathFileAccessError naming the file when it is another.
void openWorkFileForInput(int channel, const WorkFile& made, Place place = Place::current());
// The work file `name` that `result` made or opened; a cause ends the run
// with kPathFileAccessError, naming the file and why.
WorkFile workFileOrRaise(std::string_view name, host::Result<WorkFile, WorkFileCause> result,
                         Place place = Place::current());

// Opens for reading the file `name`, which a program that the run started
// wrote: it must be a regular file of the user's own that nobody else may
// write. Otherwise the cause when it is not such a file, an empty one when
// it cannot be opened at all.
host::Result<WorkFile, WorkFileCause> openOwnWrittenFile(std::string_view name);

// Opens the file `name`, whose lines a work file will hold, as the
// interpreter's copy reads it: a symbolic link is followed where it
// belongs to the user or to root.
host::Result<host::FileHandle> openModel(std::string_view name);

// Removes from `directory` the hidden new versions of the files named
// `names` (in any letter case) that writers left when they ended before
// they could remove them: each one that is the user's own and that no
// running writer holds locked.
void removeLeftCopies(const std::string& directory, std::span<const std::string_view> names);

} // namespace rt
