// The file operations that differ between Windows and POSIX. Each system has its own
// implementation file, platform_file_posix.cpp and platform_file_windows.cpp, which also
// implement platform_signals.h and platform_console.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Paths and messages are UTF-8 throughout; on Windows they are converted to the system's UTF-16
// here, so that names beyond ASCII work whatever the code page.

// Whether this system's paths take "\" and a drive prefix such as "C:" as separators too, for the
// file-name helpers, which take it as a parameter (FileNameStart, MakeNewRomFilename).
#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

// Which file a name or an open stream leads to, as the system tells files apart (device and inode
// on POSIX, volume serial number and file index on Windows).
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t index = 0;
};

// True when both are known and are one file.
inline bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.index == b.index;
}

// The reasons that the system's refusals of a file are told as, where the user can act on them.
constexpr char kReasonHeldOpen[] = "another program holds it open";
constexpr char kReasonReadOnly[] = "it is read-only";
constexpr char kReasonFolderNotWritable[] = "its folder cannot be written";

// What the system says of a file opened for reading.
struct InputFile {
  std::FILE* file = nullptr;  // null when it could not be opened, or is a directory
  bool isDirectory = false;
  // When it could not be opened: whether no file of that name is there, and else what the system
  // said of the failure ("Permission denied"), or "" where it said nothing.
  bool missing = false;
  std::string reason;
  bool hasSize = false;  // a regular file, whose length the system knows; else read as a stream
  std::uint64_t size = 0;
};

// Opens an existing file for binary reading and asks the system what it is.
InputFile OpenFileForReading(const std::string& path);

// The identity of an open file (unknown where the system cannot say, as for a pipe on Windows).
FileIdentity IdentifyOpenFile(std::FILE* file);

// The length that the system gives now for an open regular file; false when it cannot say.
bool CurrentFileSize(std::FILE* file, std::uint64_t& size);

// What replacing the file `path` would meet.
enum class TargetKind {
  kAbsent,   // no file of that name: it will be made new
  kRegular,  // a regular file that this user may replace
  kStream,   // a character device, a FIFO or an open descriptor: written into directly (appending),
             // as there is no file to keep
  kRefused,  // read-only (for root too: no write bit for its owner), not a regular file, device
             // or FIFO (a directory, a socket, a block device), or a name that cannot be asked
             // about
};

struct TargetFile {
  TargetKind kind = TargetKind::kRefused;
  // The permission bits that the written file gets: those of the existing file, or for a new one
  // the usual ones (0666 less the umask). Only where the system has them.
  unsigned mode = 0;
  // The owner and group of an existing file, where the system has them.
  bool hasOwner = false;
  std::uint64_t owner = 0;
  std::uint64_t group = 0;
  FileIdentity identity;  // of an existing file
  // Why a kRefused file is refused, where the user can act on it ("it is read-only"); else "".
  std::string refusal;
};

// Whether `path`, or a link on the way from it, names one of this process's open descriptors
// (/dev/stdin, /dev/stdout, /dev/fd/N, /proc/self/fd/N): the stream that the caller gave the run,
// whatever it is connected to, rather than a file in a directory.
bool NamesOpenDescriptor(const std::string& path);

// Tells what `path` is, following its links, and whether it may be replaced. A name of an open
// descriptor is a stream (kStream) even where it leads to a regular file.
TargetFile InspectTarget(const std::string& path);

// Follows symbolic links from `path` to the name of the file that they end at, which need not
// exist. False when the links loop or cannot be read.
bool ResolveLinks(const std::string& path, std::string& resolved);

// Creates `path` for binary writing, readable and writable by its owner alone, only if no file of
// that name exists; null on failure (`exists` tells whether it failed because the name is taken,
// and `reason` what the system said where the user can act on it, such as a folder that cannot
// be written), and then no file of its making is left.
std::FILE* CreateFileExclusively(const char* path, bool& exists, std::string& reason);

// Opens the existing stream `path` (a kStream target) for binary writing at its end; null when it
// cannot be opened or is no longer a stream.
std::FILE* OpenStreamForWriting(const std::string& path);

// Gives the open file, which is to replace `target`, its owner and group where this user may give
// them, and its permission bits (only where the system has them). With `setIdBits` a set-user-ID
// or set-group-ID bit is given too, but only when the file then has the owner and the group of the
// file it replaces, so that no privilege passes to a file of someone else's making.
bool SetFileOwnerAndMode(std::FILE* file, const TargetFile& target, bool setIdBits);

// Flushes the stream and asks the system to put the file's data on the disk.
bool SyncFile(std::FILE* file);

// Whether a rename over the existing file `path` would be allowed, as far as the system tells
// before one is tried: on POSIX the sticky rule (in a directory with the sticky bit, only the
// owner of the file or of the directory, or root, may replace a file), and on Linux that neither
// the file nor its directory is marked immutable or append-only; on Windows that no other
// program holds the file open without letting it be removed. When not, `reason` says why where
// the system tells ("another program holds it open").
bool MayRenameOver(const std::string& path, std::string& reason);

// Renames `from` over `to` in one step. An existing `to` (`replacing`) keeps its attributes, and
// where the system keeps one, its access control list. On failure `reason` says why, as for
// MayRenameOver.
bool RenameOverFile(const char* from, const std::string& to, bool replacing, std::string& reason);

// Makes a finished rename durable where the system needs the directory synced for that.
void SyncDirectoryOf(const std::string& path);

bool RemoveFile(const char* path);

unsigned long CurrentProcessId();

#ifdef _WIN32
// The absolute form of `path`, as the system completes it from the working directory.
std::string FullPathName(const std::string& path);

// Whether anything of the name `path` exists.
bool PathExists(const std::string& path);

// Whether `path` names a folder.
bool IsFolder(const std::string& path);

// Whether a new file can be made in the folder `folder` (its name with its last separator), as
// the system tells by making one that goes as it is closed.
bool FolderTakesNewFiles(const std::string& folder);

bool ChangeDirectory(const std::string& path);
#endif
