/*
 * Turns a report table into a printable HTML page and stores it as a file. page_html() builds the
 * whole document in memory: bars() reads figures back out of the table's formatted cells,
 * chart_svg() draws them, legend() names their colours, and the table itself follows. file_name()
 * makes a file name from a report's name, and write_page() puts a finished page into a folder
 * under the temporary directory, complete or not at all. No state is kept between calls; the parts
 * pass each other only strings and the list of bars.
 */
#include "model/print_page.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "model/money.hpp"
#include "model/storage.hpp"
#include "model/utf8.hpp"

namespace print {

// ---------------------------------------------------------------- the chart

std::vector<Bar> bars(const reports::Table& table, model::ReportKind kind) {
    std::vector<Bar> out;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        // Bold rows are the ones page_html() marks as totals; drawn as bars they could stretch the
        // shared scale and shrink the others.
        if (table.is_bold(i)) continue;
        const std::vector<std::string>& row = table.rows[i];
        // Cell `n` counted from 1; a missing or unreadable one counts 0.
        const auto cell = [&](size_t n) {
            if (n > row.size()) return 0.0;
            // The cells hold text as shown, so "$1,234.50" is read back as 1234.5 and the chart
            // agrees with the printed figures.
            return model::parse_money(row[n - 1]).value_or(0.0);
        };
        Bar bar{row.empty() ? std::string() : row[0], {}};
        switch (kind) {
            case model::ReportKind::BudgetVsActual: {
                const double budget = cell(2);
                const double actual = cell(3);
                // Both figures are whole cents, so the 0.004 margin only absorbs floating-point
                // noise: against a budget of 100.00, an actual of 100.00 stays green and 100.01
                // turns red.
                bar.values = {{budget, "#bdbdbd"}, {actual, actual > budget + 0.004 ? "#d02c2c" : "#2f9a3a"}};
                break;
            }
            case model::ReportKind::Spending: bar.values = {{cell(2), "#2b62c4"}}; break;
            case model::ReportKind::IncomeExpense: bar.values = {{cell(2), "#2f9a3a"}, {cell(3), "#d02c2c"}}; break;
            case model::ReportKind::NetWorth: bar.values = {{cell(4), "#2b62c4"}}; break;
        }
        out.push_back(std::move(bar));
    }
    return out;
}

std::string chart_svg(const std::vector<Bar>& bars) {
    // Starting at 1 keeps the division below from ever being by zero, even when there are no
    // figures but zeros.
    double scale = 1.0;
    // The 6 is a margin of 3 above the first row (where `top` starts) and 3 below the last. The
    // row heights added here must match `r` in the drawing loop, or rows would be cut off or leave
    // a gap.
    double height = 6;
    for (const Bar& b : bars) {
        for (const auto& [v, colour] : b.values) scale = std::max(scale, std::fabs(v));
        height += b.values.size() > 1 ? 26 : 20;
    }
    // Numbers in their shortest exact form: 700, 26.5.
    std::string out = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"700\" height=\"{}\" viewBox=\"0 0 700 {}\" "
        "font-family=\"-apple-system, Helvetica, Arial, sans-serif\" font-size=\"11\">",
        height, height);
    double top = 3;
    for (const Bar& b : bars) {
        const double n = static_cast<double>(b.values.size());
        const double r = b.values.size() > 1 ? 26 : 20;
        const double t = b.values.size() > 1 ? 9 : 12;
        const double m = top + r / 2;
        out += fmt::format("<text x=\"0\" y=\"{}\" dominant-baseline=\"middle\" fill=\"#222\">{}</text>", m,
                           esc(b.label));
        std::string figures;
        for (size_t k = 0; k < b.values.size(); ++k) {
            const auto& [v, colour] = b.values[k];
            // The largest figure gets the full 380 units, ending at x = 550 and leaving room for
            // the figures, which end at 700. The minimum of 1 keeps a zero visible. Negative
            // values are drawn by size alone; only the text shows their sign.
            const double w = std::max(std::fabs(v) / scale * 380, 1.0);
            // Centres the row's bars, 2 units apart. With two bars of 9 in a row of 26 the free
            // space is 26 - 18 - 2 = 6, so they start 3 and 14 below `top`; a single bar of 12 in
            // a row of 20 starts 4 below.
            const double y = top + (r - t * n - 2 * (n - 1)) / 2 + static_cast<double>(k) * (t + 2);
            out += fmt::format("<rect x=\"170\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"2\" fill=\"{}\"/>", y, w,
                               t, colour);
            if (k > 0) figures += " / ";
            figures += model::money(v);
        }
        out += fmt::format(
            "<text x=\"700\" y=\"{}\" dominant-baseline=\"middle\" text-anchor=\"end\" fill=\"#333\">{}</text>", m,
            esc(figures));
        top += r;
    }
    out += "</svg>";
    return out;
}

