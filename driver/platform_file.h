// The few file, console and command-line operations that differ between Windows and POSIX.
#pragma once

#include <cstdio>
#include <string>

// Paths and messages are UTF-8 throughout; on Windows they are converted to the system's UTF-16
// here, so that names beyond ASCII work whatever the code page.

// Opens an existing file for binary reading; null on failure.
std::FILE* OpenFileForReading(const std::string& path);

// Creates `path` for binary writing only if no file of that name exists; null on failure
// (`exists` tells whether it failed because the name is taken).
std::FILE* CreateFileExclusively(const std::string& path, bool& exists);

// Flushes the stream and asks the system to put the file's data on the disk.
bool SyncFile(std::FILE* file);

// Renames `from` over `to`, replacing an existing file `to` in one step.
bool RenameOverFile(const std::string& from, const std::string& to);

// Makes a finished rename durable where the system needs the directory synced for that.
void SyncDirectoryOf(const std::string& path);

bool RemoveFile(const std::string& path);

unsigned long CurrentProcessId();

// Prints `text` and a line feed on standard output.
void PrintLine(const std::string& text);

#ifdef _WIN32
// Converts a UTF-16 command-line argument to UTF-8.
std::string NarrowArgument(const wchar_t* argument);
#endif
