// The program's entry: the two command-line jobs that run without a window,
// then the window itself.
#include <cstdio>
#include <string>
#include <vector>

#include "model/storage.hpp"

namespace {

// The value after the first occurrence of `option`, when there is one.
const std::string* option_value(const std::vector<std::string>& args, const char* option) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option) return i + 1 < args.size() ? &args[i + 1] : nullptr;
    }
    return nullptr;
}

int backup(const std::string& target) {
    // Loaded as at start-up, except that a data file that exists but can't be
    // used is neither moved aside nor replaced by the demonstration ledger in
    // the backup: the user must not take the demonstration for their data.
    model::Loaded loaded = model::load_data_file(false);
    if (loaded.state == model::LoadState::Unusable) {
        std::fprintf(stderr, "couldn't save the backup: the data file %s couldn't be read (%s)\n",
                     model::data_path().c_str(), loaded.problem.c_str());
        return 1;
    }
    if (auto err = loaded.ledger.save_to(target)) {
        std::fprintf(stderr, "couldn't save the backup: %s\n", err->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (const std::string* file = option_value(args, "--backup")) return backup(*file);
    return 0;
}
