// The program's command line: the icon, and the window in screenshot mode
// (which needs a display: skipped without one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "model/storage.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using testsupport::run_process;

namespace {

// Starts the built program as a child process under a throwaway home folder and judges it from
// outside, by exit status, printed text and the files it leaves. Most cases go through the
// fixture's run(), which waits for the program to end; the message window case keeps a live child
// instead, because a user must close that window first. Images are checked by their PNG header
// alone. The lock cases hold the data folder's lock in the test process itself while the program
// starts beside it.
struct Png {
    uint32_t width = 0;
    uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;
};

// The PNG header of a file, or zeros when it isn't one.
Png png_header(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Signature 8, chunk length 4, chunk type 4, IHDR data 13 and checksum 4 make 33 bytes. A
    // missing or shorter file fails the read, so the caller gets zeros.
    unsigned char b[33] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Png p;
    if (!in || std::memcmp(b, sig, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return p;
    // PNG numbers are big-endian: bytes 00 00 04 00 give 4 << 8 = 1024. Each byte is widened
    // before its shift so that a high byte of 0x80 or more can't reach the sign bit of an int.
    auto be32 = [&](int at) {
        return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
    };
    p.width = be32(16);
    p.height = be32(20);
    p.bit_depth = b[24];
    p.colour_type = b[25];
    return p;
}

// A file that can't be opened reads as an empty string. Reading to the end, without asking for the
// size, also suits /proc files, which report a size of 0.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable string.
        std::string tmpl = (fs::temp_directory_path() / "quorly-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
    }
    void TearDown() override { fs::remove_all(home); }

    testsupport::ProcessResult run(std::vector<std::string> args,
                                   std::map<std::string, std::optional<std::string>> env = {}) {
        args.insert(args.begin(), QUORLY_BINARY);
        // emplace keeps an entry that is already there, so a test's own HOME or XDG_CONFIG_HOME
        // wins over these defaults.
        env.emplace("HOME", home);
        env.emplace("XDG_CONFIG_HOME", home + "/config");
        return run_process(args, env, 120);
    }
    // Tells only that the variable is set, not that a display answers.
    bool has_display() const { return std::getenv("DISPLAY") != nullptr; }
    std::string data_file() const { return home + "/.quorly/ledger.json"; }

    std::string home;
};

}  // namespace

TEST_F(ProgramTest, WriteIconWritesA1024RgbaPng) {
    auto r = run({"--write-icon", home + "/icon.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    Png p = png_header(home + "/icon.png");
    EXPECT_EQ(p.width, 1024u);
    EXPECT_EQ(p.height, 1024u);
    EXPECT_EQ(p.bit_depth, 8);
    EXPECT_EQ(p.colour_type, 6);  // RGBA
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
}

TEST_F(ProgramTest, WriteIconWithAnUnknownExtensionFailsSilently) {
    auto r = run({"--write-icon", home + "/icon.xyz"});
    EXPECT_EQ(r.status, 1);
    // The status alone carries this failure, unlike a screenshot with an unknown extension, which
    // also prints a message.
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
    EXPECT_FALSE(fs::exists(home + "/icon.xyz"));
}

TEST_F(ProgramTest, TheIconIsLookedForBeforeTheBackup) {
    // Both orders of the options must give the same result: the icon is written and the backup
    // isn't.
    for (auto args : {std::vector<std::string>{"--backup", home + "/b.json", "--write-icon", home + "/i.png"},
                      std::vector<std::string>{"--write-icon", home + "/i.png", "--backup", home + "/b.json"}}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(home + "/i.png"));
        EXPECT_FALSE(fs::exists(home + "/b.json"));
        // Otherwise the icon of the first round would satisfy the check in the second.
        fs::remove(home + "/i.png");
    }
}

TEST_F(ProgramTest, ALoneWriteIconIsIgnored) {
    auto r = run({"--backup", home + "/b.json", "--write-icon"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(home + "/b.json"));
}

TEST_F(ProgramTest, WithoutADisplayTheWindowReportsAnError) {
    auto r = run({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(data_file())) << "no ledger is touched";
    EXPECT_FALSE(fs::exists(home + "/.quorly")) << "nor is the lock of the data folder left";
}

// One window per data folder: while another program holds the folder's
// lock, a normal start says so and writes nothing; a backup needs no lock.
TEST_F(ProgramTest, ASecondWindowOnTheSameDataFolderIsRefused) {
    // Stays in scope to the end of the test, so the lock is held during each start below.
    model::FolderLock held = model::FolderLock::take(home + "/.quorly");
    ASSERT_EQ(held.state(), model::FolderLock::State::Held);
    // With no display either, the message about the lock shows that the lock is checked before the
    // window is opened. It also means no message window waits for a user.
    auto r = run({}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Quorly is already open with this data folder.\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home + "/.quorly")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{model::FolderLock::FILE_NAME});

    auto backup = run({"--backup", home + "/b.json"});
    EXPECT_EQ(backup.status, 0) << backup.err;
    // A screenshot run, like a backup, goes ahead while the lock is held elsewhere.
    if (has_display()) {
        auto shot = run({"--screenshot", home + "/s.png"});
        EXPECT_EQ(shot.status, 0) << shot.err;
    }
}

// Started from a desktop menu, nobody reads standard error: on a display
// the refusal shows in a message window too, and the program ends, with
// status 1, once the user has closed it.
TEST_F(ProgramTest, ASecondWindowSaysSoInAMessageWindow) {
    if (!has_display()) GTEST_SKIP() << "no display";
    const std::string xdotool = "/usr/bin/xdotool";
    if (!fs::exists(xdotool)) GTEST_SKIP() << "no xdotool";
    model::FolderLock held = model::FolderLock::take(home + "/.quorly");
    ASSERT_EQ(held.state(), model::FolderLock::State::Held);
    testsupport::Child second({QUORLY_BINARY}, {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}});
    ASSERT_GT(second.pid(), 0) << second.out_text();
    std::string window;
    // Up to 300 tries with 100 ms between them, about 30 seconds of waiting, cut short if the
    // program ends.
    for (int i = 0; i < 300 && window.empty() && second.running(); ++i) {
        auto r = run_process({xdotool, "search", "--onlyvisible", "--pid", std::to_string(second.pid())}, {}, 10);
        // xdotool prints one window id per line; the first is enough.
        if (r.status == 0 && !r.out.empty()) window = r.out.substr(0, r.out.find('\n'));
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window.empty()) << "no message window; " << second.err_text();
    EXPECT_EQ(run_process({xdotool, "getwindowname", window}, {}, 10).out, "Quorly\n");
    EXPECT_EQ(second.err_text(), "Error: Quorly is already open with this data folder.\n") << "said there first";
    EXPECT_TRUE(second.running()) << "until the user closes the window";
    // Its OK button has the keyboard.
    run_process({xdotool, "windowfocus", "--sync", window, "key", "Return"}, {}, 10);
    EXPECT_EQ(second.wait(30), 1);
    // Compared again after the end: closing the window must not print the message a second time.
    EXPECT_EQ(second.err_text(), "Error: Quorly is already open with this data folder.\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home + "/.quorly")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{model::FolderLock::FILE_NAME}) << "nothing written";
}

// Where no thread can be made (each would need a 4 TiB stack), the message
// window's toolkit would end the process for want of one: standard error
// alone says it, and the status is 1.
TEST_F(ProgramTest, ASecondStartWithoutThreadsSaysSoOnStandardError) {
    if (!has_display()) GTEST_SKIP() << "no display";
    // Mode 1 makes Linux grant any request for memory, so even threads with huge stacks could be
    // made and the case wouldn't arise.
    if (slurp("/proc/sys/vm/overcommit_memory").starts_with("1")) GTEST_SKIP() << "the system promises any memory";
    model::FolderLock held = model::FolderLock::take(home + "/.quorly");
    ASSERT_EQ(held.state(), model::FolderLock::State::Held);
    // ulimit -s counts in KiB: 4294967296 x 1024 bytes is 4 TiB. The program's path arrives as $0,
    // and exec keeps the raised limit. Status 77 marks a refused limit, apart from the program's
    // own status 1.
    auto r = run_process({"/bin/sh", "-c", "ulimit -s 4294967296 || exit 77; exec \"$0\"", QUORLY_BINARY},
                         {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}}, 60);
    if (r.status == 77) GTEST_SKIP() << "the stack limit can't be raised here";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: Quorly is already open with this data folder.\n");
}

TEST_F(ProgramTest, ScreenshotOfTheWindow) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto r = run({"--screenshot", home + "/s.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    Png p = png_header(home + "/s.png");
    EXPECT_EQ(p.width, 1280u);
    EXPECT_EQ(p.height, 800u);
    EXPECT_FALSE(fs::exists(data_file())) << "a screenshot run writes no data file";

    // A width of 500 comes out as 960: a request that is too small is raised, not refused.
    auto narrow = run({"--screenshot", home + "/n.png"}, {{"QUORLY_WIDTH", "500"}});
    ASSERT_EQ(narrow.status, 0) << narrow.err;
    EXPECT_EQ(png_header(home + "/n.png").width, 960u);
}

TEST_F(ProgramTest, ScreenshotWithAnUnknownExtensionReportsAndFails) {
    if (!has_display()) GTEST_SKIP() << "no display";
    auto r = run({"--screenshot", home + "/s.xyz"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("could not save screenshot: ", 0), 0u) << r.err;
}

TEST_F(ProgramTest, ScreenshotLeavesTheDataFileAsItWas) {
    if (!has_display()) GTEST_SKIP() << "no display";
    fs::create_directories(home + "/.quorly");
    // A valid ledger (the demonstration's text) and, separately, an unreadable one.
    auto backup = run({"--backup", data_file()});
    ASSERT_EQ(backup.status, 0) << backup.err;
    std::string before = slurp(data_file());
    // A setting from the environment applies to this run only; the byte comparison below would
    // show it if it were saved.
    auto r = run({"--screenshot", home + "/s.png"}, {{"QUORLY_PLAID_SERVER", "https://changed.example"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(data_file()), before);

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts.
    std::ofstream(data_file(), std::ios::trunc) << "{";
    auto bad = run({"--screenshot", home + "/s.png"});
    ASSERT_EQ(bad.status, 0) << bad.err;
    EXPECT_EQ(slurp(data_file()), "{");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(home + "/.quorly")) {
        (void)e;
        ++files;
    }
    // A count of 1 rules out a lock file left behind as well as a renamed copy.
    EXPECT_EQ(files, 1u) << "an unreadable file is not moved aside in screenshot mode";
}
