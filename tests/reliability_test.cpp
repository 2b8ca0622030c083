// What adversarial runs found: groups locked twice with two passcodes,
// results too large to read back, a failed save and another run's output,
// signals mid-save, memory running out, terminal control bytes in names,
// a file's group, and a FIFO that nobody reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "file_io.h"
#include "file_replace.h"
#include "support.h"
#include "vell92p.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// A program of about n data bytes: blanks in its body.
bytes program_of(size_t n)
{
    bytes d = program_block_data();
    d.insert(d.begin() + 2, n - d.size(), 0x20);
    return d;
}

// Protected with A, then with B (too large for a second block, big keeps
// only A's; hello stacks B's on A's): unprotected with B, then with A, it
// is the original again; protect says that big already carries a block.
TEST(Groups, TwoPasscodesComeOutNewestFirst)
{
    temp_dir dir;
    layout_spec s;
    s.items = {folder_item("main", 2), var_item("big", program_of(65400)), var_item("hello", program_block_data())};
    const bytes original = make_layout(s);
    write_file(dir / "g.89g", original);
    const std::string g = dir / "g.89g";
    std::string out, err;
    ASSERT_EQ(0, run_in_process({g, "/C", "A", "/O", g}, dir / "log", &out));
    ASSERT_EQ(0, run_in_process({g, "/C", "B", "/O", g}, dir / "log", &out));
    EXPECT_NE(std::string::npos,
              out.find("'main\\big' was left as it was: too large: with the 96-byte lock block it would exceed the "
                       "65534 data bytes a variable can hold (it already carries a lock block).\n"))
        << out;
    EXPECT_EQ(11, run_in_process({g, "/U", "/C", "B", "/O", g}, dir / "log", &out, &err));
    EXPECT_NE(std::string::npos, out.find("'main\\big' was left as it was: its lock block carries another passcode."))
        << out;
    EXPECT_EQ(0, run_in_process({g, "/U", "/C", "A", "/O", g}, dir / "log", &out));
    EXPECT_EQ(original, read_file(g));
}

// A result larger than link software reads (8 MiB) is not written.
TEST(Save, RefusesAResultTooLargeToReadBack)
{
    temp_dir dir;
    layout_spec s;
    s.items = {folder_item("main", 130)};
    for (int i = 0; i < 128; i++)
        s.items.push_back(var_item("s" + std::to_string(i), bytes(65500, 0x41), 0x0C));
    s.items.push_back(var_item("prog", program_block_data()));
    bytes g = make_layout(s);
    // Up to 8 MiB less 8 bytes in all: padding after the stated end.
    ASSERT_LT(g.size(), 8388600u);
    g.resize(8388600, 0);
    write_file(dir / "g.89g", g);
    std::string out;
    EXPECT_EQ(8, run_in_process({dir / "g.89g", "/O", dir / "o.89g"}, dir / "log", &out));
    EXPECT_NE(std::string::npos, out.find("Reason: the file would pass the 8 MiB (8388608 bytes) that link software "
                                          "reads.\n"))
        << out;
    EXPECT_FALSE(fs::exists(dir / "o.89g"));
}

// Terminal control bytes in a name from the file, or in a file name, are
// shown escaped; a report of plain names is as it always was.
TEST(Report, ControlBytesAreShownEscaped)
{
    temp_dir dir;
    file_spec s;
    s.name = "a\x1b]0;x";
#ifdef _WIN32
    const std::string name = dir / "f.9xp"; // no control bytes in Windows file names
#else
    const std::string name = dir / "f\x07.9xp";
#endif
    write_file(name, make_file(s));
    std::string out, err;
    EXPECT_EQ(0, run_in_process({name, "/O", dir / "o.9xp"}, dir / "log", &out, &err));
    EXPECT_NE(std::string::npos, out.find("The TI-92+ variable called 'main\\a\\x1b]0;x' has been protected.\n"));
    EXPECT_EQ(0, run_in_process({"--info", name}, dir / "log", &out));
#ifndef _WIN32
    EXPECT_NE(std::string::npos, out.find(dir / "f\\x07.9xp")) << out;
    EXPECT_EQ(2, run_in_process({"protect", "-qc", "pw", dir / "none\x1b.9xp"}, dir / "log", &out, &err));
    EXPECT_EQ("vell92p: " + dir / "none\\x1b.9xp" + ": no such file\n", err);
#endif
    for (const std::string& text : {out, err})
        for (char c : text)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c);
}

