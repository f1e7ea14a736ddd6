// Whole-file reads, complete writes and replacing a file whole.
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::ClosedFolder;
using testing::ReadFile;
using testing::SmallTmpfs;
using testing::TempDir;

// Another user's id, for links that root hands to them.
constexpr uid_t kOtherUser = 65534;

// Counts the direct entries of the folder, hidden ones included and "." and ".." left out.
// Comparing this count with the files a test made reveals a leftover temporary file whatever its
// name is.
std::size_t EntriesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// Keeps the permission bits together with setuid, setgid and sticky, and drops the file type. stat
// follows links, so a link answers with its target's mode.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Bytes that span several read chunks and hold every byte value, NUL included.
std::string LargeBytes() {
  std::string bytes;
  // 7 and 256 share no factor, so each run of 256 bytes holds every value once. The values wrap
  // out of step with the index: i = 36 gives 252, i = 37 gives 3.
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  return bytes;
}

// A limit on file size makes a write stop short part-way, then fail.
class FileSizeLimit {
 public:
  // Going over the limit raises SIGXFSZ, which by default ends the process; with the signal
  // ignored, write fails with EFBIG instead. Only the soft limit is lowered, so the destructor can
  // raise it again without privileges. The limit holds for the whole process, which is why the
  // tests keep this object in a small block and read their results after it.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    // The limit goes back first, so the signal is still ignored for as long as the small limit
    // holds.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t previous_ = nullptr;
  bool ok_ = false;
};

// The umask belongs to the process and umask() hands back the previous one, so the constructor
// sets and saves in one call and the destructor restores it for later tests.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReadWholeFile, ReadsEveryByteOrTellsWhichStepFailed) {
  TempDir dir;
  const std::string large = LargeBytes();
  std::string bytes;
  FileReadResult read = ReadWholeFile(dir.Write("large.bin", large).string(), bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_TRUE(read.opened);
  EXPECT_EQ(bytes, large);

  read = ReadWholeFile(dir.Write("empty", "").string(), bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(bytes, "");

  struct Case {
    std::string path;
    bool opened;
    int error;
  } cases[] = {
      {(dir / "absent").string(), false, ENOENT},
      {dir.path().string(), true, EISDIR},  // a folder opens, then refuses to be read
      {"", false, ENOENT},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the last check in the loop shows that a failed read leaves the
    // caller's string alone, rather than clearing it or storing a part.
    std::string kept = "untouched";
    read = ReadWholeFile(c.path, kept);
    EXPECT_FALSE(read.ok()) << c.path;
    EXPECT_EQ(read.opened, c.opened) << c.path;
    EXPECT_EQ(read.error, c.error) << c.path;
    EXPECT_EQ(kept, "untouched") << c.path;
  }
}

TEST(ReadWholeFile, LimitsRefuseDevicesPipesAndFilesOverTheCap) {
  TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path page = dir.Write("page.html", "0123456789");
  const ReadLimits regular{.onlyRegularFiles = true, .maxBytes = 10};

  struct Case {
    std::string path;
    int error;
    bool notRegular;
  } refused[] = {
      {"/dev/zero", EINVAL, true},    // endless: never read
      {fifo.string(), EINVAL, true},  // no writer: never waited for
      {dir.path().string(), EISDIR, true},
  };
  for (const Case& c : refused) {
    std::string kept = "untouched";
    const FileReadResult read = ReadWholeFile(c.path, kept, regular);
    EXPECT_EQ(read.error, c.error) << c.path;
    EXPECT_EQ(read.notRegular, c.notRegular) << c.path;
    // A folder counts as not regular too, but keeps its own error, EISDIR, and the system's
    // wording for it. The other two answer EINVAL, whose system text would say little, so Text
    // names the reason.
    EXPECT_EQ(read.Text(), c.error == EISDIR ? "Is a directory" : "not a regular file") << c.path;
    EXPECT_EQ(kept, "untouched") << c.path;
  }

  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(page.string(), bytes, regular).ok());  // exactly the cap
  EXPECT_EQ(bytes, "0123456789");
  bytes = "untouched";
  // Ten bytes against a cap of 9: one byte over is refused outright, not cut to fit. notRegular
  // stays false, so a caller can tell a file that is too large from one of the wrong kind.
  const FileReadResult over = ReadWholeFile(page.string(), bytes, {.onlyRegularFiles = true, .maxBytes = 9});
  EXPECT_EQ(over.error, EFBIG);
  EXPECT_FALSE(over.notRegular);
  EXPECT_EQ(bytes, "untouched");
}