// ---------------------------------------------------------------- texts

std::string esc(std::string_view text) { return model::html_escape(text); }

std::string file_name(std::string_view report_name) {
    std::string kept;
    kept.reserve(report_name.size());
    for (size_t i = 0; i < report_name.size();) {
        uint32_t cp = 0;
        const size_t n = model::utf8_next(report_name, i, cp);
        if (n == 0) {
            // A byte that is no character is no letter either.
            kept.push_back('_');
            ++i;
            continue;
        }
        // A slash becomes "_", so a report's name can't point into another folder: "Q1/Q2" gives
        // "Q1_Q2.html". Characters that are kept are copied with all their bytes.
        if (cp == '-' || cp == ' ' || model::is_letter_or_digit(cp)) kept.append(report_name.substr(i, n));
        else kept.push_back('_');
        i += n;
    }
    std::string_view name = model::trim(kept);
    // File names hold at most 255 bytes: a longer name is cut between two
    // characters, so that every report can be printed.
    if (name.size() > MAX_NAME_BYTES) {
        // Bytes of the form 10xxxxxx continue a character, so the cut steps back until the first
        // byte dropped begins one. The index is in range because the name is longer than the
        // limit.
        size_t cut = MAX_NAME_BYTES;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        // The cut may have left a space at the end, hence the second trim.
        name = model::trim(name.substr(0, cut));
    }
    return std::string(name) + ".html";
}

std::string printed_at(const model::LocalTime& when) {
    // Hours 0 and 12 both show as 12: 0:05 is "12:05 AM", 12:05 is "12:05 PM" and 15:05 is "3:05
    // PM".
    const int hour12 = when.hour % 12 == 0 ? 12 : when.hour % 12;
    return fmt::format("{} {}, {} at {}:{:02} {}", model::month_name(when.date.month), when.date.day, when.date.year,
                       hour12, when.minute, when.hour < 12 ? "AM" : "PM");
}

// ---------------------------------------------------------------- the page

