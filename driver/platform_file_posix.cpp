// File, console and signal operations on POSIX systems, behind platform_file.h,
// platform_signals.h and platform_console.h.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>

#include "driver/platform_console.h"
#include "driver/platform_file.h"
#include "driver/platform_signals.h"
#include "paths/file_name_start.h"

namespace {

// Every signal that a process can catch and whose default action ends it: one of them cutting a
// run short must not leave its temporary behind.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMostLinks = 40;

std::atomic<const char*> g_szInterruptPaths[kInterruptSlots] = {};
sigset_t g_heldMask;

// Calls `visit` with each of those signals, the real-time ones too (their default also ends).
template <class Visit>
void ForEachEndingSignal(Visit visit) {
  for (int signal : kEndingSignals) visit(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

const sigset_t& EndingSignalSet() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    ForEachEndingSignal([&](int signal) { sigaddset(&signals, signal); });
    return signals;
  }();
  return set;
}

// Only async-signal-safe calls: unlink the prepared name (an atomic exchange and an unlink), then
// die of the same signal, so that the shell sees the real cause.
void RemoveFileAndReraise(int signal) {
  RemoveFileNamedForInterrupt();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void InstallInterruptHandlers() {
  struct sigaction action = {};
  action.sa_handler = RemoveFileAndReraise;
  action.sa_mask = EndingSignalSet();
  ForEachEndingSignal([&](int signal) {
    struct sigaction old = {};
    // A signal that the caller ignores (nohup, a background job) stays ignored, and a handler that
    // the process already has (a sanitizer's) stays in place.
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
    sigaction(signal, &action, nullptr);
  });
}

FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.known = true;
  identity.device = static_cast<std::uint64_t>(status.st_dev);
  identity.index = static_cast<std::uint64_t>(status.st_ino);
  return identity;
}

// A name that the kernel gives to a descriptor of the process that follows it.
bool IsDescriptorName(const std::string& name) {
  if (name.rfind("/dev/fd/", 0) == 0) return true;
  if (name.rfind("/proc/", 0) != 0) return false;
  const std::string::size_type fd = name.find("/fd/", 6);
  return fd != std::string::npos && name.find('/', 6) == fd;
}

enum class LinkStep { kNotALink, kFollowed, kUnreadable };

// Takes one step from the symbolic link `name` to the name that it holds; a relative link counts
// from the directory that holds it.
LinkStep FollowLink(std::string& name) {
  struct stat status;
  if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return LinkStep::kNotALink;
  char target[PATH_MAX];
  const ssize_t length = readlink(name.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target)
    return LinkStep::kUnreadable;
  const std::string link(target, static_cast<std::size_t>(length));
  name = link[0] == '/' ? link : FolderOf(name, kWindowsPaths) + link;
  return LinkStep::kFollowed;
}

// Whether what the system says of the file at `path` makes it a stream to write into.
bool IsStream(const std::string& path, const struct stat& status) {
  return S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) ||
         (S_ISREG(status.st_mode) && NamesOpenDescriptor(path));
}

unsigned UsualMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

InputFile OpenFileForReading(const std::string& path) {
  InputFile input;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    input.missing = errno == ENOENT;
    if (!input.missing) input.reason = std::strerror(errno);
    return input;
  }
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
  if (input.file == nullptr) {
    input.reason = std::strerror(errno);
    close(fd);
  }
  return input;
}

FileIdentity IdentifyOpenFile(std::FILE* file) {
  struct stat status;
  if (file == nullptr || fstat(fileno(file), &status) != 0) return FileIdentity();
  return IdentityOf(status);
}

bool CurrentFileSize(std::FILE* file, std::uint64_t& size) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

TargetFile InspectTarget(const std::string& path) {
  TargetFile target;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) {
      target.kind = TargetKind::kAbsent;
      target.mode = UsualMode();
    }
    return target;
  }
  target.identity = IdentityOf(status);
  target.mode = static_cast<unsigned>(status.st_mode & 07777);
  target.hasOwner = true;
  target.owner = static_cast<std::uint64_t>(status.st_uid);
  target.group = static_cast<std::uint64_t>(status.st_gid);
  if (IsStream(path, status)) {
    target.kind = TargetKind::kStream;
  } else if (S_ISREG(status.st_mode)) {
    // Root may write any file; a file without its owner's write bit is still meant read-only.
    const bool writable = (status.st_mode & S_IWUSR) != 0 && access(path.c_str(), W_OK) == 0;
    target.kind = writable ? TargetKind::kRegular : TargetKind::kRefused;
    if (!writable) target.refusal = kReasonReadOnly;
  }
  return target;
}

