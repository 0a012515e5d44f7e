// The benchmark's measure of the disk's limit: replaces TARGET with a copy of SOURCE as Tamzil
// replaces a file that users keep, and does nothing more: SOURCE read in one call, a temporary in
// TARGET's folder written in one call and synced, renamed over TARGET, and the folder synced.
//   durable_replace SOURCE TARGET
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fail(const char* what, const std::string& path) {
  std::perror((std::string(what) + " " + path).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: durable_replace SOURCE TARGET\n");
    return 2;
  }
  const std::string source = argv[1];
  const std::string target = argv[2];
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (in < 0 || fstat(in, &status) != 0) return Fail("Could not open", source);
  std::vector<char> bytes(static_cast<std::size_t>(status.st_size));
  if (read(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return Fail("Could not read", source);
  }
  close(in);

  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temporary = target + ".XXXXXX";
  const int out = mkstemp(temporary.data());
  if (out < 0) return Fail("Could not make a temporary beside", target);
  if (write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      fsync(out) != 0 || close(out) != 0 || rename(temporary.c_str(), target.c_str()) != 0) {
    unlink(temporary.c_str());
    return Fail("Could not replace", target);
  }
  const int directory = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (directory < 0 || fsync(directory) != 0) return Fail("Could not sync", folder);
  close(directory);
  return 0;
}