#ifndef _WIN32

const char* const another_run = "another run's finished output";

// Plays the other run: its finished file goes in place under the name, then
// this run's call fails.
int plant_other_run(const char* to)
{
    const int fd = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, another_run, std::strlen(another_run)) < 0) {
        }
        close(fd);
    }
    errno = EIO;
    return -1;
}

// Another run puts its finished file in place just before this one's save
// fails late: the clean-up removes only what this run made, so the other
// run's file stays.  (The other run is played by the fake file system.)
TEST(Save, AFailedSaveLeavesAnotherRunsOutput)
{
    for (bool existing : {false, true}) {
        temp_dir dir;
        write_file(dir / "in.9xp", make_file());
        if (existing)
            write_file(dir / "out.9xp", bytes(9, 1));
        file_system fake = file_real_system();
        fake.rename = [](const char*, const char* to) { return plant_other_run(to); };
        fake.link = [](int, const char* to) { return plant_other_run(to); };
        file_use_system(&fake);
        const int status = run_in_process({dir / "in.9xp", "/O", dir / "out.9xp"}, dir / "log");
        file_use_system(nullptr);
        EXPECT_EQ(7, status) << existing;
        const bytes left = read_file(dir / "out.9xp");
        EXPECT_EQ(std::string(another_run), std::string(left.begin(), left.end())) << existing;
        EXPECT_EQ((std::vector<std::string>{"in.9xp", "log", "out.9xp"}), names_in(dir.path)) << existing;
    }
}

