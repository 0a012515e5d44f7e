// The few file, console, signal and command-line operations that differ between Windows and POSIX.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Paths and messages are UTF-8 throughout; on Windows they are converted to the system's UTF-16
// here, so that names beyond ASCII work whatever the code page.

// What the system says of a file opened for reading.
struct InputFile {
  std::FILE* file = nullptr;  // null when it could not be opened, or is a directory
  bool isDirectory = false;
  bool hasSize = false;  // a regular file, whose length the system knows; else read as a stream
  std::uint64_t size = 0;
};

// Opens an existing file for binary reading and asks the system what it is.
InputFile OpenFileForReading(const std::string& path);

// What replacing the file `path` would meet.
enum class TargetState {
  kAbsent,     // no file of that name: it will be made new
  kWritable,   // a file this user may write
  kProtected,  // read-only for this user, or a name that cannot be asked about
};

// Tells whether `path` may be replaced and, for an existing file, its permission bits.
TargetState InspectTarget(const std::string& path, unsigned& mode);

// Follows symbolic links from `path` to the name of the file that they end at, which need not
// exist. False when the links loop or cannot be read.
bool ResolveLinks(const std::string& path, std::string& resolved);

// Creates `path` for binary writing only if no file of that name exists; null on failure
// (`exists` tells whether it failed because the name is taken).
std::FILE* CreateFileExclusively(const std::string& path, bool& exists);

// Gives the open file the permission bits `mode` (only where the system has them).
bool SetFileMode(std::FILE* file, unsigned mode);

// Flushes the stream and asks the system to put the file's data on the disk.
bool SyncFile(std::FILE* file);

// Renames `from` over `to`, replacing an existing file `to` in one step.
bool RenameOverFile(const std::string& from, const std::string& to);

// Makes a finished rename durable where the system needs the directory synced for that.
void SyncDirectoryOf(const std::string& path);

bool RemoveFile(const std::string& path);

// From now until the next call, an interrupt (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT; on Windows also
// Ctrl-Break and closing the console) removes the file `path` and then ends the process as the
// interrupt would have. `path` must stay valid until the next call; null removes nothing. The
// handler itself only removes that one name, which is all that is safe there.
void RemoveFileOnInterrupt(const char* path);

// Between these two calls the interrupt handler waits: a step such as making or renaming the
// temporary, and setting the name that the handler removes, is then never cut in two. (On Windows
// the handler runs on a thread of its own, beside the program.)
void HoldInterrupts();
void ReleaseInterrupts();

unsigned long CurrentProcessId();

// Prints `text` and a line feed on standard output.
void PrintLine(const std::string& text);

#ifdef _WIN32
// Converts a UTF-16 command-line argument to UTF-8.
std::string NarrowArgument(const wchar_t* argument);
#endif