TEST(WriteAll, WritesEverythingOrAnswersWhyNot) {
  TempDir dir;
  const fs::path path = dir / "out.bin";
  const std::string large = LargeBytes();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteAll(fd, large), 0);
  ::close(fd);
  EXPECT_EQ(ReadFile(path), large);

  // Cut short at the limit: the part written stays, the failure is reported.
  fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  int error = 0;
  {
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.ok());
    // The first write can take at most 1000 bytes and reports a short count, not an error; EFBIG
    // comes from the next attempt. The result is EFBIG only if WriteAll goes on after a short
    // write.
    error = WriteAll(fd, large);
  }
  ::close(fd);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(fs::file_size(path), 1000u);

  EXPECT_EQ(WriteAll(-1, "x"), EBADF);
  // A write call on descriptor -1 would answer EBADF, so a result of 0 means that empty input
  // makes no such call or does not count its failure.
  EXPECT_EQ(WriteAll(-1, ""), 0) << "nothing to write is not a failure";
}

TEST(ReplaceFile, PutsTheNewBytesInPlaceAndLeavesNoTemporaryFile) {
  TempDir dir;
  const ReplaceOptions options;
  const fs::path old = dir.Write("site/page.html", "old page");
  EXPECT_EQ(ReplaceFile(old.string(), "new page", options), 0);
  EXPECT_EQ(ReadFile(old), "new page");

  const fs::path fresh = dir / "site/fresh.html";
  EXPECT_EQ(ReplaceFile(fresh.string(), LargeBytes(), options), 0);
  EXPECT_EQ(ReadFile(fresh), LargeBytes());

  // A name near the longest a folder takes still has room for its temporary.
  const fs::path longName = dir / ("site/" + std::string(250, 'n'));
  // File names on common Linux file systems end at 255 bytes, so 250 leave room for only five
  // more. A temporary name built by adding a longer suffix to the target's name would fail here
  // with ENAMETOOLONG.
  EXPECT_EQ(ReplaceFile(longName.string(), "long", options), 0);
  EXPECT_EQ(ReadFile(longName), "long");
  // The three are page.html, fresh.html and the long name; a fourth would be a temporary file left
  // behind.
  EXPECT_EQ(EntriesIn(dir / "site"), 3u);
}

