// Saving never loses the file it replaces: the new bytes go to a temporary file
// that is renamed over the target only when complete.  These tests check what
// the target looks like afterwards, and run the real program under a file-size
// limit to make the write fail half way.
#include "ti9x.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "file_io.h"
#include "file_replace.h"
#include "vell92p.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#endif

namespace {

ti9x_file loaded(const temp_dir& dir, const bytes& file)
{
    write_file(dir / "src.9xp", file);
    return var_open(dir / "src.9xp");
}

std::vector<std::string> entries(const temp_dir& dir)
{
    return names_in(dir.path);
}


TEST(Save, ReplacesAnExistingFileAndLeavesNothingElse)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    write_file(dir / "target.9xp", bytes(5000, 0x55));
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "target.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "target.9xp"));
    EXPECT_EQ((std::vector<std::string>{"src.9xp", "target.9xp"}), entries(dir));
}

TEST(Save, CannotCreateInAMissingFolder)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, dir / "no/such.9xp"));
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, ""));
    EXPECT_EQ((std::vector<std::string>{"src.9xp"}), entries(dir));
}

// ---- each system call of a save failing in turn, through a fake ---------

file_system failing(const std::string& call)
{
    file_system fs = file_real_system();
    if (call == "open")
        fs.open = [](const char*, int, int) { errno = EIO; return -1; };
    else if (call == "write")
        fs.write = [](int, const io_piece*, int) { errno = EIO; return -1L; };
    else if (call == "sync")
        fs.sync = [](int) { errno = EIO; return -1; };
    else if (call == "close")
        fs.close = [](int fd) { file_real_system().close(fd); errno = EIO; return -1; };
    else if (call == "rename") // the call that gives the complete file its name
        fs.rename = [](const char*, const char*) { errno = EIO; return -1; },
        fs.link = [](int, const char*) { errno = EIO; return -1; };
    return fs;
}

// Whatever call fails, the run ends with status 7 and the system's reason;
// the input, and an output that was there, keep their bytes; nothing new is
// left behind.
TEST(SaveFails, AtEachSystemCallAndChangesNothing)
{
    const bytes old(40, 0x3C);
    for (const char* call : {"open", "write", "sync", "close", "rename"}) {
        for (const char* target : {"new.9xp", "old.9xp", "in.9xp"}) {
            // A new name has no old content to lose: its bytes are not forced
            // to disk, as a plain copy's are not.
            if (std::string(call) == "sync" && std::string(target) == "new.9xp")
                continue;
            temp_dir dir;
            write_file(dir / "in.9xp", make_file());
            write_file(dir / "old.9xp", old);
            const file_system fake = failing(call);
            file_use_system(&fake);
            std::string printed;
            const int status = run_in_process({dir / "in.9xp", "/O", dir / target}, dir / "log", &printed);
            file_use_system(nullptr);
            const std::string what = std::string(call) + " failing, saving to " + target;
            EXPECT_EQ(7, status) << what;
            EXPECT_NE(std::string::npos, printed.find("could not be saved to " + dir / target +
                                                      "!\nReason: " + std::strerror(EIO) + ".\n"))
                << what << "\n" << printed;
            EXPECT_EQ(make_file(), read_file(dir / "in.9xp")) << what;
            EXPECT_EQ(old, read_file(dir / "old.9xp")) << what;
            EXPECT_EQ((std::vector<std::string>{"in.9xp", "log", "old.9xp"}), entries(dir)) << what;
        }
    }
}

#ifndef _WIN32

TEST(Save, KeepsTheModeOfAnExistingFileAndGivesANewOneTheUsualMode)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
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
}

