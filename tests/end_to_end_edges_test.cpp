// End to end at the edges a user meets: inputs that are not ordinary files, huge inputs, files
// that are read-only, of a chosen mode or symbolic links, and long names.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/end_to_end_fixture.h"

namespace {

const char kZeroEntry[] = "File pointer: 161026 RoomHeaderPointers[0]: 0\n";

// ---- Inputs that are not ordinary files: a message, status 1, nothing written ----

using OddInput = PreparedRun;

class EndToEndOddInput : public EndToEnd, public ::testing::WithParamInterface<OddInput> {};

TEST_P(EndToEndOddInput, IsReportedWithoutAWrite) {
  WriteSource("game.sfc", SampleRom(71));
  Export();
  fs::create_directory(dir_ / "roms");
  GetParam().prepare(dir_);
  const Names before = Listing();
  const ToolRun run = Run(GetParam().args);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
}

void Nothing(const fs::path&) {}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EndToEndOddInput,
    ::testing::Values(
        OddInput{
            "ExportOfADirectory", Nothing, {"-export", "roms"}, "Could not read ROM file roms\n"},
        OddInput{"RebuildOfADirectory", Nothing, {"roms"}, "Could not read ROM file roms\n"},
        OddInput{"RebuildOfADirectoryAfterAnIgnoredArgument",
                 Nothing,
                 {"x", "roms"},
                 "Could not read ROM file roms\n"},
        OddInput{"RoomHeadersIsADirectory",
                 [](const fs::path& dir) {
                   fs::remove(dir / "RoomHeaders.txt");
                   fs::create_directory(dir / "RoomHeaders.txt");
                 },
                 {"game.sfc"},
                 "Could not read RoomHeaders.txt\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Streams and huge files are POSIX matters: a memory limit through the shell, devices and FIFOs.
class EndToEndPosix : public EndToEnd {
 protected:
  void SetUp() override {
    if (TestingWindowsBuild()) GTEST_SKIP() << "uses POSIX devices, FIFOs, limits or modes";
    EndToEnd::SetUp();
  }

  // A shell preamble that caps the tool's memory at `mebibytes`, where the build allows one (the
  // sanitizers reserve far more address space than any cap leaves), and ends it if it hangs.
  static std::string Limited(int mebibytes) {
#ifdef TAMZIL_TOOL_SANITIZED
    (void)mebibytes;
    return "timeout 60 ";
#else
    return "ulimit -v " + std::to_string(mebibytes * 1024) + "; timeout 60 ";
#endif
  }
};

TEST_F(EndToEndPosix, EndlessDeviceIsRefusedAtOnce) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-export", "/dev/zero"}, std::vector<std::string>{"/dev/zero"}}) {
    const ToolRun run = RunTamzil(dir_, args, Limited(32));
    EXPECT_EQ(run.output, std::string(kWrongRomLine) + kZeroEntry) << args.size();
    EXPECT_EQ(run.status, 1);
  }
  EXPECT_EQ(Listing(), Names{});
}

// A wrong file is judged on its first bytes, whatever its size; only an accepted source is read
// whole, and when memory runs out for it the run ends with a message.
TEST_F(EndToEndPosix, HugeFilesAreJudgedOnTheirFirstBytes) {
  WriteBytes(dir_ / "huge.bin", Bytes());
  fs::resize_file(dir_ / "huge.bin", std::uintmax_t{4} << 30);  // sparse: 4 GiB of zeros
  const ToolRun wrong = RunTamzil(dir_, {"huge.bin"}, Limited(32));
  EXPECT_EQ(wrong.output, std::string(kWrongRomLine) + kZeroEntry);
  EXPECT_EQ(wrong.status, 1);

  const Bytes source = SampleRom(72);
  WriteBytes(dir_ / "game.sfc", source);
  fs::resize_file(dir_ / "game.sfc", std::uintmax_t{1} << 30);
  const ToolRun exported = RunTamzil(dir_, {"-export", "game.sfc"}, Limited(32));
  EXPECT_EQ(exported.output, kExporting);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(source)));
#ifndef TAMZIL_TOOL_SANITIZED
  const ToolRun rebuilt = RunTamzil(dir_, {"game.sfc"}, Limited(256));
  EXPECT_EQ(rebuilt.output, "Could not allocate memory for the new ROM\n");
  EXPECT_EQ(rebuilt.status, 1);
