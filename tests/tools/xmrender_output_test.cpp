// Where xmrender writes: regular files replaced whole with their mode kept, standard output,
// devices and FIFOs as streams, the input never, and several modules to a folder in parallel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/tools/end_cases.h"
#include "tests/tools/render_fixture.h"

namespace {

// The value a stream's header carries in its RIFF size and data size fields when the length is not
// known in advance; the tests read it at offsets 4 and 40.
constexpr uint32_t UNKNOWN_SIZE = 0xFFFFFFFF;

// Reads four bytes at `at` as a little-endian number, lowest byte first: FF FF FF FF gives
// UNKNOWN_SIZE. Nothing checks bounds, so each caller keeps `at + 4` within the vector.
uint32_t u32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
}

// Captured standard output comes as text; turning it into bytes lets it be compared with
// file_bytes results and the reference.
std::vector<uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

class XmrenderOutput : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so every test can rely on `input` and
    // `reference` being set.
    void SetUp() override {
        input = folder.write("song.xm", write_xm(square_wave_song({4, 8}, {0, 1})));
        // The reference: the same render into a regular file.
        const ToolRun run = run_xmrender({input.string(), reference_path().string(), "--seconds", "1"});
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        reference = file_bytes(reference_path());
        // A 44-byte header followed by 50 × 884 × 4 = 176,800 data bytes.
        ASSERT_EQ(reference.size(), 44 + 50 * 884 * 4u);
    }
    // Inside the fixture's temporary folder, so each test renders its own reference.
    fs::path reference_path() const { return folder.path() / "reference.wav"; }
    // The reference's frames behind the header a stream gets.
    std::vector<uint8_t> reference_data() const { return {reference.begin() + 44, reference.end()}; }
    // Tests that make device nodes, or that drop the superuser's powers, check this and skip or
    // use fewer cases.
    static bool root() { return geteuid() == 0; }

    TemporaryFolder folder;
    fs::path input;
    std::vector<uint8_t> reference;
};

