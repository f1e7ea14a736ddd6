// Whole-file reads and writes for the tools: interrupted and short reads and
// writes carried on, and files replaced so that a failed write never leaves
// a torn file under the name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane {

// The outcome of a whole-file read: `error` is 0 or the errno, and `opened`
// tells a file that could not be opened from one that failed while read.
struct FileReadResult {
  int error = 0;
  bool opened = false;
  bool notRegular = false;  // refused by ReadLimits::onlyRegularFiles (error EINVAL)
  bool ok() const { return error == 0; }
  // What went wrong, for a message: "not a regular file" or the errno's text.
  std::string Text() const;
};

// What a read may take on. A device or a pipe can be read for ever, and a
// huge file would be held whole: readers of files from outside set these.
struct ReadLimits {
  // A name that leads to anything but a plain file is refused without
  // waiting (a FIFO with no writer) and without reading.
  bool onlyRegularFiles = false;
  // A file of more bytes than this is refused with EFBIG, not read.
  std::size_t maxBytes = static_cast<std::size_t>(-1);
};

// Reads the whole file with plain reads, so that a failing read (a folder
// opens, then refuses to be read) is reported with its cause instead of being
// taken for an empty file. `bytes` is set only when the read succeeds.
FileReadResult ReadWholeFile(const std::string& path, std::string& bytes, const ReadLimits& limits = {});

// The rule the platform applies to links in sticky folders: a name that is a
// symbolic link (or a chain of them) may be followed only when each link
// belongs to the caller or to the owner of what it leads to, so a link that
// another user planted (new.html -> /etc/passwd) is not. True for a name that
// is no link.
bool LinkMayBeFollowed(const std::string& path);

// Writes all of `bytes` to `fd`. Answers 0 or the errno (EIO for a write
// that takes nothing).
int WriteAll(int fd, std::string_view bytes);

enum class ReplacedFileMode {
  kExactly,  // `mode`, whatever the umask or the old file's permissions
  kKeepOld,  // the old file's; a new file gets `mode` less the umask
};

// How ReplaceFile treats what is already there. Each tool has always written
// its files its own way, so each rule can be chosen.
struct ReplaceOptions {
  unsigned mode = 0666;
  ReplacedFileMode modeRule = ReplacedFileMode::kKeepOld;
  // The old file's group where the user may give it (a member of it), so a
  // file shared by a group stays writable for the others.
  bool keepGroup = false;
  // A name that is a symbolic link: the link's target is replaced and the
  // link stays; a link that LinkMayBeFollowed refuses is left alone (EPERM).
  // Otherwise the link itself gives way to the new file.
  bool followLinks = false;
  // Renaming needs only the folder's permission; with this, an existing file
  // the user may not write, or one that is not a plain file, is left alone
  // (EACCES, EISDIR or EINVAL), as writing it in place would have failed.
  bool onlyWritableFiles = false;
  // A folder closed to new files can still hold a file the user may write:
  // that file is then written in place, the one way left. The new size is
  // reserved first, so a full disk leaves the old file as it was; a link is
  // written through only where LinkMayBeFollowed allows (EPERM otherwise).
  bool writeInPlaceInClosedFolder = false;
};

// Puts `bytes` in place of the file at `path`, or makes it: the bytes go to a
// new hidden file beside it (created exclusively, never through an existing
// name) that is synced and renamed into place. Answers 0 or the errno; on
// failure the old file is as it was and no temporary file is left.
int ReplaceFile(const std::string& path, std::string_view bytes, const ReplaceOptions& options);

// The bytes of a file made piece by piece, so a large file is never held
// whole: the producer hands each piece to `put` in order and answers 0, or
// the first error `put` answered (and then stops).
using FileBytesPut = std::function<int(std::string_view piece)>;
using FileBytesProducer = std::function<int(const FileBytesPut& put)>;

// ReplaceFile with the bytes from `produce`. Writing in place measures them
// first, so the producer may be called twice and must give the same bytes.
int ReplaceFileWith(const std::string& path, const FileBytesProducer& produce, const ReplaceOptions& options);

}  // namespace corvane