#endif
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.sfc", "huge.bin"}));
}

// A FIFO is read as a stream, to its end before it is judged: a copier header is recognised by the
// stream's length as by a file's.
TEST_F(EndToEndPosix, FifoIsReadAsAStreamAndJudgedByItsLength) {
  const Bytes source = SampleRom(73, 0x100000, true);
  WriteSource("game.sfc", source);
  Bytes odd = source;
  odd.resize(odd.size() + 5, 0xFF);  // no longer 0x200 plus whole banks
  WriteSource("odd.sfc", odd);
  const auto Feed = [&](const std::string& file) {
    const std::string fifo = file + ".fifo";
    EXPECT_EQ(mkfifo((dir_ / fifo).c_str(), 0600), 0);
    return "{ cat " + file + " > " + fifo + " & } ; ";
  };
  const ToolRun exported = RunTamzil(dir_, {"-export", "game.sfc.fifo"}, Feed("game.sfc"));
  EXPECT_EQ(exported.output, kExporting);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"),
            ExpectedExportText(HeadersAtPointers(source, 0x200)));

  const ToolRun fromFile = Run({"-export", "odd.sfc"});
  const ToolRun fromStream = RunTamzil(dir_, {"-export", "odd.sfc.fifo"}, Feed("odd.sfc"));
  EXPECT_EQ(fromFile.status, 1);
  EXPECT_EQ(fromStream.status, 1);
  EXPECT_EQ(fromStream.output, fromFile.output);
}

// RoomHeaders.txt is read before the rest of the source, and piece by piece: a missing one is
// named before a huge source is read, and an endless or huge one is refused at its first line.
TEST_F(EndToEndPosix, RoomHeadersIsJudgedBeforeTheRestAndInBoundedMemory) {
  const Bytes source = SampleRom(78);
  WriteBytes(dir_ / "game.sfc", source);
  fs::resize_file(dir_ / "game.sfc", std::uintmax_t{1} << 30);
  const ToolRun missing = RunTamzil(dir_, {"game.sfc"}, Limited(32));
  EXPECT_EQ(missing.output,
            "Could not open RoomHeaders.txt\n"
            "You should export your old headers first with: Tamzil.exe -export ROMname\n");
  EXPECT_EQ(missing.status, 1);

  fs::create_symlink("/dev/zero", dir_ / "RoomHeaders.txt");
  const std::string firstLine = "RoomHeaders.txt:1: the line is longer than 65536 bytes\n";
  const ToolRun endless = RunTamzil(dir_, {"game.sfc"}, Limited(32));
  EXPECT_EQ(endless.output, firstLine);
  EXPECT_EQ(endless.status, 1);

  fs::remove(dir_ / "RoomHeaders.txt");
  WriteBytes(dir_ / "RoomHeaders.txt", Bytes());
  fs::resize_file(dir_ / "RoomHeaders.txt", std::uintmax_t{2} << 30);
  const ToolRun huge = RunTamzil(dir_, {"game.sfc"}, Limited(32));
  EXPECT_EQ(huge.output, firstLine);
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.sfc"}));
}

// ---- Write protection, modes and links of the files that a run replaces ----

// The users that a read-only file is tried as: this one, and where this one is root, who may write
// any file, also an unprivileged user, for whom the directory then has to be open.
std::vector<std::string> Users(const fs::path& dir) {
  if (TestingWindowsBuild() || geteuid() != 0) return {""};
  fs::permissions(dir, fs::perms::all);
  return {"", "setpriv --reuid=65534 --regid=65534 --clear-groups "};
}

// What a refusal of a read-only file adds: the reason, and what to do.
const char kReadOnly[] = ": it is read-only; make it writable or move it away, then try again\n";

struct ProtectedTarget {
  const char* name;
  const char* target;
  std::vector<std::string> args;
  std::string output;
};

void PrintTo(const ProtectedTarget& param, std::ostream* out) { *out << param.name; }

class EndToEndProtectedTarget : public EndToEnd,
                                public ::testing::WithParamInterface<ProtectedTarget> {};

