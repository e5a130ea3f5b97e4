// A large file read once, straight from the system's cache of it: mapped
// rather than copied into fresh memory, which the system would first have
// to clear page by page (on a machine whose free memory went back to its
// host, the slowest part of reading a few hundred megabytes).
//
// Another program may cut the file short while it is mapped. Touching the
// lost part would end the process; here it reads as zeros instead, and the
// mapping says it was cut short.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

class MappedFile {
public:
    MappedFile() = default;
    // The first `size` bytes of the open file `fd`, read-only. Empty when
    // the system can't map it (the caller then reads the file instead).
    static MappedFile map(int fd, size_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    bool mapped() const { return data_ != nullptr; }
    std::string_view text() const { return {data_, size_}; }
    // Whether some of it went while it was mapped: that part read as zeros.
    bool cut_short() const;

private:
    void release();

    char* data_ = nullptr;
    size_t size_ = 0;
    int slot_ = -1;
};

}  // namespace platform
