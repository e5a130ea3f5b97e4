// A file read through a mapping: its bytes as they are, and a file that
// another program cuts short under the mapping reads as zeros where it
// ended instead of ending the process, which a fault outside our mappings
// still does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mapped_file.hpp"
#include "platform/memory.hpp"

namespace {

class MappedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/quorly-mapped-XXXXXX";
        fd_ = mkstemp(name);
        ASSERT_GE(fd_, 0);
        path_ = name;
        // Three megabytes and a bit: whole pages and a partial last one.
        for (size_t i = 0; i < size_; ++i) text_.push_back(static_cast<char>('a' + i % 23));
        ASSERT_EQ(write(fd_, text_.data(), text_.size()), static_cast<ssize_t>(text_.size()));
    }
    void TearDown() override {
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }

    const size_t size_ = (size_t{3} << 20) + 1234;
    int fd_ = -1;
    std::string path_;
    std::string text_;
};

TEST_F(MappedFileTest, ReadsTheFileAndGoesWhenDropped) {
    platform::MappedFile m = platform::MappedFile::map(fd_, size_);
    ASSERT_TRUE(m.mapped());
    platform::read_soon(m.text().data(), m.text().size());
    EXPECT_EQ(m.text(), text_);
    EXPECT_FALSE(m.cut_short());
    platform::MappedFile moved = std::move(m);
    EXPECT_FALSE(m.mapped());
    EXPECT_EQ(moved.text(), text_);
    moved = platform::MappedFile();
    EXPECT_FALSE(moved.mapped());
    EXPECT_FALSE(platform::MappedFile::map(fd_, 0).mapped());
}

// Cut short before its pages were read, and again after they were: either
// way every byte reads, the lost part and everything after the fault as
// zeros, and the mapping says so. Another mapping of the same file isn't
// touched by it.
TEST_F(MappedFileTest, AFileCutShortReadsAsZerosAndSaysSo) {
    for (bool read_first : {false, true}) {
        SCOPED_TRACE(read_first ? "pages read before the cut" : "cut before any read");
        ASSERT_EQ(ftruncate(fd_, static_cast<off_t>(size_)), 0);
        ASSERT_EQ(pwrite(fd_, text_.data(), text_.size(), 0), static_cast<ssize_t>(text_.size()));
        platform::MappedFile m = platform::MappedFile::map(fd_, size_);
        platform::MappedFile other = platform::MappedFile::map(fd_, 4096);
        ASSERT_TRUE(m.mapped());
        ASSERT_TRUE(other.mapped());
        if (read_first) {
            EXPECT_EQ(m.text().substr(0, 100), text_.substr(0, 100));
        }
        ASSERT_EQ(ftruncate(fd_, 8192), 0);
        std::string_view t = m.text();
        size_t zeros = 0;
        for (char c : t) zeros += c == '\0';
        EXPECT_TRUE(m.cut_short());
        EXPECT_GE(zeros, size_ - 8192);
        EXPECT_FALSE(other.cut_short());
        EXPECT_EQ(other.text(), std::string_view(text_).substr(0, 4096));
    }
}

// A fault outside its mappings, and the signal sent by another program,
// still end the process.
TEST_F(MappedFileTest, AFaultOutsideItsMappingsOrASignalSentStillEndsTheProcess) {
    // The guard is installed by the first mapping.
    platform::MappedFile m = platform::MappedFile::map(fd_, size_);
    ASSERT_TRUE(m.mapped());
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler reports the fault and exits.
    const auto ended = ::testing::ExitedWithCode(1);
    const char* const said = "BUS";
#else
    const auto ended = ::testing::KilledBySignal(SIGBUS);
    const char* const said = "";
#endif
    EXPECT_EXIT(
        {
            void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
            if (p == MAP_FAILED) std::_Exit(3);
            if (ftruncate(fd_, 0) != 0) std::_Exit(4);
            volatile char c = static_cast<const char*>(p)[size_ - 1];
            (void)c;
            std::_Exit(0);
        },
        ended, said);
    EXPECT_EXIT(
        {
            // Read while the signal comes, as a large start reads.
            volatile char c = m.text()[0];
            (void)c;
            kill(getpid(), SIGBUS);
            std::_Exit(0);
        },
        ended, said);
}

// A signal sent from outside goes where it went before the first mapping:
// ignored, or to the handler the program had, with the signal's details
// when that handler takes them.
TEST_F(MappedFileTest, ASignalSentGoesWhereItWentBefore) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps the signal for itself";
#endif
    // Each case in a process of its own from the start, so that the first
    // mapping finds the signal as the case leaves it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto sent_after_mapping = [this] {
        platform::MappedFile m = platform::MappedFile::map(fd_, size_);
        if (!m.mapped()) std::_Exit(3);
        kill(getpid(), SIGBUS);
        std::_Exit(0);
    };
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_IGN);
            sent_after_mapping();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            signal(SIGBUS, [](int) { std::_Exit(7); });
            sent_after_mapping();
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            struct sigaction sa {};
            sa.sa_sigaction = [](int, siginfo_t* info, void*) { std::_Exit(info->si_code <= 0 ? 8 : 9); };
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_SIGINFO;
            sigaction(SIGBUS, &sa, nullptr);
            sent_after_mapping();
        },
        ::testing::ExitedWithCode(8), "");
}

}  // namespace