TEST_P(EndToEndProtectedTarget, IsNotReplaced) {
  WriteSource("game.sfc", SampleRom(74));
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  WriteText(dir_ / "RoomHeaders.txt", ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 3,
                                                      "3:1-1,2-2,3-3,4-0,5-1 // edited"));
  const fs::path target = dir_ / GetParam().target;
  if (!fs::exists(target)) WriteText(target, "an older copy\n");
  const Bytes kept = ReadBytes(target);
  const Bytes edited = ReadBytes(dir_ / "RoomHeaders.txt");
  // Any user may replace RoomHeaders.txt itself, unless it is the read-only one.
  fs::permissions(dir_ / "RoomHeaders.txt", fs::perms::others_write | fs::perms::group_write,
                  fs::perm_options::add);
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Names before = Listing();

  for (const std::string& user : Users(dir_)) {
    const ToolRun run = RunTamzil(dir_, GetParam().args, user);
    EXPECT_EQ(run.output, GetParam().output) << user;
    EXPECT_EQ(run.status, 1) << user;
    EXPECT_EQ(Listing(), before) << user;
    EXPECT_TRUE(ReadBytes(target) == kept) << "the read-only file was changed " << user;
    EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt") == edited) << user;
  }
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, EndToEndProtectedTarget,
    ::testing::Values(
        ProtectedTarget{"RoomHeaders",
                        "RoomHeaders.txt",
                        {"-export", "game.sfc"},
                        std::string(kExporting) + "Could not open RoomHeaders.txt" + kReadOnly},
        ProtectedTarget{"RoomHeadersBackup",
                        "RoomHeaders.txt.bak",
                        {"-export", "game.sfc"},
                        std::string(kExporting) + "Could not open RoomHeaders.txt.bak" + kReadOnly},
        ProtectedTarget{"NewRom",
                        "_game.sfc",
                        {"game.sfc"},
                        std::string("Could not open new ROM file _game.sfc") + kReadOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder that takes no new file is named as the reason, with what to do, and nothing in it
// changes: the export with and without an edited RoomHeaders.txt to keep, and the rebuild.
TEST_F(EndToEndPosix, FolderThatCannotBeWrittenIsNamedAsTheReason) {
  WriteSource("game.sfc", SampleRom(76));
  Export();
  const std::string edited =
      ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 3, "3:1-1,2-2,3-3,4-0,5-1 // edited");
  // Root may write any folder, so it tries the folder as an unprivileged user.
  const std::string user =
      geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string step =
      ": its folder cannot be written; copy the ROM and its RoomHeaders.txt to a folder that you "
      "may write, and run Tamzil there\n";
  const struct {
    std::vector<std::string> args;
    bool withText;
    std::string output;
  } runs[] = {
      {{"-export", "game.sfc"},
       true,
       kExporting + std::string("Could not open RoomHeaders.txt.bak") + step},
      {{"game.sfc"}, true, "Could not open new ROM file _game.sfc" + step},
      {{"-export", "game.sfc"},
       false,
       kExporting + std::string("Could not open RoomHeaders.txt") + step},
  };
  for (const auto& [args, withText, output] : runs) {
    fs::permissions(dir_, fs::perms::all);
    fs::remove(dir_ / "RoomHeaders.txt");
    if (withText) {
      // The file itself may be replaced by anyone: only its folder refuses.
      WriteText(dir_ / "RoomHeaders.txt", edited);
      fs::permissions(dir_ / "RoomHeaders.txt", fs::perms::others_write | fs::perms::group_write,
                      fs::perm_options::add);
    }
    fs::permissions(dir_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    const auto before = Snapshot(dir_);
    const ToolRun run = RunTamzil(dir_, args, user);
    EXPECT_EQ(run.output, output) << args.front();
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
  }
  fs::permissions(dir_, fs::perms::all);
}

unsigned ModeOf(const fs::path& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0xFFFF;
}

TEST_F(EndToEndPosix, ReplacedFilesKeepTheirModeAndNewOnesFollowTheUmask) {
  const Bytes source = SampleRom(75);
  WriteSource("game.sfc", source);
  ASSERT_EQ(RunTamzil(dir_, {"-export", "game.sfc"}, "umask 027; ").status, 0);
  ASSERT_EQ(RunTamzil(dir_, {"game.sfc"}, "umask 027; ").status, 0);
  EXPECT_EQ(ModeOf(dir_ / "RoomHeaders.txt"), 0640u);
  EXPECT_EQ(ModeOf(dir_ / "_game.sfc"), 0640u);

  chmod((dir_ / "RoomHeaders.txt").c_str(), 0600);
  chmod((dir_ / "_game.sfc").c_str(), 0664);
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  EXPECT_EQ(ModeOf(dir_ / "RoomHeaders.txt"), 0600u);
  EXPECT_EQ(ModeOf(dir_ / "_game.sfc"), 0664u);
  EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == ExpectedNewRom(source, HeadersAtPointers(source)));

  // The copy of an edited file that an export keeps is no more open to others than the file it
  // copies, also where it replaces an older copy that was.
  WriteText(dir_ / "RoomHeaders.txt.bak", "an older copy");
  chmod((dir_ / "RoomHeaders.txt.bak").c_str(), 0644);
  WriteText(dir_ / "RoomHeaders.txt", "edited");
  Export();
  EXPECT_EQ(ModeOf(dir_ / "RoomHeaders.txt.bak"), 0600u);
  EXPECT_EQ(ModeOf(dir_ / "RoomHeaders.txt"), 0600u);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt.bak"), "edited");

  // A new copy is no more open to others than the file it copies, whatever the umask.
  fs::remove(dir_ / "RoomHeaders.txt.bak");
  WriteText(dir_ / "RoomHeaders.txt", "edited again");
  Export();
  EXPECT_EQ(ModeOf(dir_ / "RoomHeaders.txt.bak"), 0600u);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt.bak"), "edited again");
}

struct Ownership {
  unsigned owner;
  unsigned group;
  unsigned mode;
  bool operator==(const Ownership& other) const {
    return owner == other.owner && group == other.group && mode == other.mode;
  }
};

std::ostream& operator<<(std::ostream& out, const Ownership& o) {
  return out << o.owner << ":" << o.group << " mode 0" << std::oct << o.mode << std::dec;
}

Ownership OwnershipOf(const fs::path& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return {0, 0, 0xFFFF};
  return {status.st_uid, status.st_gid, status.st_mode & 07777u};
}

// A replaced file keeps its owner and group where the user who runs the tool may give them (root
// always), and its set-user-ID and set-group-ID bits only then: no privilege passes to a file that
// another user made from a ROM of his.
TEST_F(EndToEndPosix, SetIdBitsStayOnlyWithTheFilesOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  const Bytes source = SampleRom(78);
  WriteSource("game.sfc", source);
  fs::permissions(dir_, fs::perms::all);
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // Nobody as a member of group 0 too, who may give that group but not another owner.
  const std::string nobodyInGroup0 = "setpriv --reuid=65534 --regid=65534 --groups=0 ";
  const struct {
    const char* runner;
    std::string user;
    Ownership before;
    Ownership after;
  } cases[] = {
      {"root", "", {65534, 65534, 06755}, {65534, 65534, 06755}},
      {"the owner", nobody, {65534, 65534, 06755}, {65534, 65534, 06755}},
      // The owner is no member of group 0, so the replacement takes his own group.
      {"the owner", nobody, {65534, 0, 06775}, {65534, 65534, 0775}},
      {"the owner", nobody, {65534, 0, 02775}, {65534, 65534, 0775}},
      // A member of the file's group, not its owner: the group stays, the set-ID bits go.
      {"a member of the group", nobodyInGroup0, {1, 0, 0664}, {65534, 0, 0664}},
      {"a member of the group", nobodyInGroup0, {1, 0, 02775}, {65534, 0, 0775}},
  };
  for (const auto& c : cases) {
    for (const char* name : {"RoomHeaders.txt", "_game.sfc"}) {
      const fs::path path = dir_ / name;
      ASSERT_EQ(chown(path.c_str(), c.before.owner, c.before.group), 0);
      ASSERT_EQ(chmod(path.c_str(), c.before.mode), 0);
    }
    ASSERT_EQ(RunTamzil(dir_, {"-export", "game.sfc"}, c.user).status, 0) << c.runner;
    EXPECT_EQ(OwnershipOf(dir_ / "RoomHeaders.txt"), c.after) << c.runner << " " << c.before;
    ASSERT_EQ(RunTamzil(dir_, {"game.sfc"}, c.user).status, 0) << c.runner;
    EXPECT_EQ(OwnershipOf(dir_ / "_game.sfc"), c.after) << c.runner << " " << c.before;
  }
  EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == ExpectedNewRom(source, HeadersAtPointers(source)));
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
}

