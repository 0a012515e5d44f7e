// File, console and signal operations on Windows, behind platform_file.h, platform_signals.h and
// platform_console.h.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "driver/platform_console.h"
#include "driver/platform_file.h"
#include "driver/platform_signals.h"
#include "paths/file_name_start.h"

namespace {

constexpr std::size_t kLongestFileName = 255;
// What a replaced file keeps of its attributes besides its contents.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring Widen(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  narrow.pop_back();  // the terminator
  return narrow;
}

// The absolute form of `path`, which some implementations of the replacing call need.
std::wstring FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

// Whether no other program holds the file `path` open in a way that keeps it from being replaced.
// Asked first, since some implementations of the replacing call leave a file of their own behind
// when they fail on that.
bool MayBeRemoved(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  CloseHandle(handle);
  return true;
}

// The names that the console handler removes, prepared in wide form before they are needed.
std::wstring g_interruptPathStorage[kInterruptSlots];
std::atomic<const wchar_t*> g_szInterruptPaths[kInterruptSlots] = {};
SRWLOCK g_interruptLock = SRWLOCK_INIT;

// Runs on a thread of its own. The lock is taken for good, so that the program makes no new
// temporary before the process ends; a run that has renamed its file into place holds it, and so
// ends with success. The temporary is opened with FILE_SHARE_DELETE, so it can be removed while it
// is being written. The process then ends as Windows ends one that Ctrl-C stops, since the default
// handler of some implementations (Wine's) ends it with status 0.
BOOL WINAPI RemoveFileOnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&g_interruptLock);
  RemoveFileNamedForInterrupt();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return FALSE;
}

// Opens an existing file, or the file that a link names, only to ask about it: no access right
// is asked for, so a file that another program holds open without sharing can still be asked.
HANDLE OpenForQuery(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  FileIdentity identity;
  identity.known = true;
  identity.device = information.dwVolumeSerialNumber;
  identity.index =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return identity;
}

FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
    return FileIdentity();
  }
  return IdentityOf(information);
}

// Makes a stream for binary writing of an open handle, which it then owns.
std::FILE* StreamOfHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace

std::string NarrowArgument(const wchar_t* argument) { return Narrow(argument); }

bool CommandLineIsHelpQuestion() {
  // The program's name ends at the first blank outside quotes; the C runtime splits it so too.
  const wchar_t* rest = GetCommandLineW();
  for (bool quoted = false; *rest != L'\0' && (quoted || (*rest != L' ' && *rest != L'\t'));
       ++rest) {
    if (*rest == L'"') quoted = !quoted;
  }
  std::wstring arguments(rest);
  const auto first = arguments.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return false;
  arguments.erase(0, first);
  arguments.erase(arguments.find_last_not_of(L" \t") + 1);
  return arguments == L"/?";
}