// SIGTERM in the middle of a save, while its bytes are written or just as
// its temporary file is made: the process ends by that signal, and neither
// a temporary file nor a new name is left (nor, through a dangling link, the
// file it names); a file saved over is as it was.
TEST(Save, ASignalMidSaveLeavesNothing)
{
    enum { NEW, EXISTING, DANGLING };
    enum { AT_WRITE, AT_TEMP_MADE };
    const struct {
        int kind;
        int at;
    } rows[] = {{NEW, AT_WRITE}, {EXISTING, AT_WRITE}, {DANGLING, AT_WRITE}, {EXISTING, AT_TEMP_MADE}};
    for (const auto& row : rows) {
        const int kind = row.kind;
        const bool existing = kind == EXISTING;
        temp_dir dir;
        write_file(dir / "in.9xp", make_file());
        const bytes old(11, 0x42);
        if (existing)
            write_file(dir / "out.9xp", old);
        if (kind == DANGLING) {
            ASSERT_EQ(0, symlink("made.9xp", (dir / "out.9xp").c_str()));
        }
        const pid_t pid = fork();
        if (pid == 0) {
            file_system fake = file_real_system();
            if (row.at == AT_WRITE)
                fake.write = [](int, const io_piece*, int) {
                    raise(SIGTERM);
                    return -1L;
                };
            else
                fake.open = [](const char* path, int flags, int mode) {
                    const int fd = file_real_system().open(path, flags, mode);
                    if (fd >= 0 && std::strstr(path, ".vell92p-") != nullptr)
                        raise(SIGTERM);
                    return fd;
                };
            file_use_system(&fake);
            run_in_process({dir / "in.9xp", "/O", dir / "out.9xp"}, dir / "log");
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string what = std::to_string(kind) + (row.at == AT_WRITE ? " at a write" : " as its file is made");
        ASSERT_TRUE(WIFSIGNALED(status)) << what;
        EXPECT_EQ(SIGTERM, WTERMSIG(status)) << what;
        fs::remove(dir / "log");
        fs::remove(dir / "log.err");
        if (kind != NEW) {
            if (existing) {
                EXPECT_EQ(old, read_file(dir / "out.9xp"));
            }
            EXPECT_EQ((std::vector<std::string>{"in.9xp", "out.9xp"}), names_in(dir.path)) << what;
        } else {
            EXPECT_EQ((std::vector<std::string>{"in.9xp"}), names_in(dir.path)) << what;
        }
    }
}

// ---- the write in place, each of its calls failing or stopped in turn ----

// Which call of a save is made to act, at which of its calls (the first
// write and flush are the temporary file's, the second the target's), and
// how: failing with err, or stopped by SIGTERM (err 0) and then made.
struct fault {
    const char* call;
    int nth;
    int err;
};
fault active;
int seen[8];
std::string beside; // the temporary file's name beside the target, for "beside"

const char* const calls[] = {"reserve", "truncate", "write", "sync", "rename", "open", "start_flush", "close"};

// Whether this call is the one to act; then fails it (-1) or stops the run
// and lets it be made (0).
int acting(const char* call)
{
    int i = 0;
    while (std::strcmp(calls[i], call) != 0)
        i++;
    if (std::strcmp(active.call, call) != 0 || ++seen[i] != active.nth)
        return 0;
    if (active.err == 0) {
        raise(SIGTERM);
        return 0;
    }
    errno = active.err;
    return -1;
}

// The real calls but for the one that acts; the new file cannot take the
// old one's mode (so the target is written in place) unless only the
// rename or the folder is made to fail.
file_system acting_system()
{
    file_system fs = file_real_system();
    if (std::strcmp(active.call, "rename") != 0 && std::strcmp(active.call, "beside") != 0)
        fs.chmod = [](int, unsigned) { errno = EPERM; return -1; };
    fs.reserve = [](int fd, long long n) { return acting("reserve") != 0 ? -1 : file_real_system().reserve(fd, n); };
    fs.truncate = [](int fd, long long n) { return acting("truncate") != 0 ? -1 : file_real_system().truncate(fd, n); };
    fs.write = [](int fd, const io_piece* p, int c) { return acting("write") != 0 ? -1L : file_real_system().write(fd, p, c); };
    fs.sync = [](int fd) { return acting("sync") != 0 ? -1 : file_real_system().sync(fd); };
    fs.rename = [](const char* a, const char* b) { return acting("rename") != 0 ? -1 : file_real_system().rename(a, b); };
    fs.open = [](const char* path, int flags, int mode) {
        if (std::strcmp(active.call, "beside") == 0 && std::string(path).rfind(beside, 0) == 0) {
            errno = EACCES; // a folder the user may not write
            return -1;
        }
        return file_real_system().open(path, flags, mode);
    };
    return fs;
}

enum { LEFT_OLD, NEW_BYTES, DAMAGED_WITH_COPY };

struct in_place_case {
    fault f;
    int status; // the exit status, or -SIGTERM
    int target; // what the target holds after
};

// Whatever call of the write in place fails or is stopped, the target is
// never left without a complete copy: a full disk fails before the target is
// touched; a signal waits until the target is whole; a failure part way
// names the complete copy it keeps.  A file that cannot be renamed over (a
// bind mount) and one in a folder the user may not write are written in
// place, with a copy in $TMPDIR for the latter.
TEST(SaveInPlace, EveryCallFailingOrStopped)
{
    const in_place_case cases[] = {
        {{"reserve", 1, ENOSPC}, 7, LEFT_OLD},       {{"reserve", 1, 0}, -SIGTERM, LEFT_OLD},
        {{"write", 2, EIO}, 7, DAMAGED_WITH_COPY},   {{"write", 2, 0}, -SIGTERM, NEW_BYTES},
        {{"truncate", 1, EIO}, 7, DAMAGED_WITH_COPY}, {{"truncate", 1, 0}, -SIGTERM, NEW_BYTES},
        {{"sync", 2, EIO}, 7, DAMAGED_WITH_COPY},    {{"sync", 2, 0}, -SIGTERM, NEW_BYTES},
        {{"rename", 1, EBUSY}, 0, NEW_BYTES},        {{"beside", 1, EACCES}, 0, NEW_BYTES},
    };
    const bytes old(4000, 0x3C); // longer than the result: the write in place cuts it
    const bytes result = make_file(locked(file_spec{}, pass8("pw")));
    for (const in_place_case& c : cases) {
        const std::string what = std::string(c.f.call) + (c.f.err == 0 ? " stopped" : " failing");
        temp_dir dir;
        fs::create_directory(dir.path / "tmp");
        write_file(dir / "in.9xp", make_file());
        write_file(dir / "out.9xp", old);
        // Writable by its group: a mode the new file is given only once
        // complete, so the failing change of mode sends it in place.
        ASSERT_EQ(0, chmod((dir / "out.9xp").c_str(), 0664)) << what;
        const pid_t pid = fork();
        if (pid == 0) {
            active = c.f;
            beside = dir / ".vell92p-";
            setenv("TMPDIR", (dir / "tmp").c_str(), 1);
            const file_system fake = acting_system();
            file_use_system(&fake);
            std::string out, err;
            const int status = run_in_process({"protect", "-qfc", "pw", "-o", dir / "out.9xp", dir / "in.9xp"},
                                              dir / "log", &out, &err);
            write_file(dir / "said", bytes(err.begin(), err.end()));
            _exit(status);
        }
        int w = 0;
        waitpid(pid, &w, 0);
        EXPECT_EQ(c.status, WIFSIGNALED(w) ? -WTERMSIG(w) : WEXITSTATUS(w)) << what;
        if (c.target != DAMAGED_WITH_COPY) {
            EXPECT_EQ(c.target == LEFT_OLD ? old : result, read_file(dir / "out.9xp")) << what;
        }
        std::vector<std::string> left;
        for (const std::string& n : names_in(dir.path))
            if (n.rfind(".vell92p-", 0) == 0)
                left.push_back(n);
        EXPECT_TRUE(names_in(dir.path / "tmp").empty()) << what;
        if (c.target != DAMAGED_WITH_COPY) {
            EXPECT_TRUE(left.empty()) << what;
            continue;
        }
        // The damaged target's complete copy is kept, and named.
        ASSERT_EQ(1u, left.size()) << what;
        EXPECT_EQ(result, read_file(dir / left[0])) << what;
        const bytes said = read_file(dir / "said");
        EXPECT_EQ("vell92p: " + dir / "in.9xp" + " could not be saved to " + dir / "out.9xp" + ": " +
                      std::strerror(c.f.err) + "; it was left incomplete, and the whole new file is in " +
                      dir / left[0] + "\n",
                  std::string(said.begin(), said.end()))
            << what;
    }
}

// What the new file's mode was while its bytes were written, and how often
// a mode was given to it afterwards.
mode_t mode_written = 0;
int modes_given = 0;

// A replaced file's new copy is made with the old one's mode where that lets
// nobody more than 0600 would but those the finished file lets read it, and
// needs no change of mode then; else it is made 0600 and given the mode once
// complete.  Either way the file ends with the old mode.
TEST(Save, MakesTheNewCopyWithTheOldModeWhereThatIsSafe)
{
    struct mode_case {
        mode_t target, mask;
        mode_t written; // the new copy's mode while written
        int given;      // changes of mode after
    };
    const mode_case cases[] = {
        {0644, 022, 0644, 0}, {0640, 022, 0640, 0}, {0600, 077, 0600, 0}, {0444, 022, 0444, 0},
        {0664, 002, 0600, 1}, {0646, 0, 0600, 1},   {04755, 022, 0600, 1}, {0644, 027, 0600, 1},
    };
    for (const mode_case& c : cases) {
        const std::string what = std::to_string(c.target) + " umask " + std::to_string(c.mask);
        temp_dir dir;
        write_file(dir / "in.9xp", make_file());
        write_file(dir / "out.9xp", bytes(9, 1));
        ASSERT_EQ(0, chmod((dir / "out.9xp").c_str(), c.target)) << what;
        // A process of its own: a run looks its umask up once.
        const pid_t pid = fork();
        if (pid == 0) {
            umask(c.mask);
            file_system fake = file_real_system();
            fake.write = [](int fd, const io_piece* p, int n) {
                struct stat st;
                if (fstat(fd, &st) == 0)
                    mode_written = st.st_mode & 07777;
                return file_real_system().write(fd, p, n);
            };
            fake.chmod = [](int fd, unsigned mode) {
                modes_given++;
                return file_real_system().chmod(fd, mode);
            };
            file_use_system(&fake);
            const int status = run_in_process({"protect", "-qfc", "pw", "-o", dir / "out.9xp", dir / "in.9xp"}, dir / "log");
            const std::string said = std::to_string(mode_written) + " " + std::to_string(modes_given);
            write_file(dir / "said", bytes(said.begin(), said.end()));
            _exit(status);
        }
        int w = 0;
        waitpid(pid, &w, 0);
        EXPECT_EQ(0, WIFEXITED(w) ? WEXITSTATUS(w) : -1) << what;
        const bytes said = read_file(dir / "said");
        EXPECT_EQ(std::to_string(c.written) + " " + std::to_string(c.given), std::string(said.begin(), said.end()))
            << what;
        struct stat st;
        ASSERT_EQ(0, stat((dir / "out.9xp").c_str(), &st)) << what;
        EXPECT_EQ(c.target, st.st_mode & 07777) << what;
        EXPECT_EQ(make_file(locked(file_spec{}, pass8("pw"))), read_file(dir / "out.9xp")) << what;
    }
}

// The real calls, each of those a batch of saves makes open to acting:
// the temporary files' opens, the writes, the starts of their write-out,
// the flushes, closes and renames.
file_system batch_system()
{
    file_system fs = file_real_system();
    fs.open = [](const char* path, int flags, int mode) {
        if (std::strstr(path, ".vell92p-") != nullptr && acting("open") != 0)
            return -1;
        return file_real_system().open(path, flags, mode);
    };
    fs.write = [](int fd, const io_piece* p, int c) { return acting("write") != 0 ? -1L : file_real_system().write(fd, p, c); };
    fs.start_flush = [](int fd) { return acting("start_flush") != 0 ? -1 : file_real_system().start_flush(fd); };
    fs.sync = [](int fd) { return acting("sync") != 0 ? -1 : file_real_system().sync(fd); };
    fs.close = [](int fd) {
        const int rc = acting("close");
        file_real_system().close(fd);
        return rc;
    };
    fs.rename = [](const char* a, const char* b) { return acting("rename") != 0 ? -1 : file_real_system().rename(a, b); };
    return fs;
}

// Three files replaced in one batch, with each call of the batch failing or
// stopped in turn, at each of the three files: every file ends with its old
// bytes or its new ones, and nothing else is left.  A failure leaves its own
// file old and the others new, and only those are told saved; a signal
// before the renames leaves every file old (all are flushed before the
// first is renamed), and one at a rename leaves the files before it new.  A
// target that cannot be renamed over is written in place, from the bytes the
// batch kept.
TEST(SaveBatch, EveryCallFailingOrStopped)
{
    const bytes old(40, 0x3C);
    const bytes result = make_file(locked(file_spec{}, pass8("pw")));
    for (const char* call : {"open", "write", "start_flush", "sync", "close", "rename"}) {
        for (int nth = 1; nth <= 3; nth++) {
            for (int err : {EIO, 0, EBUSY}) {
                if (err == EBUSY && std::strcmp(call, "rename") != 0)
                    continue; // a target that cannot be renamed over: written in place from the bytes kept
                const std::string what = std::string(call) + " " + std::to_string(nth) + (err == 0 ? " stopped" : " failing");
                temp_dir dir;
                fs::create_directory(dir.path / "in");
                fs::create_directory(dir.path / "out");
                std::vector<std::string> args = {"protect", "-fc", "pw", "-d", dir / "out"};
                for (int k = 1; k <= 3; k++) {
                    write_file(dir / ("in/p" + std::to_string(k) + ".9xp"), make_file());
                    write_file(dir / ("out/p" + std::to_string(k) + ".9xp"), old);
                    args.push_back(dir / ("in/p" + std::to_string(k) + ".9xp"));
                }
                const pid_t pid = fork();
                if (pid == 0) {
                    active = fault{call, nth, err};
                    const file_system fake = batch_system();
                    file_use_system(&fake);
                    std::string out, said;
                    const int status = run_in_process(args, dir / "log", &out, &said);
                    write_file(dir / "said", bytes(out.begin(), out.end()));
                    _exit(status);
                }
                int w = 0;
                waitpid(pid, &w, 0);
                EXPECT_EQ(err == EBUSY ? 0 : err != 0 ? 7 : -SIGTERM, WIFSIGNALED(w) ? -WTERMSIG(w) : WEXITSTATUS(w))
                    << what;
                const bytes said = err != 0 ? read_file(dir / "said") : bytes();
                const std::string told(said.begin(), said.end());
                for (int k = 1; k <= 3; k++) {
                    const std::string name = dir / ("out/p" + std::to_string(k) + ".9xp");
                    const bool renewed =
                        err == EBUSY || (err != 0 ? k != nth : std::strcmp(call, "rename") == 0 && k < nth);
                    EXPECT_EQ(renewed ? result : old, read_file(name)) << what << ", file " << k;
                    if (err != 0) {
                        EXPECT_EQ(renewed, told.find("saved to " + name + "\n") != std::string::npos)
                            << what << ", file " << k << "\n" << told;
                    }
                }
                EXPECT_EQ((std::vector<std::string>{"p1.9xp", "p2.9xp", "p3.9xp"}), names_in(dir.path / "out")) << what;
            }
        }
    }
    // One file is saved as it always was: flushed and renamed at once, with
    // no write-out started ahead.
    temp_dir dir;
    write_file(dir / "in.9xp", make_file());
    write_file(dir / "out.9xp", old);
    active = fault{"start_flush", 1, EIO};
    std::memset(seen, 0, sizeof seen);
    const file_system fake = batch_system();
    file_use_system(&fake);
    const int status = run_in_process({"protect", "-qfc", "pw", "-o", dir / "out.9xp", dir / "in.9xp"}, dir / "log");
    file_use_system(nullptr);
    EXPECT_EQ(0, status);
    EXPECT_EQ(result, read_file(dir / "out.9xp"));
}

// A FIFO that nobody reads, as the output: refused at once, status 7.
TEST(Save, AFifoThatNobodyReads)
{
    temp_dir dir;
    write_file(dir / "in.9xp", make_file());
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    std::string out, err;
    EXPECT_EQ(7, run_in_process({dir / "in.9xp", "/O", dir / "fifo"}, dir / "log", &out, &err));
    EXPECT_NE(std::string::npos, out.find("Reason: it is a FIFO that nothing reads.\n")) << out;
    EXPECT_EQ(7, run_in_process({"protect", "-fc", "pw", "-o", dir / "fifo", dir / "in.9xp"}, dir / "log", &out, &err));
    EXPECT_EQ("vell92p: " + dir / "in.9xp" + " could not be saved to " + dir / "fifo" +
                  ": it is a FIFO that nothing reads\n",
              err);
}

// As a user who may not give the new file the old one's group, the file is
// written in place: owner, group and mode stay.
TEST(Save, KeepsTheGroupWhereARenameCouldNot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the user nobody";
    // A folder of its own that the user nobody can reach, whatever TMPDIR is.
    temp_dir dir(fs::path("/var/tmp"));
    if (dir.path.empty())
        GTEST_SKIP() << "no folder of its own could be made under /var/tmp";
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0777));
    const std::string target = dir / "theirs.9xp";
    write_file(target, make_file());
    ASSERT_EQ(0, chown(target.c_str(), 65534, 0));
    ASSERT_EQ(0, chmod(target.c_str(), 0640));
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        // And a new name beside it, as an ordinary user makes one.
        const int first = run_in_process({target, "/C", "pw", "/O", target}, dir / "log");
        const int second = run_in_process({target, "/U", "/C", "pw", "/O", dir / "new.9xp"}, dir / "log");
        _exit(first != 0 ? first : second);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(0, WEXITSTATUS(status));
    struct stat st;
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid);
    EXPECT_EQ(0u, st.st_gid);
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(make_file(locked(file_spec{}, pass8("pw"))), read_file(target));
    EXPECT_EQ(make_file(), read_file(dir / "new.9xp"));
    ASSERT_EQ(0, stat((dir / "new.9xp").c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid);
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp"));
}