// The copy that an export keeps takes the group and the mode of the RoomHeaders.txt that it copies,
// not those of an older copy that it replaces: private edits stay private, and a file of the
// user's group G keeps G in its copy. The set-ID bits follow the rule of any replaced file.
TEST_F(EndToEndPosix, CopyTakesTheGroupAndModeOfTheFileItCopies) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  WriteSource("game.sfc", SampleRom(79));
  fs::permissions(dir_, fs::perms::all);
  Export();
  // Nobody, a member of group 100 besides his own.
  const std::string nobodyInGroup100 = "setpriv --reuid=65534 --regid=65534 --groups=100 ";
  const struct {
    Ownership text;   // RoomHeaders.txt, which the copy copies
    Ownership older;  // the older copy
    Ownership copy;   // the copy that the export keeps
  } cases[] = {
      {{65534, 65534, 0600}, {65534, 65534, 0644}, {65534, 65534, 0600}},
      {{65534, 100, 0640}, {65534, 65534, 0644}, {65534, 100, 0640}},
      {{65534, 100, 0660}, {65534, 100, 0666}, {65534, 100, 0660}},
      // Set-ID bits only with the owner and the group kept: here both are.
      {{65534, 100, 02640}, {65534, 65534, 0644}, {65534, 100, 02640}},
  };
  const fs::path text = dir_ / "RoomHeaders.txt";
  const fs::path copy = dir_ / "RoomHeaders.txt.bak";
  for (const auto& c : cases) {
    WriteText(text, "edited\n");
    WriteText(copy, "an older copy\n");
    ASSERT_EQ(chown(text.c_str(), c.text.owner, c.text.group), 0);
    ASSERT_EQ(chmod(text.c_str(), c.text.mode), 0);
    ASSERT_EQ(chown(copy.c_str(), c.older.owner, c.older.group), 0);
    ASSERT_EQ(chmod(copy.c_str(), c.older.mode), 0);
    const ToolRun run = RunTamzil(dir_, {"-export", "game.sfc"}, nobodyInGroup100);
    EXPECT_EQ(run.output, std::string(kExporting) + kKeptEarlier);
    EXPECT_EQ(OwnershipOf(copy), c.copy) << c.text << " over " << c.older;
    EXPECT_EQ(ReadText(copy), "edited\n");
  }
}

