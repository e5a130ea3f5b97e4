// The bank-connection page in a real browser engine: headless Chromium loads
// it from the flow's loopback server, with the Link script replaced by a
// stand-in of ours (served by the fake bank-sync server) that plays the
// user's part. The page's success and exit posts must reach the flow with
// the page's value; a post without it must be refused; the bank's texts
// must show as text; a script that can't be loaded must end the connect.
//   test_link_browser <chromium> [gtest options]
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../link_run.hpp"
#include "plaid/jobs.hpp"
#include "platform/process.hpp"
#include "support/fake_bank_server.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace {

std::string g_browser;

// Plays Plaid: on open, first posts a result without the page's value (the
// flow must refuse it), reports what it saw to the fake server, then ends
// Link as the test asks. `REPORT` and `MODE` are filled in per test.
const char* const STAND_IN = R"js(
(function () {
  var REPORT = "__REPORT__";
  var MODE = "__MODE__";
  var sent = 0;
  // Numbered, since the reports may arrive in any order.
  function report(what) { sent += 1; new Image().src = REPORT + "?" + what + "&n=" + sent; }
  var last = null;
  function snapshot() {
    var message = document.getElementById("message");
    if (message.textContent === last) return;
    last = message.textContent;
    var again = document.getElementById("again");
    report("message=" + encodeURIComponent(last) + "&images=" + document.images.length +
           "&again=" + (again.hidden ? "hidden" : "shown") +
           "&cancel=" + document.querySelectorAll("button.grey").length);
  }
  window.Plaid = {
    create: function (config) {
      return {
        open: function () {
          last = document.getElementById("message").textContent;
          setInterval(snapshot, 20);
          fetch("/done", { method: "POST", headers: { "Content-Type": "application/json" },
                           body: JSON.stringify({ public_token: "public-forged" }) })
            .then(function (r) { return String(r.status); }, function () { return "failed"; })
            .then(function (status) {
              report("forged=" + status);
              if (MODE === "success") {
                config.onSuccess("public-sandbox-from-browser",
                                 { institution: { name: "Stand-in Bank", institution_id: "ins_1" } });
              } else {
                var err = { display_message: "<img src=x onerror=alert(1)>The bank is down",
                            error_message: "INSTITUTION_DOWN", error_code: "INSTITUTION_DOWN" };
                config.onExit(err, { status: "institution_not_responding" });
                snapshot();
                config.onExit(null, { status: "second exit" });
                snapshot();
                setTimeout(function () { document.querySelector("button.grey").click(); }, 200);
              }
            });
        }
      };
    }
  };
})();
)js";