#if defined(VELL92P_EXE) && !defined(__SANITIZE_ADDRESS__)
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELL92P_UNDER_ASAN 1
#endif
#endif
#ifndef VELL92P_UNDER_ASAN
// Under a memory limit, a large group is refused with a message and a
// status, never an abort.
TEST(Memory, RunningOutEndsWithAMessage)
{
    if (!can_run_program())
        GTEST_SKIP() << "the program cannot be run here";
    temp_dir dir;
    layout_spec s;
    for (int i = 0; i < 60000; i++)
        s.items.push_back(var_item("v" + std::to_string(i), {0x00, 'h', 'i', 0x00, 0x2D}, 0x0C));
    s.items.push_back(var_item("prog", program_block_data()));
    write_file(dir / "g.89g", make_layout(s));
    for (const char* what : {"protect", "info"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            struct rlimit rl = {12u << 20, 12u << 20};
            setrlimit(RLIMIT_AS, &rl);
            const int e = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(e, 2);
            const int o = open("/dev/null", O_WRONLY);
            dup2(o, 1);
            if (std::string(what) == "protect")
                execl(VELL92P_EXE, VELL92P_EXE, "protect", "-qc", "pw", (dir / "g.89g").c_str(), nullptr);
            else
                execl(VELL92P_EXE, VELL92P_EXE, "info", "--json", (dir / "g.89g").c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << what << ": ended by signal " << WTERMSIG(status);
        const int code = WEXITSTATUS(status);
        EXPECT_TRUE(code == 2 || code == 8) << what << ": " << code;
        const bytes e = read_file(dir / "err");
        EXPECT_NE(std::string::npos, std::string(e.begin(), e.end()).find("out of memory")) << what;
        EXPECT_FALSE(fs::exists(dir / "g-locked.89g"));
    }
}
#endif
#endif

#endif

} // namespace