// In a sticky folder (a shared one, or the system's folder for temporary files) only the owner of
// a file may replace it. A failed export then changes neither RoomHeaders.txt nor the older
// RoomHeaders.txt.bak, whichever of them belongs to another user, and names the one refused.
TEST_F(EndToEndPosix, ExportInAStickyFolderKeepsBothFilesWhenOneIsAnotherUsers) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
  WriteSource("game.sfc", SampleRom(80));
  Export();
  ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  const fs::path text = dir_ / "RoomHeaders.txt";
  const fs::path copy = dir_ / "RoomHeaders.txt.bak";
  WriteText(text, ReplaceRoomLine(ReadText(text), 3, "3:1-1,2-2,3-3,4-0,5-1 // edited"));
  WriteText(copy, "an older copy\n");
  const Bytes edited = ReadBytes(text);
  const Bytes older = ReadBytes(copy);
  const struct {
    unsigned textOwner;
    unsigned copyOwner;
    const char* refused;
  } cases[] = {{1, 65534, "RoomHeaders.txt"}, {65534, 1, "RoomHeaders.txt.bak"}};
  for (const auto& c : cases) {
    ASSERT_EQ(chown(text.c_str(), c.textOwner, c.textOwner), 0);
    ASSERT_EQ(chown(copy.c_str(), c.copyOwner, c.copyOwner), 0);
    ASSERT_EQ(chmod(text.c_str(), 0666), 0);
    ASSERT_EQ(chmod(copy.c_str(), 0666), 0);
    const Names before = Listing();
    const ToolRun run = RunTamzil(dir_, {"-export", "game.sfc"}, nobody);
    EXPECT_EQ(run.output, std::string(kExporting) + "Could not write " + c.refused + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Listing(), before) << c.refused;
    EXPECT_TRUE(ReadBytes(text) == edited) << c.refused;
    EXPECT_TRUE(ReadBytes(copy) == older) << c.refused;
  }
  // Its owner may replace both.
  ASSERT_EQ(chown(text.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(copy.c_str(), 65534, 65534), 0);
  const ToolRun run = RunTamzil(dir_, {"-export", "game.sfc"}, nobody);
  EXPECT_EQ(run.output, std::string(kExporting) + kKeptEarlier);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(copy) == edited);
}