bool NamesOpenDescriptor(const std::string& path) {
  std::string name = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    if (IsDescriptorName(name)) return true;
    if (FollowLink(name) != LinkStep::kFollowed) return false;
  }
  return false;
}

bool ResolveLinks(const std::string& path, std::string& resolved) {
  resolved = path;
  for (int hop = 0; hop < kMostLinks; ++hop) {
    switch (FollowLink(resolved)) {
      case LinkStep::kNotALink:
        return true;
      case LinkStep::kUnreadable:
        return false;
      case LinkStep::kFollowed:
        break;
    }
  }
  // After as many links as the kernel follows, the name must be no link itself.
  std::string beyond = resolved;
  return FollowLink(beyond) == LinkStep::kNotALink;
}

std::FILE* CreateFileExclusively(const char* path, bool& exists, std::string& reason) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0) {
    const bool folderRefuses = errno == EACCES || errno == EPERM || errno == EROFS;
    reason = folderRefuses ? kReasonFolderNotWritable : "";
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(path);
  }
  return file;
}

std::FILE* OpenStreamForWriting(const std::string& path) {
  // Appending, so that what the run printed before on the same output stays.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat status;
  // The name may have been given to another file since it was inspected.
  if (fstat(fd, &status) != 0 || !IsStream(path, status)) {
    close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

bool SetFileOwnerAndMode(std::FILE* file, const TargetFile& target, bool setIdBits) {
  const int fd = fileno(file);
  bool sameOwner = false;
  struct stat status;
  if (target.hasOwner && fstat(fd, &status) == 0) {
    const uid_t owner = static_cast<uid_t>(target.owner);
    const gid_t group = static_cast<gid_t>(target.group);
    // Root may give any owner; another user only a group that he belongs to, which is then
    // kept alone.
    sameOwner = (status.st_uid == owner && status.st_gid == group) || fchown(fd, owner, group) == 0;
    if (!sameOwner && status.st_gid != group) fchown(fd, static_cast<uid_t>(-1), group);
  }
  mode_t mode = static_cast<mode_t>(target.mode);
  if (!sameOwner || !setIdBits) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  // After the owner: a change of owner may clear the set-ID bits.
  return fchmod(fd, mode) == 0;
}

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool RenameOverFile(const char* from, const std::string& to, bool, std::string&) {
  return std::rename(from, to.c_str()) == 0;
}

// The directory that holds `path`, by a name that can be opened.
std::string DirectoryOf(const std::string& path) {
  const std::string folder = FolderOf(path, kWindowsPaths);
  return folder.empty() ? "." : folder;
}

// Whether the file system marks `path` immutable or append-only (chattr +i, +a), so that it is
// neither renamed over nor, for a directory, has any entry renamed or removed.
bool IsMarkedUnchangeable(const std::string& path) {
#ifdef __linux__
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool marked =
      ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  close(fd);
  return marked;
#else
  (void)path;
  return false;
#endif
}

bool MayRenameOver(const std::string& path, std::string&) {
  struct stat file;
  struct stat directory;
  if (lstat(path.c_str(), &file) != 0 || stat(DirectoryOf(path).c_str(), &directory) != 0) {
    return true;  // the rename itself then says what it meets
  }
  const uid_t user = geteuid();
  const bool sticky = (directory.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
                      directory.st_uid != user;
  return !sticky && !(S_ISREG(file.st_mode) && IsMarkedUnchangeable(path)) &&
         !IsMarkedUnchangeable(DirectoryOf(path));
}

void SyncDirectoryOf(const std::string& path) {
  const std::string directory = DirectoryOf(path);
  const int fd = open(directory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool RemoveFile(const char* path) { return std::remove(path) == 0; }

void PrepareForInterrupts() {
  static const bool installed = (InstallInterruptHandlers(), true);
  (void)installed;
}

void RemoveFileOnInterrupt(std::size_t slot, const char* path) {
  PrepareForInterrupts();
  g_szInterruptPaths[slot].store(path);
}

void RemoveFileNamedForInterrupt() {
  for (std::atomic<const char*>& slot : g_szInterruptPaths) {
    const char* path = slot.exchange(nullptr);
    if (path != nullptr) unlink(path);
  }
}

void HoldInterrupts() { sigprocmask(SIG_BLOCK, &EndingSignalSet(), &g_heldMask); }

// A signal that came meanwhile is handled here, as the mask before is restored.
void ReleaseInterrupts() { sigprocmask(SIG_SETMASK, &g_heldMask, nullptr); }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

void PrintLine(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}