TEST(Save, ThroughASymbolicLinkReplacesTheFileAndKeepsTheLink)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    fs::create_directory(dir.path / "real");
    write_file(dir / "real/prog.9xp", bytes(7, 1));
    fs::create_symlink("real/prog.9xp", dir.path / "link.9xp");
    fs::create_symlink("link.9xp", dir.path / "link2.9xp"); // a chain of two
    fs::create_symlink("real/later.9xp", dir.path / "dangling.9xp");
    fs::create_symlink(dir.path / "real/abs.9xp", dir.path / "absolute.9xp"); // into another folder
    write_file(dir / "real/abs.9xp", bytes(3, 2));

    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "link2.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link2.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "real/prog.9xp"));

    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "absolute.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "absolute.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "real/abs.9xp"));

    // A dangling link: the file it names is created, as a plain write would.
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "dangling.9xp"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "real/later.9xp"));
}

TEST(Save, WritesStraightIntoAFifoOrADevice)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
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
        // Whether or not SIGXFSZ is ignored, the write fails with EFBIG: status
        // 7 and its message, with the reason, and nothing left over.
        ASSERT_TRUE(WIFEXITED(status)) << ignore;
        EXPECT_EQ(7, WEXITSTATUS(status));
        const bytes said = read_file(dir / "stdout.txt");
        const std::string text(said.begin(), said.end());
        EXPECT_NE(std::string::npos, text.find("could not be saved to " + dir / "prog.9xp" + "!\nReason: File too large.\n"))
            << text;
        EXPECT_EQ((std::vector<std::string>{"prog.9xp", "stdout.txt", "stdout.txt.err"}), entries(dir));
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


// ---- what the system would refuse to a plain write is refused -------------

const uid_t nobody = 65534;

struct child_result {
    int rc = -1;
    int err = 0;
};

