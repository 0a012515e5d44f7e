// File, console, signal and argument operations on Windows and POSIX systems, behind one interface.
#include "driver/platform_file.h"

#include <atomic>
#include <cerrno>

#include "driver/file_names.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

constexpr std::size_t kLongestFileName = 255;

std::wstring Widen(const std::string& text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// The name that the console handler removes, prepared in wide form before it is needed.
std::wstring g_interruptPathStorage;
std::atomic<const wchar_t*> g_szInterruptPath{nullptr};
SRWLOCK g_interruptLock = SRWLOCK_INIT;

// Runs on a thread of its own; returning FALSE lets the default handler end the process. The
// lock is taken for good, so that the program makes no new temporary before the process ends.
// The temporary is opened with FILE_SHARE_DELETE, so it can be removed while it is being written.
BOOL WINAPI RemoveFileOnConsoleEvent(DWORD) {
  AcquireSRWLockExclusive(&g_interruptLock);
  const wchar_t* path = g_szInterruptPath.load();
  if (path != nullptr) DeleteFileW(path);
  return FALSE;
}

}  // namespace

std::string NarrowArgument(const wchar_t* argument) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), size, nullptr, nullptr);
  text.pop_back();  // the terminator
  return text;
}

InputFile OpenFileForReading(const std::string& path) {
  const std::wstring wide = Widen(path);
  InputFile input;
  input.file = _wfopen(wide.c_str(), L"rb");
  if (input.file == nullptr) {
    // Windows refuses to open a directory at all; say what it is instead.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    input.isDirectory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return input;
  }
  struct _stat64 status;
  if (_fstat64(_fileno(input.file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG) {
    input.hasSize = true;
    input.size = static_cast<std::uint64_t>(status.st_size);
  }
  return input;
}

TargetState InspectTarget(const std::string& path, unsigned& mode) {
  mode = 0;
  // No file system of Windows takes a longer file name; asking about one says only "not found".
  if (Widen(path.substr(FileNameStart(path))).size() > kLongestFileName) {
    return TargetState::kProtected;
  }
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TargetState::kAbsent
                                                                          : TargetState::kProtected;
  }
  const bool readOnly =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return readOnly ? TargetState::kProtected : TargetState::kWritable;
}

bool ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  return true;
}

std::FILE* CreateFileExclusively(const std::string& path, bool& exists) {
  HANDLE handle =
      CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  exists = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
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

bool SetFileMode(std::FILE*, unsigned) { return true; }

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool RenameOverFile(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void SyncDirectoryOf(const std::string&) {}

bool RemoveFile(const std::string& path) { return _wremove(Widen(path).c_str()) == 0; }

void RemoveFileOnInterrupt(const char* path) {
  static const bool installed = SetConsoleCtrlHandler(RemoveFileOnConsoleEvent, TRUE) != 0;
  (void)installed;
  g_szInterruptPath.store(nullptr);
  if (path == nullptr) return;
  g_interruptPathStorage = Widen(path);
  g_szInterruptPath.store(g_interruptPathStorage.c_str());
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

#else

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMostLinks = 40;

std::atomic<const char*> g_szInterruptPath{nullptr};
sigset_t g_heldMask;

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

// Only async-signal-safe calls: unlink the prepared name, then die of the same signal, so that
// the shell sees the real cause.
void RemoveFileAndReraise(int signal) {
  const char* path = g_szInterruptPath.load();
  if (path != nullptr) unlink(path);
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = RemoveFileAndReraise;
  action.sa_mask = InterruptSet();
  for (int signal : kInterrupts) {
    struct sigaction old = {};
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

InputFile OpenFileForReading(const std::string& path) {
  InputFile input;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return input;
  struct stat status;
  const bool known = fstat(fd, &status) == 0;
  if (!known || S_ISDIR(status.st_mode)) {
    input.isDirectory = known;
    close(fd);
    return input;
  }
  input.hasSize = S_ISREG(status.st_mode);
  input.size = input.hasSize ? static_cast<std::uint64_t>(status.st_size) : 0;
  input.file = fdopen(fd, "rb");
  if (input.file == nullptr) close(fd);
  return input;
}

TargetState InspectTarget(const std::string& path, unsigned& mode) {
  mode = 0;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? TargetState::kAbsent : TargetState::kProtected;
  }
  mode = static_cast<unsigned>(status.st_mode & 07777);
  return access(path.c_str(), W_OK) == 0 ? TargetState::kWritable : TargetState::kProtected;
}

bool ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat status;
    if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t length = readlink(resolved.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return false;
    const std::string link(target, static_cast<std::size_t>(length));
    // A relative link counts from the directory that holds it.
    resolved = link[0] == '/' ? link : resolved.substr(0, FileNameStart(resolved)) + link;
  }
  return false;
}

std::FILE* CreateFileExclusively(const std::string& path, bool& exists) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

bool SetFileMode(std::FILE* file, unsigned mode) {
  return fchmod(fileno(file), static_cast<mode_t>(mode)) == 0;
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool RenameOverFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void SyncDirectoryOf(const std::string& path) {
  const std::string::size_type nameStart = FileNameStart(path);
  const std::string directory = nameStart == 0 ? "." : path.substr(0, nameStart);
  const int fd = open(directory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

void RemoveFileOnInterrupt(const char* path) {
  static const bool installed = (InstallInterruptHandlers(), true);
  (void)installed;
  g_szInterruptPath.store(path);
}

void HoldInterrupts() {
  const sigset_t interrupts = InterruptSet();
  sigprocmask(SIG_BLOCK, &interrupts, &g_heldMask);
}

// An interrupt that came meanwhile is handled here, as the mask before is restored.
void ReleaseInterrupts() { sigprocmask(SIG_SETMASK, &g_heldMask, nullptr); }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

void PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

#endif