namespace {

// Joined to the page as it is, never used as a format string, so its braces stay single. The
// `tr.total` rule must come after the striping rule: both are equally specific, and the later one
// gives total rows their white background.
constexpr const char* STYLE = R"(@page { margin: 0.6in; }
body { font-size: 11pt; color: #1d1d1f; font-family: -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Helvetica, Arial, sans-serif; margin: 24px; }
.top { display: flex; justify-content: space-between; align-items: baseline; border-bottom: 1px solid #ccc; padding-bottom: 6px; }
h1 { font-size: 20pt; font-weight: 500; margin: 0; }
.app { font-size: 9pt; color: #888; }
.sub { color: #555; margin-top: 10px; }
.range { font-size: 10pt; color: #555; margin: 4px 0 16px; }
.chart { margin-bottom: 6px; }
.chart text { white-space: pre; }
.legend { font-size: 9pt; color: #555; margin-bottom: 16px; }
.key { display: inline-block; width: 10px; height: 10px; border-radius: 2px; margin-right: 4px; vertical-align: -1px; }
table { border-collapse: collapse; width: 100%; font-size: 10pt; }
th { text-align: left; font-weight: 500; color: #666; text-transform: uppercase; letter-spacing: 0.06em; font-size: 8pt; border-bottom: 1px solid #c9cfa8; padding: 6px 8px; }
td { border-bottom: 1px solid #eee; padding: 5px 8px; white-space: pre-wrap; }
tbody tr:nth-child(even) { background: #f6f6f6; }
.num { text-align: right; font-variant-numeric: tabular-nums; }
tbody tr.total { font-weight: 600; background: #fff; }
tbody tr.total td { border-top: 1px solid #999; }
tr { page-break-inside: avoid; break-inside: avoid; }
.foot { font-size: 8pt; color: #999; margin-top: 18px; }
)";

std::string legend(model::ReportKind kind) {
    struct Key {
        const char* colour;
        const char* text;
    };
    std::vector<Key> keys;
    // The colours repeat those bars() picks and must change together with them. The other kinds
    // draw one bar per row and get an empty legend.
    if (kind == model::ReportKind::BudgetVsActual) {
        keys = {{"#bdbdbd", "Budget"}, {"#2f9a3a", "Actual, within budget"}, {"#d02c2c", "Actual, over budget"}};
    } else if (kind == model::ReportKind::IncomeExpense) {
        keys = {{"#2f9a3a", "Income"}, {"#d02c2c", "Expenses"}};
    }
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) out += ' ';
        out += fmt::format("<span class=\"key\" style=\"background:{}\"></span>{}", keys[i].colour, keys[i].text);
    }
    return out;
}

}  // namespace

std::string page_html(const PageInput& in) {
    const reports::Table& table = in.table;
    std::string head;
    for (size_t i = 0; i < table.headers.size(); ++i) {
        head += fmt::format("<th{}>{}</th>", i == 0 ? "" : " class=\"num\"", esc(table.headers[i]));
    }
    std::string body;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        body += table.is_bold(i) ? "<tr class=\"total\">" : "<tr>";
        const std::vector<std::string>& row = table.rows[i];
        for (size_t c = 0; c < row.size(); ++c) {
            // A cell counts as negative by its first character, which works because money() puts
            // the minus before the dollar sign. The first column holds labels, so a leading "-"
            // there is left alone.
            const bool negative = c > 0 && !row[c].empty() && row[c][0] == '-';
            body += fmt::format("<td{}{}>{}</td>", c == 0 ? "" : " class=\"num\"",
                                negative ? " style=\"color:#c0262b\"" : "", esc(row[c]));
        }
        body += "</tr>";
    }
    const std::string name = esc(in.name);
    std::string out;
    out += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + name + "</title>\n";
    out += "<style>\n" + std::string(STYLE) + "</style>\n</head>\n";
    // The browser opens its print dialog as soon as the page has loaded.
    out += "<body onload=\"window.print()\">\n";
    out += "<div class=\"top\"><h1>" + name + "</h1><span class=\"app\">Quorly</span></div>\n";
    out += "<div class=\"sub\">" + esc(in.subtitle) + "</div>\n";
    out += "<div class=\"range\">" + esc(model::label(in.period)) + ": " + esc(model::fmt_date(in.range.start)) +
           " \u2013 " + esc(model::fmt_date(in.range.end)) + "</div>\n";
    // Goes in unescaped because it is markup already; chart_svg() escapes the labels and figures
    // itself.
    out += "<div class=\"chart\">" + chart_svg(bars(table, in.kind)) + "</div>\n";
    out += "<div class=\"legend\">" + legend(in.kind) + "</div>\n";
    out += "<table><thead><tr>" + head + "</tr></thead><tbody>" + body + "</tbody></table>\n";
    out += "<div class=\"foot\">Printed " + esc(in.printed) + "</div>\n";
    out += "</body>\n</html>\n";
    return out;
}

// ---------------------------------------------------------------- the file

std::string temp_folder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, so `dir` has a first character to look at below.
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    // The opener is handed an absolute path.
    if (dir.front() != '/') {
        // With an error code the call doesn't throw over a missing working directory; the relative
        // path is then returned unchanged.
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(dir, ec);
        if (!ec) dir = abs.string();
    }
    return dir;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    // -1 means nothing is held, and the destructor then closes nothing.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from `done`. On failure
        // errno is left for the caller to read.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Returns either the path of the stored page or the failure text. `file` must be a bare name, as
// file_name() makes it, because it is resolved inside the checked folder.
Written write_page(const std::string& temp, const std::string& file, const std::string& html) {
    Written out;
    const auto fail = [&out](std::string why) {
        out.error = std::move(why);
        return out;
    };
    std::error_code ec;
    std::filesystem::create_directories(temp, ec);
    if (ec) return fail(model::os_error(ec.value()));
    const std::string dir = (std::filesystem::path(temp) / PRINT_FOLDER).string();
    // A folder left by an earlier print is fine here; the checks below decide whether what exists
    // can be used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(model::os_error(errno));

    // The folder must be the user's own and closed to others, and it is
    // used through the very folder that was checked.
    struct stat seen;
    // lstat describes a symbolic link itself rather than its target, so a link in the folder's
    // place is refused as not being a folder.
    if (::lstat(dir.c_str(), &seen) != 0) return fail(model::os_error(errno));
    if (!S_ISDIR(seen.st_mode)) return fail(dir + " is not a folder");
    if (seen.st_uid != ::geteuid()) return fail(dir + " belongs to another user");
    // Only write permission for group or others matters: mode 0755 passes, 0775 doesn't.
    if ((seen.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(dir + " can be changed by other users");
    Fd folder{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0) return fail(model::os_error(errno));
    struct stat opened;
    if (::fstat(folder.fd, &opened) != 0) return fail(model::os_error(errno));
    // Device and inode together identify a folder, so this proves the descriptor is the one
    // examined above. From here on files are reached through it, and renaming the path no longer
    // matters.
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) return fail(dir + " changed while in use");

    // Written beside the target under a fresh name, then renamed over it.
    std::string temp_name;
    Fd page;
    for (int attempt = 0; page.fd < 0; ++attempt) {
        temp_name = fmt::format(".page-{}-{}.tmp", ::getpid(), attempt);
        // O_EXCL makes the call fail rather than reuse an existing file, such as one left by an
        // earlier process with the same id; the next attempt number is tried then, up to 100.
        page.fd = ::openat(folder.fd, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (page.fd < 0 && (errno != EEXIST || attempt >= 100)) return fail(model::os_error(errno));
    }
    const auto drop_temp = [&] { ::unlinkat(folder.fd, temp_name.c_str(), 0); };
    if (!write_all(page.fd, html)) {
        // Saved first, because removing the temporary file may change errno.
        const int err = errno;
        drop_temp();
        return fail(model::os_error(err));
    }
    const int fd = page.fd;
    // Taken out of the guard before closing, so that its destructor can't close the same number a
    // second time.
    page.fd = -1;
    // Some file systems report a failed write only on close, so this is checked before the page
    // replaces an older one.
    if (::close(fd) != 0) {
        const int err = errno;
        drop_temp();
        return fail(model::os_error(err));
    }
    // Both names are in the same folder, so the rename replaces an earlier page of that name in
    // one step: a reader finds the old page or the new one, never a part.
    if (::renameat(folder.fd, temp_name.c_str(), folder.fd, file.c_str()) != 0) {
        const int err = errno;
        drop_temp();
        return fail(model::os_error(err));
    }
    out.path = dir + "/" + file;
    return out;
}

}  // namespace print