// Runs fn in a child process, as the user nobody when uid says so (the
// suite must then run as root); fn's two numbers come back through a pipe.
child_result in_child(bool as_nobody, const std::function<child_result()>& fn)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(1);
        const child_result r = fn();
        const int out[2] = {r.rc, r.err};
        _exit(write(ends[1], out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(ends[1]);
    int in[2] = {-1, 0};
    const bool got = read(ends[0], in, sizeof in) == static_cast<ssize_t>(sizeof in);
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got ? child_result{in[0], in[1]} : child_result{};
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder of the test's own, mode 0755, that the user nobody can reach
// whatever TMPDIR is (a private temporary folder is not): under /var/tmp,
// else /tmp. Null when neither will do.
std::unique_ptr<temp_dir> folder_nobody_reaches()
{
    for (const char* base : {"/var/tmp", "/tmp"}) {
        auto dir = std::make_unique<temp_dir>(base);
        if (dir->path.empty() || chmod(dir->path.c_str(), 0755) != 0)
            continue;
        const std::string p = dir->path.string();
        if (in_child(true, [&] { return child_result{access(p.c_str(), X_OK), 0}; }).rc == 0)
            return dir;
    }
    return nullptr;
}

// A folder that the user nobody owns and may write, inside the test's own.
bool nobody_folder(const temp_dir& dir, std::string* folder)
{
    *folder = dir / "shared";
    return mkdir(folder->c_str(), 0755) == 0 && chown(folder->c_str(), nobody, nobody) == 0;
}

struct refusal_case {
    const char* what;
    // Makes the target in the folder; returns the name to save to.
    std::function<std::string(const std::string& folder)> setup;
    const char* file; // what must keep its bytes and mode, in the folder; null: nothing may be made
    mode_t mode;
};

// As an ordinary user, in a folder that user may write: a read-only file, one
// that belongs to someone else, and a link to either, are refused as cp would
// refuse them (status 7, "Permission denied"), and are left as they were.
TEST(SaveRefuses, WhatAPlainWriteCouldNotChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of two users and run as the user nobody";
    const bytes old(33, 0x5A);
    const std::vector<refusal_case> cases = {
        {"a read-only file", [&](const std::string& f) {
             write_file(f + "/ro.9xp", old);
             chown((f + "/ro.9xp").c_str(), nobody, nobody);
             chmod((f + "/ro.9xp").c_str(), 0444);
             return f + "/ro.9xp";
         }, "ro.9xp", 0444},
        {"a link to a read-only file", [&](const std::string& f) {
             write_file(f + "/ro.9xp", old);
             chown((f + "/ro.9xp").c_str(), nobody, nobody);
             chmod((f + "/ro.9xp").c_str(), 0444);
             symlink("ro.9xp", (f + "/link.9xp").c_str());
             return f + "/link.9xp";
         }, "ro.9xp", 0444},
        {"another user's file", [&](const std::string& f) {
             write_file(f + "/root.9xp", old); // root's, 0644
             chmod((f + "/root.9xp").c_str(), 0644);
             return f + "/root.9xp";
         }, "root.9xp", 0644},
        {"a new file in a folder the user may not write", [&](const std::string& f) {
             mkdir((f + "/roots").c_str(), 0755); // root's
             return f + "/roots/new.9xp";
         }, nullptr, 0},
    };
    for (const refusal_case& c : cases) {
        const auto reachable = folder_nobody_reaches();
        if (!reachable)
            GTEST_SKIP() << "no folder the user nobody can reach could be made under /var/tmp or /tmp";
        const temp_dir& dir = *reachable;
        std::string folder;
        ASSERT_TRUE(nobody_folder(dir, &folder));
        write_file(dir / "in.9xp", make_file());
        const std::string target = c.setup(folder);
        const std::string log = folder + "/stdout.txt";
        // The whole tool, as nobody.
        const child_result r =
            in_child(true, [&] { return child_result{run_in_process({dir / "in.9xp", "/O", target}, log), 0}; });
        EXPECT_EQ(7, r.rc) << c.what;
        const bytes said = read_file(log);
        EXPECT_NE(std::string::npos, std::string(said.begin(), said.end())
                                         .find("could not be saved to " + target + "!\nReason: Permission denied.\n"))
            << c.what;
        if (c.file != nullptr) {
            EXPECT_EQ(old, read_file(folder + "/" + c.file)) << c.what;
            EXPECT_EQ(c.mode, mode_of(folder + "/" + c.file)) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(target)) << c.what;
        }
        // Nothing left beside it.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find(".tmp")) << c.what;
    }
}

// Where no rename can replace the file but a plain write could change it,
// it is written in place: a file the user may write in a folder the user
// may not (as nobody; the complete copy made in $TMPDIR, and removed), and
// a file bind-mounted on its own, as containers mount a volume (as root, in
// a mount namespace of its own).
TEST(SaveInPlace, WhereNoRenameCanReplaceTheFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the user nobody and to bind-mount a file";
    const bytes result = make_file(locked(file_spec{}, pass8("pw")));
    for (bool bind : {false, true}) {
        const auto reachable = folder_nobody_reaches();
        if (!reachable)
            GTEST_SKIP() << "no folder the user nobody can reach could be made under /var/tmp or /tmp";
        const temp_dir& dir = *reachable;
        std::string tmp;
        ASSERT_TRUE(nobody_folder(dir, &tmp));
        ASSERT_EQ(0, mkdir((dir / "roots").c_str(), 0755));
        const std::string target = dir / "roots/prog.9xp";
        write_file(target, make_file());
        const std::string volume = dir / "volume.9xp"; // what is mounted on the target
        write_file(volume, make_file());
        ASSERT_EQ(0, chown(target.c_str(), nobody, nobody));
        const child_result r = in_child(!bind, [&] {
            if (bind && (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                         mount(volume.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0))
                return child_result{-2, errno};
            setenv("TMPDIR", tmp.c_str(), 1);
            return child_result{run_in_process({"protect", "-qc", "pw", "--in-place", target}, tmp + "/log"), 0};
        });
        if (r.rc == -2)
            GTEST_SKIP() << "a file cannot be bind-mounted here: " << std::strerror(r.err);
        EXPECT_EQ(0, r.rc) << bind;
        EXPECT_EQ(result, read_file(bind ? volume : target)) << bind;
        struct stat st;
        ASSERT_EQ(0, stat(target.c_str(), &st));
        EXPECT_EQ(nobody, st.st_uid);
        EXPECT_EQ((std::vector<std::string>{"log"}), names_in(dir.path / "shared")) << bind;
        EXPECT_EQ((std::vector<std::string>{"prog.9xp"}), names_in(dir.path / "roots")) << bind;
    }
}

// A file the user may not read is there, and the report says why it cannot
// be loaded, as the system gives it.
TEST(LoadRefuses, AFileTheUserMayNotRead)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run as the user nobody";
    const auto reachable = folder_nobody_reaches();
    if (!reachable)
        GTEST_SKIP() << "no folder the user nobody can reach could be made under /var/tmp or /tmp";
    const temp_dir& dir = *reachable;
    std::string folder;
    ASSERT_TRUE(nobody_folder(dir, &folder));
    write_file(dir / "secret.9xp", make_file());
    ASSERT_EQ(0, chmod((dir / "secret.9xp").c_str(), 0600));
    const std::string log = folder + "/stdout.txt";
    const child_result r = in_child(true, [&] {
        return child_result{run_in_process({dir / "secret.9xp", "/O", folder + "/out.9xp"}, log), 0};
    });
    EXPECT_EQ(2, r.rc);
    const bytes said = read_file(log);
    EXPECT_NE(std::string::npos,
              std::string(said.begin(), said.end())
                  .find(dir / "secret.9xp" + " does not exist!\n" + dir / "secret.9xp" +
                        " cannot be read: Permission denied.\n"));
    EXPECT_FALSE(fs::exists(folder + "/out.9xp"));
}

// A link that another user planted in a sticky, world-writable folder is not
// followed for root (fs.protected_symlinks), so it cannot aim a save at a
// file of root's choosing.
TEST(SaveRefuses, ALinkPlantedInAStickyFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to plant a link as another user";
    const bytes on = read_file("/proc/sys/fs/protected_symlinks");
    if (on.empty() || on[0] != '1')
        GTEST_SKIP() << "fs.protected_symlinks is off here: the kernel follows such links";
    temp_dir dir;
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0755));
    const std::string sticky = dir / "sticky";
    ASSERT_EQ(0, mkdir(sticky.c_str(), 0755));
    ASSERT_EQ(0, chmod(sticky.c_str(), 01777));
    const bytes old(20, 0x11);
    write_file(dir / "victim", old);
    const std::string link = sticky + "/out.9xp";
    ASSERT_EQ(0, symlink((dir / "victim").c_str(), link.c_str()));
    ASSERT_EQ(0, lchown(link.c_str(), nobody, nobody));
    const ti9x_file v = loaded(dir, make_file());
    file_save_error err;
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, link, &err));
    EXPECT_EQ(EACCES, err.err);
    EXPECT_EQ(old, read_file(dir / "victim"));
}

