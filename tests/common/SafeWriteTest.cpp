/*
 * Tests writeFileBytes as a replacing write. The result must be all the new bytes or all the old,
 * with the file's mode kept, links followed to their target, special files written in place, and
 * no temporary file left behind. The helpers list a folder's entries in sorted order, read a
 * file's permission bits, and run code in a forked child whose stdout is a chosen descriptor. That
 * keeps the device and resource-limit cases out of the test process.
 */
#include "common/Error.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Everything in the folder, so a stray temporary file shows up.
std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorting lets the list be compared with a fixed vector, since directory_iterator gives no
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission, setuid, setgid and sticky bits are kept, not the file type.
    return st.st_mode & 07777;
}

// Runs `body` in a child process whose stdout is `fd`; returns its exit code.
int inChild(int stdoutFd, const std::function<int()>& body) {
    pid_t pid = ::fork();
    // The child maps any exception to exit code 2 and leaves through _exit, so it never returns
    // into the test framework or runs its exit handlers.
    if (pid == 0) {
        ::dup2(stdoutFd, 1);
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 2;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SafeWrite, ReplacesFileKeepingModeAndLinks) {
    TestDir dir;
    writeFileBytes(dir.file("new.txt"), "one");
    EXPECT_EQ(readFileBytes(dir.file("new.txt")), "one");

    writeFileBytes(dir.file("kept.txt"), "old");
    fs::permissions(dir.file("kept.txt"), fs::perms(0640));
    // Overwriting an existing file must keep its 0640 mode rather than take the mode of a new
    // file.
    writeFileBytes(dir.file("kept.txt"), "new");
    EXPECT_EQ(readFileBytes(dir.file("kept.txt")), "new");
    EXPECT_EQ(modeOf(dir.file("kept.txt")), 0640u);

    // A relative link, a chain of two links, and a link to a file that does not exist yet:
    // the file at the end is written, every link stays a link.
    fs::create_directory(dir.file("real"));
    writeFileBytes(dir.file("real/target.ini"), "before");
    fs::permissions(dir.file("real/target.ini"), fs::perms(0600));
    fs::create_symlink("real/target.ini", dir.file("link.ini"));
    fs::create_symlink(dir.file("link.ini"), dir.file("chain.ini"));
    fs::create_symlink("real/later.ini", dir.file("dangling.ini"));
    // Writing through the chain resolves both links down to target.ini, and the dangling link
    // creates later.ini at the place it names.
    writeFileBytes(dir.file("chain.ini"), "via chain");
    writeFileBytes(dir.file("dangling.ini"), "created");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_TRUE(fs::is_symlink(dir.file("chain.ini")));
    EXPECT_TRUE(fs::is_symlink(dir.file("dangling.ini")));
    EXPECT_EQ(readFileBytes(dir.file("real/target.ini")), "via chain");
    EXPECT_EQ(modeOf(dir.file("real/target.ini")), 0600u);
    EXPECT_EQ(readFileBytes(dir.file("real/later.ini")), "created");

    // No temporary file may remain beside the targets after these writes.
    EXPECT_EQ(entries(dir.path()),
              (std::vector<std::string>{"chain.ini", "dangling.ini", "kept.txt", "link.ini", "new.txt", "real"}));
    EXPECT_EQ(entries(dir.file("real")), (std::vector<std::string>{"later.ini", "target.ini"}));

    // A loop of links is an error, not a hang.
    fs::create_symlink(dir.file("loopB"), dir.file("loopA"));
    fs::create_symlink(dir.file("loopA"), dir.file("loopB"));
    EXPECT_THROW(writeFileBytes(dir.file("loopA"), "x"), Error);
}

TEST(SafeWrite, WritesThroughFifoDevicesAndStdout) {
    TestDir dir;
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // readFileBytes refuses anything but regular files; the pipe's end is read plainly.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    // The bytes must go into the pipe, and the fifo must stay a fifo rather than be replaced by a
    // regular file.
    writeFileBytes(fifo, "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pipe"});

    // /dev/null takes the bytes and must remain a character device.
    writeFileBytes("/dev/null", "gone");
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // A device that refuses the bytes is an error, and stays the device.
    EXPECT_THROW(writeFileBytes("/dev/full", "no room"), Error);
    ASSERT_EQ(::lstat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // /dev/stdout of a process whose output goes into a pipe, then into a file.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child's stdout is the pipe's write end; the parent closes its own copy before reading,
    // so the read cannot wait forever if nothing arrives.
    EXPECT_EQ(inChild(fds[1], [] {
                  writeFileBytes("/dev/stdout", "to stdout");
                  return 0;
              }),
              0);
    ::close(fds[1]);
    char buffer[64] = {};
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "to stdout");

    std::string out = dir.file("out.txt");
    writeFileBytes(out, "earlier text that is longer");
    // The child's stdout is an open descriptor on out.txt, so /dev/stdout must be written through
    // it. The write truncates the longer old text and keeps the same inode instead of replacing
    // the link.
    int fd = ::open(out.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    struct stat before {};
    ::fstat(fd, &before);
    EXPECT_EQ(inChild(fd, [] {
                  writeFileBytes("/dev/stdout", "to a file");
                  return 0;
              }),
              0);
    ::close(fd);
    EXPECT_EQ(readFileBytes(out), "to a file");
    struct stat after {};
    ::stat(out.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(::lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    fs::create_directory(dir.file("folder"));
    // A folder is refused with Error and left as it is.
    EXPECT_THROW(writeFileBytes(dir.file("folder"), "x"), Error);
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST(SafeWrite, ConcurrentWritersNeverMixOrCollide) {
    TestDir dir;
    std::string path = dir.file("shared.ini");
    const int writers = 4;
    std::vector<std::string> contents;
    for (int i = 0; i < writers; ++i)
        contents.push_back(std::string(300000 + 1000 * static_cast<size_t>(i), static_cast<char>('a' + i)));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 40; ++round) {
                try {
                    writeFileBytes(path, contents[static_cast<size_t>(i)]);
                } catch (const Error&) {
                    ++failures;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    std::string result = readFileBytes(path);
    // The final content must equal one writer's complete text.
    EXPECT_NE(std::find(contents.begin(), contents.end(), result), contents.end());
    // Even with overlapping writes, no writer may leave a temporary file behind.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"shared.ini"});
}

TEST(SafeWrite, FailureLeavesOldFileAndNoTemporary) {
    TestDir dir;
    std::string path = dir.file("settings.ini");
    writeFileBytes(path, "old content");
    // A file size limit makes the write fail half-way even for root.
    EXPECT_EQ(inChild(1, [&] {
                  // SIGXFSZ is ignored, so going past the limit makes the write fail with an error
                  // instead of killing the child; the child returns 0 only if writeFileBytes
                  // threw.
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{4096, 4096};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  try {
                      writeFileBytes(path, std::string(100000, 'x'));
                  } catch (const Error&) {
                      return 0;
                  }
                  return 1;
              }),
              0);
    // The old content must survive the failed write, and its temporary file must be gone.
    EXPECT_EQ(readFileBytes(path), "old content");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.ini"});

    // A folder that does not exist: nothing is created anywhere.
    EXPECT_THROW(writeFileBytes(dir.file("missing/file.txt"), "x"), Error);
    // The failed write must not create the missing folder or leave anything in the parent.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.ini"});
}