TEST(ReplaceFile, FailuresLeaveTheOldFileWholeAndAnswerTheCause) {
  TempDir dir;
  const fs::path page = dir.Write("page.html", "old page");
  int error = 0;
  {
    // Four bytes are fewer than the new page needs, so the failure comes while the new bytes are
    // being written. The old page, though longer than the limit itself, must come through
    // untouched.
    FileSizeLimit limit(4);
    ASSERT_TRUE(limit.ok());
    error = ReplaceFile(page.string(), "a page longer than the limit", {});
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(ReadFile(page), "old page");
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file left";

  struct Case {
    std::string path;
    ReplaceOptions options;
    int error;
  } cases[] = {
      {"", {}, ENOENT},
      {(dir / "no/such/folder/page.html").string(), {}, ENOENT},
      {dir.path().string() + "/", {}, EISDIR},
      {dir.path().string(), {.onlyWritableFiles = true}, EISDIR},
      {dir.path().string(), {}, EISDIR},  // rename refuses to put a file over a folder
  };
  // These fail for different reasons, from a missing folder to a target that is itself a folder.
  // The count after the loop covers them together: whatever was begun in the test's folder must be
  // gone again.
  for (const Case& c : cases) EXPECT_EQ(ReplaceFile(c.path, "bytes", c.options), c.error) << c.path;
  EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file left";
  EXPECT_EQ(ReadFile(page), "old page");
}

TEST(ReplaceFile, ModeIsExactOrTheOldFilesOrTheUsualForANewFile) {
  TempDir dir;
  // Fixes the umask so that the expected modes do not depend on the user's settings. A new file
  // under kKeepOld gets 0666 without the bits of 022, which is 0644, while kExactly keeps 0666
  // despite the mask.
  const ScopedUmask mask(022);
  struct Case {
    const char* name;
    const char* existing;  // nullptr: no file yet
    mode_t oldMode;
    ReplaceOptions options;
    mode_t expected;
  } cases[] = {
      {"exact-over-open", "old", 0644, {.mode = 0600, .modeRule = ReplacedFileMode::kExactly}, 0600},
      {"exact-new", nullptr, 0, {.mode = 0600, .modeRule = ReplacedFileMode::kExactly}, 0600},
      {"exact-ignores-umask", nullptr, 0, {.mode = 0666, .modeRule = ReplacedFileMode::kExactly}, 0666},
      {"keep-old", "old", 0640, {.mode = 0666, .modeRule = ReplacedFileMode::kKeepOld}, 0640},
      {"keep-old-new", nullptr, 0, {.mode = 0666, .modeRule = ReplacedFileMode::kKeepOld}, 0644},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    if (c.existing != nullptr) {
      dir.Write(c.name, c.existing);
      // An explicit chmod is not subject to the umask, so the old file has exactly oldMode when
      // the replacement starts.
      ASSERT_EQ(::chmod(path.c_str(), c.oldMode), 0);
    }
    ASSERT_EQ(ReplaceFile(path.string(), "new", c.options), 0) << c.name;
    EXPECT_EQ(ModeOf(path), c.expected) << c.name;
    EXPECT_EQ(ReadFile(path), "new") << c.name;
  }
}

TEST(ReplaceFile, ALinkIsFollowedOnlyWhenAsked) {
  TempDir dir;
  const fs::path target = dir.Write("real.html", "old");
  const fs::path link = dir / "link.html";
  fs::create_symlink(target, link);

  // The new bytes go to real.html and the link keeps pointing there. The next call, with default
  // options, replaces the link itself by a regular file, so real.html must still hold the text
  // from this call.
  ASSERT_EQ(ReplaceFile(link.string(), "through the link", {.followLinks = true}), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "through the link");

  ASSERT_EQ(ReplaceFile(link.string(), "in the link's place", {}), 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(link), "in the link's place");
  EXPECT_EQ(ReadFile(target), "through the link");
  // real.html and link.html; both ways of replacing have to clear up after themselves.
  EXPECT_EQ(EntriesIn(dir.path()), 2u);
}

// Links are planted as another user would plant them: made, then given away.
TEST(ReplaceFile, ALinkOfAnotherUserIsFollowedOnlyToThatUsersOwnFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  constexpr uid_t kOther = 65534;  // nobody
  TempDir dir;
  const fs::path mine = dir.Write("mine.html", "root's own");
  const fs::path theirs = dir.Write("theirs.html", "the other user's");
  ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
  auto plant = [&](const std::string& name, const fs::path& to, uid_t owner) {
    const fs::path link = dir / name;
    fs::create_symlink(to, link);
    // lchown changes the owner of the link itself. chown would follow the link and give the target
    // away, which would spoil the ownership the cases below depend on, and it would fail on the
    // dangling link.
    EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
    return link;
  };
  const fs::path planted = plant("new.html", mine, kOther);
  // The first link belongs to root and the final file does too; only the link between them is
  // foreign. Refusing this one takes a check of every link on the way, not just of the first link
  // or the target.
  const fs::path chained = plant("chain.html", planted, 0);  // root's link to the planted one
  const fs::path ownLink = plant("own.html", theirs, kOther);
  const fs::path rootLink = plant("root.html", theirs, 0);
  const fs::path dangling = plant("dangling.html", dir / "absent.html", kOther);

  struct Case {
    fs::path link;
    bool followed;
  } cases[] = {{planted, false}, {chained, false}, {dangling, false}, {ownLink, true}, {rootLink, true}, {mine, true}};
  // ownLink passes because the link and its target have the same owner, rootLink because the link
  // is root's own, and mine because it is no link at all. The dangling link has no target whose
  // owner could match, so it is refused.
  for (const Case& c : cases) EXPECT_EQ(LinkMayBeFollowed(c.link.string()), c.followed) << c.link;

  EXPECT_EQ(ReplaceFile(planted.string(), "replaced", {.followLinks = true}), EPERM);
  EXPECT_EQ(ReplaceFile(chained.string(), "replaced", {.followLinks = true}), EPERM);
  EXPECT_EQ(ReadFile(mine), "root's own");
  EXPECT_FALSE(fs::exists(dir / "absent.html"));
  // EPERM rather than a new file: following this link would let its owner choose where root
  // creates a file.
  EXPECT_EQ(ReplaceFile(dangling.string(), "made", {.followLinks = true}), EPERM);
  EXPECT_FALSE(fs::exists(dir / "absent.html"));
  ASSERT_EQ(ReplaceFile(ownLink.string(), "through their own link", {.followLinks = true}), 0);
  EXPECT_EQ(ReadFile(theirs), "through their own link");
  EXPECT_TRUE(fs::is_symlink(ownLink));
}

// Shared by the tests that write over the existing file because the folder takes no new ones.
// There is then no rename to fall back on, so the old bytes are at risk until the new ones are
// known to fit.
constexpr ReplaceOptions kInPlace{
    .mode = 0644, .modeRule = ReplacedFileMode::kExactly, .writeInPlaceInClosedFolder = true};

TEST(ReplaceFile, InPlaceAFullDiskLeavesTheOldFileAsItWas) {
  SmallTmpfs disk(64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const fs::path site = disk / "site";
  fs::create_directory(site);
  // 8192 bytes fill two pages of 4096. The refused replacement of 32768 would need 24576 bytes
  // more than the old file holds, while the later one of 4096 needs no new room.
  const std::string oldIndex(8192, 'o');
  const fs::path index = site / "index.skein";
  { std::ofstream(index, std::ios::binary) << oldIndex; }
  ClosedFolder closed(site);
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  // Filling comes after the old file is written, since that file needs its room first. The check
  // for more than 0 shows that there was space left to use up.
  ASSERT_GT(disk.Fill(), 0u);

  EXPECT_EQ(ReplaceFile(index.string(), std::string(32768, 'n'), kInPlace), ENOSPC);
  EXPECT_EQ(ReadFile(index), oldIndex) << "a full disk tore the old file";
  // A shorter file fits in the room the old one holds, full disk or not.
  EXPECT_EQ(ReplaceFile(index.string(), std::string(4096, 's'), kInPlace), 0);
  EXPECT_EQ(ReadFile(index), std::string(4096, 's'));
  closed.Open();
  EXPECT_EQ(EntriesIn(site), 1u);
}

// A file made piece by piece lands whole, in a new file or in place, and a
// producer that fails leaves the old file as it was.
TEST(ReplaceFileWith, WritesEveryPieceInOrderOrNothing) {
  TempDir dir;
  const fs::path page = dir.Write("site/page.html", "old page");
  const std::string large = LargeBytes();
  // Hands over the 300000 bytes in five pieces: four of 70000 and a last one of 20000, which
  // substr cuts to what is left. An error from put ends the loop and becomes the producer's own
  // answer.
  const FileBytesProducer pieces = [&](const FileBytesPut& put) {
    for (std::size_t at = 0; at < large.size(); at += 70000)
      if (const int error = put(std::string_view(large).substr(at, 70000)); error != 0) return error;
    return 0;
  };
  // Succeeds with one piece before it fails, so some new bytes have already been handed over when
  // EIO comes. A producer that failed at once would not show that those bytes are kept out of the
  // old file.
  const FileBytesProducer failing = [](const FileBytesPut& put) {
    if (const int error = put("half a "); error != 0) return error;
    return EIO;
  };
  // The producer's own error code comes back to the caller unchanged.
  EXPECT_EQ(ReplaceFileWith(page.string(), failing, {}), EIO);
  EXPECT_EQ(ReadFile(page), "old page");
  EXPECT_EQ(EntriesIn(page.parent_path()), 1u);
  ASSERT_EQ(ReplaceFileWith(page.string(), pieces, {}), 0);
  EXPECT_EQ(ReadFile(page), large);

  ClosedFolder closed(page.parent_path());
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  // The same failure without a temporary file to throw away: the page still has to hold all 300000
  // bytes of the earlier success, with no "half a " at its start.
  EXPECT_EQ(ReplaceFileWith(page.string(), failing, kInPlace), EIO);
  EXPECT_EQ(ReadFile(page), large);
  ASSERT_EQ(ReplaceFileWith(
                page.string(),
                [](const FileBytesPut& put) {
                  if (const int error = put("in "); error != 0) return error;
                  return put("place");
                },
                kInPlace),
            0);
  EXPECT_EQ(ReadFile(page), "in place");
}

TEST(ReplaceFile, InPlaceAWriteBeyondTheSizeLimitLeavesTheOldFileAsItWas) {
  TempDir dir;
  const std::string oldPage = "old page, whole";
  const fs::path page = dir.Write("site/page.html", oldPage);
  ClosedFolder closed(page.parent_path());
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  int error = 0;
  {
    // The limit lies above the 15 bytes of the old page and far below the 300000 new ones. Writing
    // straight over the page would therefore destroy it before EFBIG arrived.
    FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.ok());
    error = ReplaceFile(page.string(), LargeBytes(), kInPlace);
  }
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(ReadFile(page), oldPage);
  // The same call without the limit succeeds, so the refusal above came from the limit and not
  // from the closed folder.
  EXPECT_EQ(ReplaceFile(page.string(), LargeBytes(), kInPlace), 0);
  EXPECT_EQ(ReadFile(page), LargeBytes());
  EXPECT_EQ(ReplaceFile(page.string(), "short", kInPlace), 0);
  EXPECT_EQ(ReadFile(page), "short") << "the old tail is cut";
}

TEST(ReplaceFile, InPlaceALinkOfAnotherUserIsNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempDir dir;
  const fs::path mine = dir.Write("site/mine.html", "root's own");
  const fs::path planted = dir / "site/index.skein";
  const fs::path own = dir / "site/own.skein";
  // Both links point to the same file and must be made before the folder closes, since a link is a
  // new entry too. They differ only in owner, so the two results below can only come from that.
  fs::create_symlink(mine, planted);
  fs::create_symlink(mine, own);
  ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
  ClosedFolder closed(mine.parent_path());
  if (!closed.closed()) GTEST_SKIP() << "cannot close the folder to new files";
  // Not followed, and no link can give way to a new file here either.
  EXPECT_EQ(ReplaceFile(planted.string(), "attack", kInPlace), EPERM);
  EXPECT_EQ(ReadFile(mine), "root's own");
  // This link belongs to root, who is also the caller, so it is followed and the file behind it is
  // written in place.
  EXPECT_EQ(ReplaceFile(own.string(), "through root's own link", kInPlace), 0);
  EXPECT_EQ(ReadFile(mine), "through root's own link");
}

TEST(ReplaceFile, AFileTheUserMayNotWriteIsLeftAloneOnlyWhenAsked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const fs::path page = dir.Write("page.html", "kept");
  ASSERT_EQ(::chmod(page.c_str(), 0444), 0);
  // With onlyWritableFiles the old file's own permissions decide, and 0444 gives its owner no
  // right to write.
  EXPECT_EQ(ReplaceFile(page.string(), "new", {.onlyWritableFiles = true}), EACCES);
  EXPECT_EQ(ReadFile(page), "kept");
  // The folder allows the rename, which is all a plain replacement needs.
  EXPECT_EQ(ReplaceFile(page.string(), "new", {}), 0);
  EXPECT_EQ(ReadFile(page), "new");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplaceFile, AFolderClosedToNewFilesTakesAWritableFileInPlaceOnlyWhenAsked) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may add files to any folder";
  TempDir dir;
  const fs::path page = dir.Write("site/page.html", "old");
  ASSERT_EQ(::chmod(page.c_str(), 0664), 0);
  const fs::path site = page.parent_path();
  // 0640 differs from the 0664 the page has, so the mode check at the end shows that writing in
  // place also sets the mode.
  const ReplaceOptions inPlace{
      .mode = 0640, .modeRule = ReplacedFileMode::kExactly, .writeInPlaceInClosedFolder = true};
  // While the folder is closed the results are only collected, and they are checked after it is
  // open again. A fatal check in between would leave the folder at 0555, and the files in it could
  // not be removed.
  ASSERT_EQ(::chmod(site.c_str(), 0555), 0);
  const int refused = ReplaceFile(page.string(), "new", {});
  const std::string afterRefusal = ReadFile(page);
  const int written = ReplaceFile(page.string(), "written in place", inPlace);
  const int fresh = ReplaceFile((site / "new.html").string(), "new", inPlace);
  ::chmod(site.c_str(), 0755);

  EXPECT_EQ(refused, EACCES);
  EXPECT_EQ(afterRefusal, "old");
  EXPECT_EQ(written, 0);
  EXPECT_EQ(ReadFile(page), "written in place");
  EXPECT_EQ(ModeOf(page), 0640u) << "the owner's file takes the asked-for mode";
  EXPECT_EQ(fresh, EACCES) << "a file that does not exist cannot be made there";
  EXPECT_EQ(EntriesIn(site), 1u);
}