// As root, a replaced file keeps its owner, and its set-id and sticky bits,
// which a change of owner would clear if the mode were set first.
TEST(Save, KeepsTheOwnerAndEveryModeBit)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    const std::string target = dir / "theirs.9xp";
    write_file(target, bytes(9, 0));
    ASSERT_EQ(0, chown(target.c_str(), nobody, nobody));
    ASSERT_EQ(0, chmod(target.c_str(), 07751));
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, target));
    struct stat st;
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(nobody, st.st_uid);
    EXPECT_EQ(nobody, st.st_gid);
    EXPECT_EQ(07751u, st.st_mode & 07777);
    EXPECT_EQ(make_file(), read_file(target));
}

// Whatever already holds a temporary name, even a link to another file, is
// neither opened nor touched: the next name is tried.
TEST(Save, NeverWritesThroughAnotherFileAtATemporaryName)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    const bytes old(12, 0x77);
    write_file(dir / "victim", old);
    for (int i = 0; i < 3; i++) {
        const std::string name = dir / (".vell92p-" + std::to_string(getpid()) + "-" + std::to_string(i) + ".tmp");
        ASSERT_EQ(0, symlink((dir / "victim").c_str(), name.c_str()));
    }
    ASSERT_EQ(VAR_SAVE_OK, var_save(v, dir / "out.9xp"));
    EXPECT_EQ(make_file(), read_file(dir / "out.9xp"));
    EXPECT_EQ(old, read_file(dir / "victim"));
    EXPECT_EQ(6u, entries(dir).size()); // src, out, victim and the three links
}

