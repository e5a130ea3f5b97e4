// The tests' bank-sync server as a program of its own, for runs of the real
// program against it (scripts, screenshots, a developer trying the bank
// dialogs):
//
//   quorly_fake_bank BANK.json [SECONDS]
//
// serves the bank described in BANK.json on 127.0.0.1 at a port of its own,
// prints its address ("http://127.0.0.1:PORT") as the first line of standard
// output, and runs until it gets SIGTERM or SIGINT, or SECONDS have passed
// (600 by default, so that a forgotten server doesn't stay). BANK.json:
//
//   {"key": "…",                      the installation key to insist on
//    "bad_reply": "truncated",         or "html" or "deep": every reply the
//                                      program reads members of is bad
//    "items": [{"item_id": "…", "institution": "…",
//               "accounts": [ … ],     as the accounts reply lists them
//               "sync_pages": {"": { … }, "c1": { … }}}]}
//                                      the sync reply for each cursor sent
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "model/json_value.hpp"
#include "support/fake_bank_server.hpp"

namespace {

std::string text_of(const json::Value* v, const char* fallback) { return v ? v->dump() : fallback; }

bool read_bank(const std::string& path, testsupport::FakeBank::State& bank, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!in && !in.eof()) {
        error = "can't read " + path;
        return false;
    }
    std::optional<json::Value> doc = json::Value::parse(ss.str());
    if (!doc || !doc->is_object()) {
        error = path + " isn't a JSON object";
        return false;
    }
    if (const std::string* key = doc->string_at("key")) bank.key = *key;
    if (const std::string* bad = doc->string_at("bad_reply")) {
        if (*bad == "truncated") bank.bad = testsupport::BadReply::Truncated;
        else if (*bad == "html") bank.bad = testsupport::BadReply::Html;
        else if (*bad == "deep") bank.bad = testsupport::BadReply::DeepNesting;
    }
    const json::Value* items = doc->get("items");
    if (!items || !items->as_array()) return true;
    for (const json::Value& i : *items->as_array()) {
        testsupport::FakeBank::Item item;
        if (const std::string* id = i.string_at("item_id")) item.item_id = *id;
        if (const std::string* name = i.string_at("institution")) item.institution = *name;
        item.accounts = text_of(i.get("accounts"), "[]");
        if (const json::Value* pages = i.get("sync_pages"); pages && pages->as_object()) {
            for (const auto& [cursor, page] : *pages->as_object()) item.sync_pages[cursor] = page.dump();
        }
        bank.items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BANK.json [SECONDS]\n", argv[0]);
        return 2;
    }
    testsupport::FakeBank bank;
    std::string error;
    if (!bank.with([&](testsupport::FakeBank::State& state) { return read_bank(argv[1], state, error); })) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    long seconds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 600;
    if (seconds <= 0) seconds = 600;

    // Waited for below, not delivered: blocked before any thread starts.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    testsupport::FakeServer server;
    testsupport::serve_bank(server, bank);
    std::printf("%s\n", server.url().c_str());
    std::fflush(stdout);

    timespec limit{seconds, 0};
    sigtimedwait(&stop, nullptr, &limit);
    return 0;
}