TEST(ReplaceFile, TheOldGroupIsKeptOnlyWhenAsked) {
  TempDir dir;
  const fs::path page = dir.Write("page.html", "old");
  // Picks a group that differs from the process's own, otherwise kept and replaced would look the
  // same: 65534 as a rule, 0 when the process itself runs as 65534. An owner id of -1 leaves the
  // owner as it is, and a user who may not assign the group skips the test.
  const gid_t other = ::getegid() == 65534 ? 0 : 65534;
  if (::chown(page.c_str(), static_cast<uid_t>(-1), other) != 0) GTEST_SKIP() << "cannot give the file another group";
  struct stat status {};
  ASSERT_EQ(ReplaceFile(page.string(), "kept group", {.keepGroup = true}), 0);
  ASSERT_EQ(::stat(page.c_str(), &status), 0);
  EXPECT_EQ(status.st_gid, other);
  ASSERT_EQ(ReplaceFile(page.string(), "own group", {}), 0);
  ASSERT_EQ(::stat(page.c_str(), &status), 0);
  // A plain replacement is a new file, and a new file takes the effective group of the process
  // that makes it, unless the folder has its setgid bit set.
  EXPECT_EQ(status.st_gid, ::getegid());
  EXPECT_EQ(ReadFile(page), "own group");
}

}  // namespace
}  // namespace corvane