// Names that cannot be looked up are refused, the link left as it is: a
// loop of links, and a name below a file.
TEST(Save, RefusesANameThatCannotBeLookedUp)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    ASSERT_EQ(0, symlink("loop", (dir / "loop").c_str()));
    file_save_error err;
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, dir / "loop", &err));
    EXPECT_EQ(ELOOP, err.err);
    EXPECT_TRUE(fs::is_symlink(dir.path / "loop"));
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, dir / "src.9xp/x", &err));
    EXPECT_EQ(ENOTDIR, err.err);
    EXPECT_EQ((std::vector<std::string>{"loop", "src.9xp"}), entries(dir));
}

// A short write tells which part of the file it cut: under a file-size
// limit, in a child process, each part in turn.
TEST(Save, AShortWriteTellsWhichPartItCut)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    const rlim_t data_end = 88 + v.blocks[0].var.value.size();
    const std::pair<rlim_t, int> rows[] = {{10, VAR_SAVE_HEADER}, {88 + 3, VAR_SAVE_DATA}, {data_end + 1, VAR_SAVE_FOOTER}};
    for (const auto& row : rows) {
        const child_result r = in_child(false, [&] {
            struct rlimit rl = {row.first, row.first};
            setrlimit(RLIMIT_FSIZE, &rl);
            file_save_error err;
            const int rc = var_save(v, dir / "out.9xp", &err);
            return child_result{rc, err.err};
        });
        EXPECT_EQ(row.second, r.rc) << row.first;
        EXPECT_EQ(EFBIG, r.err) << row.first;
        EXPECT_EQ((std::vector<std::string>{"src.9xp"}), entries(dir)) << row.first;
    }
}

// A FIFO as the input is refused at once, not waited on.
TEST(Load, RefusesAFifoWithoutWaiting)
{
    temp_dir dir;
    ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0600));
    file_read_error why;
    ti9x_file f;
    int parse = 0;
    EXPECT_EQ(READ_FAILED, ti9x_read(dir / "fifo", &f, &why, &parse));
    EXPECT_EQ(FILE_READ_SPECIAL, why.status);
}

#else

// On Windows the read-only attribute guards a file as it does for copy.
TEST(SaveRefuses, AReadOnlyFile)
{
    temp_dir dir;
    const ti9x_file v = loaded(dir, make_file());
    const bytes old(21, 0x42);
    write_file(dir / "ro.9xp", old);
    const std::wstring name = (dir.path / "ro.9xp").wstring();
    ASSERT_NE(0, SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY));
    file_save_error err;
    EXPECT_EQ(VAR_SAVE_CREATE, var_save(v, dir / "ro.9xp", &err));
    EXPECT_EQ(EACCES, err.err);
    EXPECT_EQ(old, read_file(dir / "ro.9xp"));
    EXPECT_NE(0u, GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A device name is written where it is, as /dev/null is elsewhere.
    EXPECT_EQ(VAR_SAVE_OK, var_save(v, "NUL"));
    EXPECT_EQ((std::vector<std::string>{"ro.9xp", "src.9xp"}), entries(dir));
}

#endif

} // namespace