TEST_F(XmrenderOutput, StandardOutputIsAStreamWithTheSizesKnownInAdvance) {
    const ToolRun run = run_xmrender({input.string(), "-", "--seconds=1"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    // With --seconds the length is known before the first byte, so the stream's header matches the
    // file's byte for byte.
    EXPECT_EQ(as_bytes(run.output_text), reference);
}

TEST_F(XmrenderOutput, StreamWithoutAKnownLengthGetsTheLargestSizes) {
    const ToolRun whole = run_xmrender({input.string(), (folder.path() / "whole.wav").string()});
    ASSERT_EQ(whole.exit_code, 0) << whole.error_text;
    const ToolRun run = run_xmrender({input.string(), "-"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    const std::vector<uint8_t> bytes = as_bytes(run.output_text);
    const std::vector<uint8_t> file = file_bytes(folder.path() / "whole.wav");
    // The two headers are the same length and only the size fields differ, so the sizes must agree
    // and the frames from byte 44 on must be the same.
    ASSERT_EQ(bytes.size(), file.size());
    EXPECT_EQ(u32(bytes, 4), UNKNOWN_SIZE);
    EXPECT_EQ(u32(bytes, 40), UNKNOWN_SIZE);
    EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), file.begin() + 44));
}

TEST_F(XmrenderOutput, StandardOutputThatIsAFileGetsItsSizesAfterwards) {
    const fs::path redirected = folder.path() / "redirected.wav";
    // The hook puts a regular file behind standard output, so '-' is seekable and the sizes can be
    // written once the render ends, which makes the file canonical.
    const ToolRun run = run_tool(XMRENDER_PATH, {input.string(), "-"}, "", [&] {
        const int file = open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
    });
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    const WavFile wav = read_wav(redirected);
    EXPECT_TRUE(wav.canonical) << wav.problem;
    // The whole song is 72 ticks of frames_per_tick(125) frames, each frame holding two samples.
    EXPECT_EQ(int64_t(wav.samples.size()), 72 * frames_per_tick(125) * 2);
}

TEST_F(XmrenderOutput, RawIsTheWavFilesFramesWithoutTheHeader) {
    const fs::path raw = folder.path() / "out.raw";
    const ToolRun run = run_xmrender({input.string(), raw.string(), "--seconds", "1", "--format", "raw"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    // Raw output is the reference with its 44-byte header cut off.
    EXPECT_EQ(file_bytes(raw), reference_data());
}

TEST_F(XmrenderOutput, FifoIsWrittenAsAStream) {
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    // Opening a FIFO for writing blocks until a reader opens it, so the reader must already be
    // running on its own thread before xmrender starts; joining it before the checks makes
    // `received` complete.
    std::thread reader([&] { received = file_bytes(fifo); });
    const ToolRun run = run_xmrender({input.string(), fifo.string(), "--seconds", "1"});
    reader.join();
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(received, reference);
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    // lstat shows the node is still a FIFO, so it was written through and not swapped for a
    // regular file.
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// Device nodes of our own, never the machine's: the same devices as /dev/null and /dev/full.
TEST_F(XmrenderOutput, CharacterDevicesAreWrittenToNeverReplaced) {
    if (!root()) GTEST_SKIP() << "mknod needs the superuser";
    struct Case {
        const char* name;
        unsigned minor;
        int exit_code;
        const char* error;
    };
    // Writes to the full device always fail with ENOSPC, so that case expects exit code 1 and the
    // system's message after the node's path.
    for (Case c : {Case{"null", 3, 0, ""}, Case{"full", 7, 1, ": cannot write: No space left on device\n"}}) {
        const fs::path node = folder.path() / c.name;
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0);
        const ToolRun run = run_xmrender({input.string(), node.string(), "--seconds", "1"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(run.error_text, c.exit_code ? "xmrender: " + node.string() + c.error : "") << c.name;
        struct stat status {};
        ASSERT_EQ(lstat(node.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << c.name << " was replaced";
        EXPECT_EQ(status.st_rdev, makedev(1, c.minor));
    }
    // Neither run leaves a temporary or replacement file next to the nodes.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"full", "null", "reference.wav", "song.xm"}));
}

TEST_F(XmrenderOutput, BlockDevicesFoldersAndTheInputAreRefusedAndLeftAlone) {
    // A folder is always refused; a loop block device (major 7) is added only for the superuser,
    // who alone may make it.
    std::vector<fs::path> refused = {folder.path()};
    if (root()) {
        refused.push_back(folder.path() / "loop");
        ASSERT_EQ(mknod(refused.back().c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    }
    for (const fs::path& output : refused) {
        const ToolRun run = run_xmrender({input.string(), output.string(), "--seconds", "1"});
        EXPECT_EQ(run.exit_code, 1) << output;
        // rfind with position 0 tests only the prefix, because the reason after "cannot replace: "
        // comes from the system.
        EXPECT_EQ(run.error_text.rfind("xmrender: " + output.string() + ": cannot replace: ", 0), 0u) << run.error_text;
    }
    const std::vector<uint8_t> module = file_bytes(input);
    const fs::path link = folder.path() / "link.xm";
    const fs::path hard = folder.path() / "hard.xm";
    fs::create_symlink(input, link);
    fs::create_hard_link(input, hard);
    // The path, a symlink, a hard link and a path through "." all name one file. Every spelling
    // must be caught, so the check has to go by the file itself, not by the path text.
    for (const fs::path& output : {input, link, hard, folder.path() / "." / "song.xm"}) {
        const ToolRun run = run_xmrender({input.string(), output.string()});
        EXPECT_EQ(run.exit_code, 1) << output;
        EXPECT_EQ(run.error_text, "xmrender: " + output.string() + ": is the input file\n");
        EXPECT_EQ(file_bytes(input), module);
    }
    // The refused run leaves the symlink in place, not replaced by a file.
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(XmrenderOutput, ReplacedFileKeepsItsModeAndALinkStaysALink) {
    const fs::path existing = folder.write("existing.wav", {'o', 'l', 'd'});
    fs::permissions(existing, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = folder.path() / "link.wav";
    fs::create_symlink(existing, link);
    for (const fs::path& output : {existing, link}) {
        // With umask 0 in the child, a newly created file would get exactly the mode the tool asks
        // for, so finding 0640 shows the old mode was carried over and not merely masked.
        const ToolRun run = run_xmrender({input.string(), output.string(), "--seconds", "1"}, [] { umask(0); });
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        EXPECT_EQ(file_bytes(existing), reference);
        EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        // Shrinking the file back to three bytes makes the pass through the link start from a file
        // that differs from the reference; otherwise that pass would succeed even if nothing were
        // written.
        fs::resize_file(existing, 3);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    // Writing through the link leaves no temporary file behind and adds no entry.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"existing.wav", "link.wav", "reference.wav", "song.xm"}));
}

TEST_F(XmrenderOutput, ReplacedFileKeepsItsSetUserAndSetGroupBits) {
    const fs::path existing = folder.write("existing.wav", {'o', 'l', 'd'});
    ASSERT_EQ(chmod(existing.c_str(), 06755), 0);
    // A write clears those bits unless the writer may keep them (CAP_FSETID): the superuser runs
    // xmrender without that power, as any other user has it.
    const ToolRun run = run_xmrender({input.string(), existing.string(), "--seconds", "1"}, [] {
        // Exit code 77 tells the parent that the power could not be dropped, and the test then
        // skips.
        if (geteuid() == 0 && prctl(PR_CAPBSET_DROP, CAP_FSETID, 0, 0, 0) != 0) _exit(77);
    });
    if (run.exit_code == 77) GTEST_SKIP() << "cannot drop CAP_FSETID";
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(file_bytes(existing), reference);
    struct stat status {};
    ASSERT_EQ(stat(existing.c_str(), &status), 0);
    // The mask 07777 keeps the set-user-ID and set-group-ID bits, so they must survive along with
    // the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 06755u);
}

TEST_F(XmrenderOutput, RateStartAndLoopsChangeWhatIsRendered) {
    const XmModule module = square_wave_song({4, 8}, {0, 1});
    const fs::path out = folder.path() / "out.wav";
    const int64_t song_frames = 72 * frames_per_tick(125);
    // 22,050 Hz: the song's 72 ticks of 441 frames.
    ToolRun run = run_xmrender({input.string(), out.string(), "--rate", "22050"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    // parse_wav is given 22,050 Hz so that the header's rate is checked against it.
    WavFile wav = parse_wav(file_bytes(out), 22050);
    ASSERT_TRUE(wav.canonical) << wav.problem;
    // 72 ticks × 441 frames × 2 samples = 63,504 samples.
    EXPECT_EQ(wav.samples.size(), size_t(72 * 441 * 2));

    // From order 1: its 8 rows, then order 0 (4 rows), then order 1 again.
    run = run_xmrender({input.string(), out.string(), "--start=1"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    wav = read_wav(out);
    // The library's own render from order 1, cut to one song length of samples (two per frame), is
    // what the tool must match.
    std::vector<int16_t> pulled = pulled_blocks(module, blocks_holding(song_frames), 44100, 1);
    pulled.resize(size_t(2 * song_frames));
    EXPECT_TRUE(wav.samples == pulled);

    run = run_xmrender({input.string(), out.string(), "--loops", "3"});
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    // Three loops give three times the song's frames.
    EXPECT_EQ(int64_t(read_wav(out).samples.size()), 3 * song_frames * 2);

    run = run_xmrender({input.string(), out.string(), "--start", "2"});
    // A missing order is a fault of the module run, exit 1 with the input's path, not a usage
    // error (exit 2).
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error_text, "xmrender: " + input.string() + ": no order 2: the song has 2\n");
}

TEST_F(XmrenderOutput, OptionsEndAtTwoDashes) {
    const fs::path dashed = folder.write("--seconds", file_bytes(input));
    // After "--", a file named "--seconds" is read as an input, while the "--seconds=1" before it
    // still applies. The child moves into the folder so the bare name resolves, and exits with 126
    // if it cannot.
    const ToolRun run = run_xmrender({"--seconds=1", "--", dashed.filename().string(), "-"}, [&] {
        if (chdir(folder.path().c_str()) != 0) _exit(126);
    });
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(as_bytes(run.output_text), reference);
}

class XmrenderBatch : public XmrenderOutput {
protected:
    // Copies the song to in/<name>, making any subfolders first so names like "one/b.xm" work, and
    // returns the paths in the order given.
    std::vector<std::string> inputs(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            fs::create_directories(folder.path() / "in" / fs::path(name).parent_path());
            paths.push_back(folder.write("in/" + name, file_bytes(input)).string());
        }
        return paths;
    }
    fs::path out() const { return folder.path() / "out"; }
};

TEST_F(XmrenderBatch, RendersEveryModuleToItsNameInTheFolder) {
    std::vector<std::string> arguments = inputs({"a.xm", "b.XM", "c"});
    arguments.insert(arguments.begin(), {"--output-dir", out().string(), "--seconds", "1", "-j", "2"});
    const ToolRun run = run_xmrender(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(run.error_text, "");
    // The extension is replaced whatever its case, or added when there is none: b.XM becomes b.wav
    // and c becomes c.wav.
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) EXPECT_EQ(file_bytes(out() / name), reference) << name;
    // Exactly three entries: no temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator{}), 3);
}

TEST_F(XmrenderBatch, OneBadModuleDoesNotStopTheOthers) {
    std::vector<std::string> arguments = inputs({"a.xm", "c.xm"});
    const fs::path bad = folder.write("in/b.xm", {'M', 'T', 'h', 'd'});
    // Placing the bad module between the two good ones shows the batch carries on after a failure
    // partway through.
    arguments.insert(arguments.begin() + 1, bad.string());
    arguments.insert(arguments.begin(), {"--output-dir=" + out().string(), "--seconds=1", "--format=raw"});
    const ToolRun run = run_xmrender(arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.error_text, "xmrender: " + bad.string() + ": not an XM module\n");
    for (const char* name : {"a.raw", "c.raw"}) EXPECT_EQ(file_bytes(out() / name), reference_data()) << name;
    EXPECT_FALSE(fs::exists(out() / "b.raw"));
}

TEST_F(XmrenderBatch, TwoInputsOfOneNameAreAUsageErrorBeforeAnythingIsRendered) {
    std::vector<std::string> arguments = inputs({"a.xm", "one/b.xm", "two/b.mod"});
    arguments.insert(arguments.begin(), {"--output-dir", out().string()});
    const ToolRun run = run_xmrender(arguments);
    EXPECT_EQ(run.exit_code, 2);
    // With two options put in front, arguments[3] and [4] are one/b.xm and two/b.mod, which both
    // map to b.wav.
    EXPECT_EQ(run.error_text, "xmrender: " + arguments[3] + " and " + arguments[4] + " would both be written to " +
                                  (out() / "b.wav").string() + "\nTry 'xmrender --help' for more.\n");
    // The clash is found before anything is rendered, so the output folder is never created.
    EXPECT_FALSE(fs::exists(out()));
}

// Each job writes its temporary file as soon as it starts: with -j 2 two are seen at once, with
// -j 1 never.
TEST_F(XmrenderBatch, JobsRunSideBySideUpToTheirNumber) {
    for (int jobs : {1, 2}) {
        fs::remove_all(out());
        fs::create_directories(out());
        std::vector<std::string> arguments = inputs({"a.xm", "b.xm", "c.xm"});
        arguments.insert(arguments.begin(),
                         {"--output-dir", out().string(), "--seconds", "60", "-j", std::to_string(jobs)});
        // The tool is forked and exec'd by hand, not through run_xmrender, so this process can
        // keep polling the folder while the batch runs.
        const pid_t child = fork();
        if (child == 0) {
            const int null_output = open("/dev/null", O_WRONLY);
            dup2(null_output, STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(XMRENDER_PATH)};
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(XMRENDER_PATH, argv.data());
            // Reached only when execv fails; the 127 then shows up as a nonzero status.
            _exit(127);
        }
        size_t most = 0;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            size_t temporary = 0;
            std::error_code error;
            // The error_code overload keeps the loop from throwing if the folder or an entry
            // changes while it is being read.
            for (const fs::directory_entry& entry : fs::directory_iterator(out(), error)) {
                temporary += entry.path().filename().string().front() == '.';
            }
            most = std::max(most, temporary);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(status, 0);
        // The largest count of dot-named files seen at once must equal the job count exactly:
        // never more, and reaching it.
        EXPECT_EQ(most, size_t(jobs)) << "-j " << jobs;
        EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator{}), 3);
    }
}

#if defined(__x86_64__)
// Refuses every new process from here on, through exec too: fork, vfork and a clone without
// CLONE_THREAD fail with EPERM; clone3, whose flags a filter cannot read, fails with ENOSYS, after
// which the C library makes its threads with clone. Threads start as ever. False when the filter
// cannot be put in place.
bool refuse_new_processes() {
    // Refused calls return -1 with errno EPERM rather than killing the process.
    constexpr uint32_t refuse = SECCOMP_RET_ERRNO | EPERM;
    // Any other ABI is killed so the x86-64 call numbers below are the ones compared. For clone
    // the jump falls into the flags load; for any other call it skips the three steps to ALLOW. A
    // flags word with CLONE_THREAD jumps over the refusal to ALLOW, so threads start and other
    // clones get EPERM.
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),  // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, refuse),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // The program's length is the array's count, fifteen instructions.
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), const_cast<sock_filter*>(filter)};
    // Without the no-new-privileges flag the kernel refuses a filter from a process that lacks the
    // admin power. The filter carries on through exec, so the tool runs under it.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}
#endif

// A batch on two threads writes what one render of each module writes, and starts no process
// to do it: it runs with new processes refused.
TEST_F(XmrenderBatch, ThreadsWriteWhatSingleRendersWriteWithoutAProcessMore) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the process filter is written for x86-64";
#else
    // Songs of different lengths, each rendered to its end, so that the threads finish apart.
    std::vector<std::string> arguments = {"--output-dir", out().string(), "-j", "2", "--loops", "2"};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> expected;
    // Each song is first rendered alone, with the same --loops 2, to give the bytes the batch must
    // reproduce.
    for (const SongEndCase& c : song_end_cases()) {
        const fs::path module = folder.write(c.name + ".xm", write_xm(c.module));
        const fs::path single = folder.path() / (c.name + ".wav");
        const ToolRun run = run_xmrender({module.string(), single.string(), "--loops", "2"});
        ASSERT_EQ(run.exit_code, 0) << run.error_text;
        expected.emplace_back(c.name + ".wav", file_bytes(single));
        arguments.push_back(module.string());
    }
    // The probe checks that the filter goes in and refuses a new process: 77 means it could not be
    // put in place, and a zero exit would mean the shell still started /bin/true.
    const ToolRun probe = run_tool("/bin/sh", {"-c", "/bin/true"}, "", [] {
        if (!refuse_new_processes()) _exit(77);
    });
    if (probe.exit_code == 77) GTEST_SKIP() << "no seccomp filter here";
    ASSERT_NE(probe.exit_code, 0) << "the filter lets a shell start a process";

    const ToolRun run = run_xmrender(arguments, [] {
        // LeakSanitizer's check at exit runs in a process of its own, which the filter refuses.
        setenv("LSAN_OPTIONS", "detect_leaks=0", 1);
        if (!refuse_new_processes()) _exit(77);
    });
    ASSERT_EQ(run.exit_code, 0) << run.error_text;
    EXPECT_EQ(run.error_text, "");
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(file_bytes(out() / name) == bytes) << name;
    // The count of entries shows the batch wrote one file per module and left nothing else.
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(out()), fs::directory_iterator{})), expected.size());
#endif
}

}  // namespace
