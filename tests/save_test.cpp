// Saving never loses the file it replaces: the new bytes go to a temporary file
// that is renamed over the target only when complete.  These tests check what
// the target looks like afterwards, and run the real program under a file-size
// limit to make the write fail half way.
#include "ti92p.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

ti92p_var loaded(const temp_dir& dir, const bytes& file)
{
    write_file(dir / "src.9xp", file);
    return var_open(dir / "src.9xp");
}

std::vector<std::string> entries(const temp_dir& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Save, ReplacesAnExistingFileAndLeavesNothingElse)
{
    temp_dir dir;
    ti92p_var v = loaded(dir, make_file());
    write_file(dir / "target.9xp", bytes(5000, 0x55));
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "target.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "target.9xp"));
    EXPECT_EQ((std::vector<std::string>{"src.9xp", "target.9xp"}), entries(dir));
    var_close(v);
}

TEST(Save, CannotCreateInAMissingFolder)
{
    temp_dir dir;
    ti92p_var v = loaded(dir, make_file());
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, dir / "no/such.9xp"));
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, ""));
    EXPECT_EQ((std::vector<std::string>{"src.9xp"}), entries(dir));
    var_close(v);
}

#ifndef _WIN32

TEST(Save, KeepsTheModeOfAnExistingFileAndGivesANewOneTheUsualMode)
{
    temp_dir dir;
    ti92p_var v = loaded(dir, make_file());
    write_file(dir / "old.9xp", bytes(10, 0));
    ASSERT_EQ(0, chmod((dir / "old.9xp").c_str(), 0640));
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "old.9xp"));
    struct stat st;
    ASSERT_EQ(0, stat((dir / "old.9xp").c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);

    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(0)}) {
        const mode_t was = umask(mask);
        const std::string name = dir / ("new" + std::to_string(mask));
        EXPECT_EQ(VAR_SAVE_OK, var_save(v, name));
        umask(was);
        ASSERT_EQ(0, stat(name.c_str(), &st));
        EXPECT_EQ(0666u & ~mask, st.st_mode & 07777) << mask;
    }
    var_close(v);
}

TEST(Save, ThroughASymbolicLinkReplacesTheFileAndKeepsTheLink)
{
    temp_dir dir;
    ti92p_var v = loaded(dir, make_file());
    fs::create_directory(dir.path / "real");
    write_file(dir / "real/prog.9xp", bytes(7, 1));
    fs::create_symlink("real/prog.9xp", dir.path / "link.9xp");
    fs::create_symlink("link.9xp", dir.path / "link2.9xp"); // a chain of two
    fs::create_symlink("real/later.9xp", dir.path / "dangling.9xp");

    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "link2.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link2.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "real/prog.9xp"));

    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "dangling.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "real/later.9xp"));
    var_close(v);
}

TEST(Save, WritesStraightIntoAFifoOrADevice)
{
    temp_dir dir;
    ti92p_var v = loaded(dir, make_file());
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Held open for reading and writing, so that the save finds a reader and
    // the pipe's buffer takes the whole file.
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, fifo));
    bytes got(1000);
    const ssize_t n = read(fd, got.data(), got.size());
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    close(fd);
    EXPECT_EQ(make_file(), got);
    struct stat st;
    ASSERT_EQ(0, lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A name that leads to a pipe through the system's own links, as
    // /dev/stdout does when the output goes to another program.
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, "/dev/fd/" + std::to_string(ends[1])));
    close(ends[1]);
    got.assign(1000, 0);
    const ssize_t m = read(ends[0], got.data(), got.size());
    got.resize(m > 0 ? static_cast<size_t>(m) : 0);
    close(ends[0]);
    EXPECT_EQ(make_file(), got);

    ASSERT_EQ(VAR_SAVE_OK, var_save(v, "/dev/null"));
    ASSERT_EQ(0, stat("/dev/null", &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    var_close(v);
}

// In place, under a limit that the input fits and the protected file does not.
TEST(Save, AFailedWriteInPlaceLeavesTheInputAsItWas)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    // Large enough that the limit leaves room for the report on standard output.
    file_spec s;
    s.data.insert(s.data.begin() + 2, 1000, 0x20);
    const bytes original = make_file(s);
    const rlim_t limit = original.size() + 40;
    for (bool ignore : {true, false}) {
        temp_dir dir;
        write_file(dir / "prog.9xp", original);
        const int status = run_program({dir / "prog.9xp", "/O", dir / "prog.9xp"}, dir / "stdout.txt", limit, ignore);
        if (ignore) {
            // The write fails with EFBIG: status 7 and its message, nothing left over.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(7, WEXITSTATUS(status));
            const bytes said = read_file(dir / "stdout.txt");
            EXPECT_NE(std::string::npos,
                      std::string(said.begin(), said.end()).find("could not be saved to " + dir / "prog.9xp"));
            EXPECT_EQ((std::vector<std::string>{"prog.9xp", "stdout.txt"}), entries(dir));
        } else {
            // Killed by SIGXFSZ in the middle of the write.
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(SIGXFSZ, WTERMSIG(status));
        }
        EXPECT_EQ(original, read_file(dir / "prog.9xp")) << ignore;
    }
}

// The real program, end to end: status and report on standard output.
TEST(Process, ReportsOnStandardOutputAndExitsWithTheStatus)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    temp_dir dir;
    write_file(dir / "prog.9xp", make_file());
    int status = run_program({dir / "prog.9xp", "/O", dir / "out.9xp"}, dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    bytes said = read_file(dir / "stdout.txt");
    EXPECT_EQ("\nVellguard 92+\n by Tarnwick Software at www.tarnwick.example\n"
              "The TI-92+ variable called 'main\\prog' has been protected.\n"
              "It is now called 'main\\prog' and was saved to " +
                  dir / "out.9xp" + "\n",
              std::string(said.begin(), said.end()));

    status = run_program({dir / "out.9xp", "/U", "/C", "x", "/O", dir / "o2"}, dir / "stdout.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(6, WEXITSTATUS(status));
    EXPECT_FALSE(fs::exists(dir.path / "o2"));
}

#endif

} // namespace
