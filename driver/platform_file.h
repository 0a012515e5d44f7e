// The few file operations that differ between Windows and POSIX systems.
#pragma once

#include <cstdio>
#include <string>

// Opens an existing file for binary reading; null on failure.
std::FILE* OpenFileForReading(const std::string& path);

// Creates `path` for binary writing only if no file of that name exists; null on failure
// (`exists` tells whether it failed because the name is taken).
std::FILE* CreateFileExclusively(const std::string& path, bool& exists);

// Flushes the stream and asks the system to put the file's data on the disk.
bool SyncFile(std::FILE* file);

// Renames `from` over `to`, replacing an existing file `to` in one step.
bool ReplaceFile(const std::string& from, const std::string& to);

// Makes a finished rename durable where the system needs the directory synced for that.
void SyncDirectoryOf(const std::string& path);

bool RemoveFile(const std::string& path);

unsigned long CurrentProcessId();