InputFile OpenFileForReading(const std::string& path) {
  const std::wstring wide = Widen(path);
  InputFile input;
  input.file = _wfopen(wide.c_str(), L"rb");
  if (input.file == nullptr) {
    const int error = errno;
    const DWORD systemError = GetLastError();
    // Windows refuses to open a directory at all; say what it is instead.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    input.isDirectory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    input.missing = !input.isDirectory && attributes == INVALID_FILE_ATTRIBUTES &&
                    (systemError == ERROR_FILE_NOT_FOUND || systemError == ERROR_PATH_NOT_FOUND ||
                     error == ENOENT);
    if (systemError == ERROR_SHARING_VIOLATION || systemError == ERROR_LOCK_VIOLATION) {
      input.reason = kReasonHeldOpen;
    } else if (!input.missing) {
      input.reason = std::strerror(error);
    }
    return input;
  }
  struct _stat64 status;
  if (_fstat64(_fileno(input.file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG) {
    input.hasSize = true;
    input.size = static_cast<std::uint64_t>(status.st_size);
  }
  return input;
}

FileIdentity IdentifyOpenFile(std::FILE* file) {
  if (file == nullptr) return FileIdentity();
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

bool CurrentFileSize(std::FILE* file, std::uint64_t& size) {
  struct _stat64 status;
  if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
    return false;
  }
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// Windows names no descriptor of its own in its file system.
bool NamesOpenDescriptor(const std::string&) { return false; }

TargetFile InspectTarget(const std::string& path) {
  TargetFile target;
  // No file system of Windows takes a longer file name; asking about one says only "not found".
  if (Widen(path.substr(FileNameStart(path, kWindowsPaths))).size() > kLongestFileName)
    return target;
  const std::wstring wide = Widen(path);
  // Opening the name follows a link, so that what is asked about is the file that it names.
  const HANDLE handle = OpenForQuery(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      target.kind = TargetKind::kAbsent;
    }
    return target;
  }
  const DWORD type = GetFileType(handle);
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (type == FILE_TYPE_DISK && known) target.identity = IdentityOf(information);
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    target.kind = TargetKind::kStream;
  } else if (type == FILE_TYPE_DISK && known &&
             (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const bool readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    target.kind = readOnly ? TargetKind::kRefused : TargetKind::kRegular;
    if (readOnly) target.refusal = kReasonReadOnly;
  }
  return target;
}

bool ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  // The system follows any link as it opens the name, and tells where it ended. (Wine does not
  // mark its POSIX links as links, so every existing file is asked.)
  const HANDLE handle = OpenForQuery(Widen(path));
  if (handle == INVALID_HANDLE_VALUE) return true;  // a new file, or a dangling link, as it is
  wchar_t finalPath[MAX_PATH * 4];
  const DWORD capacity = sizeof finalPath / sizeof finalPath[0];
  const DWORD length = GetFinalPathNameByHandleW(handle, finalPath, capacity,
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(handle);
  if (length > 0 && length < capacity) resolved = Narrow(finalPath);
  return true;
}

std::FILE* CreateFileExclusively(const char* path, bool& exists, std::string& reason) {
  HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  exists = error == ERROR_FILE_EXISTS;
  reason =
      error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? kReasonFolderNotWritable : "";
  std::FILE* file = StreamOfHandle(handle);
  if (file == nullptr && handle != INVALID_HANDLE_VALUE) DeleteFileW(Widen(path).c_str());
  return file;
}

std::FILE* OpenStreamForWriting(const std::string& path) {
  HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK) {
    CloseHandle(handle);  // the name has been given to a file since it was inspected
    return nullptr;
  }
  return StreamOfHandle(handle);
}

bool SetFileOwnerAndMode(std::FILE*, const TargetFile&, bool) { return true; }

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool MayRenameOver(const std::string& path, std::string& reason) {
  if (MayBeRemoved(FullPath(Widen(path)))) return true;
  reason = kReasonHeldOpen;
  return false;
}

bool RenameOverFile(const char* from, const std::string& to, bool replacing, std::string& reason) {
  const std::wstring wideFrom = FullPath(Widen(from));
  const std::wstring wideTo = FullPath(Widen(to));
  if (replacing && !MayBeRemoved(wideTo)) {
    reason = kReasonHeldOpen;
    return false;
  }
  if (replacing) {
    // Replacing keeps the old file's access control list and creation time, which a plain move
    // would take from the temporary. Its hidden and system attributes are given to the temporary
    // first as well, since not every implementation of the call carries them over.
    const DWORD attributes = GetFileAttributesW(wideTo.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(wideFrom.c_str(), FILE_ATTRIBUTE_ARCHIVE | (attributes & kKeptAttributes));
    }
    if (ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return true;
    }
    // Only a file that has gone meanwhile is made by a move instead.
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
      reason = kReasonHeldOpen;
    }
    if (error != ERROR_FILE_NOT_FOUND) return false;
  }
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void SyncDirectoryOf(const std::string&) {}

bool RemoveFile(const char* path) { return _wremove(Widen(path).c_str()) == 0; }

void PrepareForInterrupts() {
  static const bool installed = SetConsoleCtrlHandler(RemoveFileOnConsoleEvent, TRUE) != 0;
  (void)installed;
}

// Before main, as early as the program's own code runs: until the handler is there, Ctrl-C gets
// the system's default handler, which in some implementations (Wine's) ends the process with 0.
const bool g_preparedForInterrupts = (PrepareForInterrupts(), true);

void RemoveFileOnInterrupt(std::size_t slot, const char* path) {
  PrepareForInterrupts();
  g_szInterruptPaths[slot].store(nullptr);
  if (path == nullptr) return;
  g_interruptPathStorage[slot] = Widen(path);
  g_szInterruptPaths[slot].store(g_interruptPathStorage[slot].c_str());
}

void RemoveFileNamedForInterrupt() {
  for (std::atomic<const wchar_t*>& slot : g_szInterruptPaths) {
    const wchar_t* path = slot.exchange(nullptr);
    if (path != nullptr) DeleteFileW(path);
  }
}

void HoldInterrupts() { AcquireSRWLockExclusive(&g_interruptLock); }

void ReleaseInterrupts() { ReleaseSRWLockExclusive(&g_interruptLock); }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(_getpid()); }

void PrintLine(const std::string& text) {
  // A console shows UTF-16 right whatever its code page; pipes and files get the UTF-8 bytes.
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode)) {
    const std::wstring wide = Widen(text + "\n");
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool HasConsoleOfItsOwn() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return false;
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) return false;  // redirected
  // Wine gives a program started from a Unix terminal a console of its own too, drawn on that
  // terminal, whose window it never shows: the terminal stays open after the run. A window of
  // its own is shown.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return !wine || IsWindowVisible(GetConsoleWindow()) != 0;
}

std::string FullPathName(const std::string& path) {
  const std::wstring full = FullPath(Widen(path));
  return Narrow(full.c_str());
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FolderTakesNewFiles(const std::string& folder) {
  const std::wstring probe =
      Widen(folder + "Tamzil-" + std::to_string(CurrentProcessId()) + "-probe.tmp");
  const HANDLE handle =
      CreateFileW(probe.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  // Only a refusal says that the folder cannot be written; a name taken says nothing of it.
  const DWORD error = GetLastError();
  return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

bool ChangeDirectory(const std::string& path) {
  return SetCurrentDirectoryW(Widen(path).c_str()) != 0;
}

void WaitForEnter() { ReadConsoleLine(); }

std::string ReadConsoleLine() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  wchar_t piece[256];
  std::wstring line;
  for (DWORD got = 0; ReadConsoleW(input, piece, 256, &got, nullptr) && got > 0;) {
    line.append(piece, got);
    const std::wstring::size_type end = line.find(L'\n');
    if (end == std::wstring::npos) continue;
    line.erase(end);
    break;
  }
  const std::wstring::size_type first = line.find_first_not_of(L" \t\r");
  if (first == std::wstring::npos) return std::string();
  line = line.substr(first, line.find_last_not_of(L" \t\r") + 1 - first);
  return Narrow(line.c_str());
}