// A RoomHeaders.txt that is there but may not be read is said so, with the system's reason: the
// advice to export first would replace it.
TEST_F(EndToEndPosix, RoomHeadersThatMayNotBeReadIsNotCalledMissing) {
  WriteSource("game.sfc", SampleRom(79));
  Export();
  const fs::path text = dir_ / "RoomHeaders.txt";
  const Bytes edited = {'e', 'd', 'i', 't', 'e', 'd', '\n'};
  WriteBytes(text, edited);
  fs::permissions(text, fs::perms::owner_write);
  const Names before = Listing();
  // Root reads any file, so it runs as a user who may not.
  std::string user;
  if (geteuid() == 0) {
    fs::permissions(dir_, fs::perms::all);
    ASSERT_EQ(chown(text.c_str(), 65534, 65534), 0);
    user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const ToolRun run = RunTamzil(dir_, {"game.sfc"}, user);
  EXPECT_EQ(run.output, "Could not read RoomHeaders.txt: Permission denied\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
  fs::permissions(text, fs::perms::owner_read, fs::perm_options::add);
  EXPECT_TRUE(ReadBytes(text) == edited);
}

// A link stays a link; the file that it names gets the new bytes, its temporary beside it. Windows
// follows them too, as Wine shows them.
TEST_F(EndToEnd, LinkedTargetsAreReplacedWhereTheyPoint) {
  const Bytes source = SampleRom(76);
  WriteSource("game.sfc", source);
  fs::create_directories(dir_ / "notes");
  fs::create_directories(dir_ / "emulator/roms");
  WriteText(dir_ / "notes/RoomHeaders.txt", "older");
  WriteText(dir_ / "emulator/roms/game.sfc", "older");
  fs::create_symlink("notes/RoomHeaders.txt", dir_ / "RoomHeaders.txt");
  fs::create_symlink(dir_ / "emulator/link.sfc", dir_ / "_game.sfc");
  fs::create_symlink("roms/game.sfc", dir_ / "emulator/link.sfc");  // a link to a link

  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  const RoomHeaders headers = HeadersAtPointers(source);
  EXPECT_TRUE(fs::is_symlink(dir_ / "RoomHeaders.txt"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "_game.sfc"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "emulator/link.sfc"));
  EXPECT_EQ(ReadText(dir_ / "notes/RoomHeaders.txt"), ExpectedExportText(headers));
  EXPECT_TRUE(ReadBytes(dir_ / "emulator/roms/game.sfc") == ExpectedNewRom(source, headers));
  EXPECT_EQ(ListDirectory(dir_ / "notes"), Names{"RoomHeaders.txt"});
  EXPECT_EQ(ListDirectory(dir_ / "emulator/roms"), Names{"game.sfc"});

  // A dangling link gets its file made where it points, where the system can tell where.
  if (TestingWindowsBuild()) return;
  fs::remove(dir_ / "emulator/roms/game.sfc");
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / "emulator/roms/game.sfc") == ExpectedNewRom(source, headers));
  // The earlier file that the link named is kept beside the link, by the name that the run used.
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "RoomHeaders.txt.bak", "_game.sfc", "emulator",
                              "game.sfc", "notes"}));
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt.bak"), "older");
}

// The temporary's name does not grow with the target's, so any name that the new ROM can take
// can be rebuilt.
TEST_F(EndToEnd, LongestNewRomNameIsRebuilt) {
  const std::string name(254, 'r');
  const Bytes source = SampleRom(77);
  WriteSource(name, source);
  Export(name);
  const ToolRun run = Run({name});
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / ("_" + name)) == ExpectedNewRom(source, HeadersAtPointers(source)));
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "_" + name, name}));
}

}  // namespace