std::string replace(std::string text, const std::string& marker, const std::string& value) {
    size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

// Chromium in a process group of its own, ended with its children.
class Browser {
public:
    Browser(const std::string& address, const std::string& profile, const std::string& log) {
        std::vector<std::string> args = {g_browser,
                                         "--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile,
                                         address};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_strings;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            if (kv.starts_with("HOME=")) continue;
            env_strings.push_back(kv);
        }
        env_strings.push_back("HOME=" + profile);
        std::vector<char*> envp;
        for (std::string& s : env_strings) envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        platform::child_signal_defaults(attr, POSIX_SPAWN_SETPGROUP);
        started_ = posix_spawn(&pid_, g_browser.c_str(), &actions, &attr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    ~Browser() {
        if (!started_) return;
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool started() const { return started_; }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

class LinkPageInBrowser : public ::testing::Test {
protected:
    LinkPageInBrowser() {
        server.on("GET", "/report*", [](const testsupport::HttpRequest&) {
            return testsupport::HttpReply::text(204, "", "image/gif");
        });
    }
    void serve_stand_in(const std::string& mode) {
        std::string script = replace(replace(STAND_IN, "__REPORT__", server.url() + "/report"), "__MODE__", mode);
        server.on("GET", "/stand-in.js", [script](const testsupport::HttpRequest&) {
            return testsupport::HttpReply::text(200, script, "text/javascript");
        });
    }
    plaid::LinkOptions options() const {
        plaid::LinkOptions o;
        o.script_url = server.url() + "/stand-in.js";
        o.deadline = std::chrono::seconds(90);
        return o;
    }
    // The reports that begin with `prefix`, once at least `count` came (or
    // the wait ran out).
    std::vector<std::string> reports(const std::string& prefix, size_t count) {
        std::vector<std::pair<int, std::string>> found;
        for (int i = 0; i < 300; ++i) {
            found.clear();
            for (const testsupport::HttpRequest& r : server.requests()) {
                if (!r.path.starts_with("/report?")) continue;
                std::string query = r.path.substr(8);
                size_t n = query.rfind("&n=");
                if (n == std::string::npos || !query.starts_with(prefix)) continue;
                found.emplace_back(std::stoi(query.substr(n + 3)), query.substr(0, n));
            }
            if (found.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [n, q] : found) out.push_back(q);
        return out;
    }

    testsupport::TempDir profile;
    testsupport::FakeServer server;
};

TEST_F(LinkPageInBrowser, SuccessReachesTheFlow) {
    serve_stand_in("success");
    plaidtest::LinkRun run("link-sandbox-browser", options());
    Browser browser(run.address(), profile.path(), profile / "chromium.log");
    ASSERT_TRUE(browser.started());
    plaid::LinkOutcome outcome = run.outcome();
    EXPECT_EQ(outcome, (plaid::LinkOutcome{plaid::LinkOutcome::Linked{"public-sandbox-from-browser", "Stand-in Bank"}}))
        << (outcome.problem() ? *outcome.problem() : "") << "\n"
        << testsupport::read_text(profile / "chromium.log");
    EXPECT_EQ(reports("forged=", 1), std::vector<std::string>{"forged=404"});
    std::vector<std::string> shown = reports("message=", 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(),
              "message=Connected.%20Reading%20your%20accounts%E2%80%A6&images=0&again=hidden&cancel=0");
}

TEST_F(LinkPageInBrowser, ExitAndCancelReachTheFlow) {
    serve_stand_in("exit");
    plaidtest::LinkRun run("link-sandbox-browser", options());
    Browser browser(run.address(), profile.path(), profile / "chromium.log");
    ASSERT_TRUE(browser.started());
    plaid::LinkOutcome outcome = run.outcome();
    // The error and metadata of the exit that added the Cancel button.
    EXPECT_EQ(outcome,
              (plaid::LinkOutcome{plaid::LinkOutcome::Cancelled{"<img src=x onerror=alert(1)>The bank is down"}}))
        << testsupport::read_text(profile / "chromium.log");
    EXPECT_EQ(reports("forged=", 1), std::vector<std::string>{"forged=404"});
    std::vector<std::string> shown = reports("message=", 3);
    ASSERT_EQ(shown.size(), 3u);
    // The bank's text as text (no image made of it), then the second exit's
    // text; one Cancel button however often Link exits.
    EXPECT_EQ(shown[0],
              "message=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3EThe%20bank%20is%20down&images=0&again=shown&cancel=1");
    EXPECT_EQ(shown[1], "message=Plaid%20was%20closed.&images=0&again=shown&cancel=1");
    EXPECT_EQ(shown[2], "message=Cancelled.&images=0&again=hidden&cancel=1");
}

// Plaid's script can't be loaded (no internet, a blocked address): the page
// says so and tells Quorly, so that the connect ends at once with that
// message instead of waiting out its twenty minutes.
TEST_F(LinkPageInBrowser, AScriptThatCantLoadEndsTheConnect) {
    testsupport::FakeBank bank;
    testsupport::serve_bank(server, bank);
    plaid::LinkOptions o = options();
    o.script_url = fmt::format("http://127.0.0.1:{}/link-initialize.js", testsupport::closed_port());
    o.deadline = std::chrono::seconds(120);
    std::vector<std::string> problems;
    std::optional<Browser> browser;
    const std::atomic<bool> cancel{false};
    const auto start = std::chrono::steady_clock::now();
    plaid::connect_job(
        plaid::Endpoint{server.url(), ""}, cancel,
        [&](plaid::Msg m) {
            if (auto* open = std::get_if<plaid::Msg::OpenLink>(&m.value)) {
                browser.emplace(open->address, profile.path(), profile / "chromium.log");
            } else if (auto* p = std::get_if<plaid::Msg::Problem>(&m.value)) {
                problems.push_back(p->text);
            }
        },
        o);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(browser && browser->started());
    EXPECT_EQ(problems, std::vector<std::string>{"Plaid couldn't be loaded. Check your internet connection, then try "
                                                 "again from Quorly."})
        << testsupport::read_text(profile / "chromium.log");
    // Chromium's own start takes a few seconds of that.
    EXPECT_LT(took, std::chrono::seconds(30));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <chromium> [gtest options]\n", argv[0]);
        return 2;
    }
    g_browser = argv[1];
    return RUN_ALL_TESTS();
}
