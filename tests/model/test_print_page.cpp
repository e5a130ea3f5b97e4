// The printed report: its chart, escaping, file name, page and the private
// print folder it is written into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "model/dates_util.hpp"
#include "model/print_page.hpp"
#include "support/temp_home.hpp"

using model::ReportKind;
using reports::Table;
using test::ymd;

namespace fs = std::filesystem;

namespace {

// Reads the bytes as they are. A file that can't be opened reads as empty text, so a missing page
// fails the comparison with its expected content instead of throwing.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A set, because a directory is listed in no particular order. Hidden and temporary files are
// listed too, so comparing the whole set also shows leftovers. Throws if the folder doesn't exist.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Moves on by one character after a match, so overlapping matches count: "aa" is found twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

}  // namespace

// The apostrophe stays as it is. An ampersand that already begins an entity is escaped like any
// other, so the reader sees the text as typed. The order matters too: replacing < before & would
// turn "<" into "&amp;lt;".
TEST(PrintTexts, EscapingReplacesFourCharactersOnce) {
    EXPECT_EQ(print::esc("Tom & \"Jerry\" <b>'x'</b>"), "Tom &amp; &quot;Jerry&quot; &lt;b&gt;'x'&lt;/b&gt;");
    EXPECT_EQ(print::esc("&lt;"), "&amp;lt;");
    EXPECT_EQ(print::esc(""), "");
}

TEST(PrintTexts, FileNamesKeepLettersAndDigitsOfEveryScript) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Each refused character becomes one underscore, however many bytes it has: the four-byte
    // emoji gives one, and the six characters of "../../" give six. No dot or slash of the name
    // survives, so the result can't point into another folder. An empty name still gets its
    // ending.
    const Case cases[] = {
        {"Spending, Last 3 Months", "Spending_ Last 3 Months.html"},
        {"!?*", "___.html"},
        {"", ".html"},
        {"  Café Budget-2026  ", "Café Budget-2026.html"},
        {"Ежемесячно 文 ٣", "Ежемесячно 文 ٣.html"},
        // Vowel signs, viramas, nuktas and tone marks are written as marks on
        // the consonants; accents of decomposed text likewise.
        {"हिसाब ख़र्च", "हिसाब ख़र्च.html"},
        {"บัญชี ค่าใช้จ่าย", "บัญชี ค่าใช้จ่าย.html"},
        {"கணக்கு", "கணக்கு.html"},
        {"Cafe\u0301", "Cafe\u0301.html"},
        {"../../etc/passwd", "______etc_passwd.html"},
        {"a/b\\c:d", "a_b_c_d.html"},
        {"\tTabbed", "_Tabbed.html"},  // only spaces are trimmed; a tab is no space
        {"bad\xff byte", "bad_ byte.html"},
        {"Emoji \xF0\x9F\x98\x80", "Emoji _.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(print::file_name(c.name), c.file) << c.name;
}

namespace {

// The string constructor can only repeat a single char, which is not enough for characters of
// several UTF-8 bytes.
std::string times(int n, const std::string& piece) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

// The name is limited to 250 bytes, which with ".html" makes 255, the usual limit for one file
// name on Linux. The limit counts bytes but the cut falls between characters: an 84th three-byte
// character would end at 252, so 83 are kept. Where the cut leaves blanks at the end they go too,
// which is how 248 letters remain of the name with two spaces before its b's.
TEST(PrintTexts, LongNamesAreCutBetweenCharacters) {
    struct Case {
        std::string name;
        std::string file;
    };
    const Case cases[] = {
        {std::string(250, 'a'), std::string(250, 'a') + ".html"},
        {std::string(300, 'a'), std::string(250, 'a') + ".html"},
        {times(100, "\u6587"), times(83, "\u6587") + ".html"},          // 3 bytes each: 249
        {times(100, "\U00020000"), times(62, "\U00020000") + ".html"},  // 4 bytes each: 248
        {"  " + std::string(300, 'a'), std::string(250, 'a') + ".html"},  // trimmed before the cut
        {std::string(248, 'a') + "  " + std::string(9, 'b'), std::string(248, 'a') + ".html"},  // and after
        {std::string(249, 'a') + "/x", std::string(249, 'a') + "_.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(print::file_name(c.name), c.file) << c.name;
}

// Hour 0 and hour 12 both show as 12, told apart by AM and PM; 15 becomes 3. Minutes are padded to
// two digits, hours are not.
TEST(PrintTexts, PrintedAtIsATwelveHourClock) {
    struct Case {
        int hour, minute;
        const char* text;
    };
    const Case cases[] = {{0, 5, "March 2, 2026 at 12:05 AM"},
                          {9, 0, "March 2, 2026 at 9:00 AM"},
                          {12, 0, "March 2, 2026 at 12:00 PM"},
                          {15, 7, "March 2, 2026 at 3:07 PM"},
                          {23, 59, "March 2, 2026 at 11:59 PM"}};
    for (const Case& c : cases) {
        // The 30 seconds must leave no trace in the text.
        model::LocalTime t{ymd(2026, 3, 2), c.hour, c.minute, 30};
        EXPECT_EQ(print::printed_at(t), c.text);
    }
}

// The kind of report decides which columns are drawn and in which colours. Bold rows hold groups
// and totals, which would dwarf the rows they sum up or count them twice.
TEST(PrintChart, BarsLeaveOutBoldRowsAndReadTheMoneyCells) {
    Table bva({"Category", "Budget", "Actual", "Difference", "% used"});
    bva.push_bold({"Food", "$100.00", "$92.00", "$8.00", "92%"});
    bva.push({"      Groceries", "$1,000.00", "$1,000.01", "-$0.01", "100%"});
    bva.push({"Rent", "$200.00", "$200.00", "$0.00", "100%"});
    bva.push({"Short"});
    bva.push_bold({"Total expenses", "$300.00", "$302.00", "-$2.00", "101%"});
    // Groceries is one cent over its budget and turns red; Rent has spent exactly its budget and
    // stays green. The label keeps its leading blanks, and a row with too few cells counts the
    // missing ones as 0 instead of being dropped.
    const std::vector<print::Bar> b = print::bars(bva, ReportKind::BudgetVsActual);
    EXPECT_EQ(b, (std::vector<print::Bar>{
                     {"      Groceries", {{1000, "#bdbdbd"}, {1000.01, "#d02c2c"}}},
                     {"Rent", {{200, "#bdbdbd"}, {200, "#2f9a3a"}}},
                     {"Short", {{0, "#bdbdbd"}, {0, "#2f9a3a"}}},
                 }));

    // Net worth draws only the fourth column, and the value keeps its sign: -$4.00 becomes -4.
    Table nw({"Month end", "Assets", "Debts", "Net worth", "Change"});
    nw.push({"01/31/2026", "$5.00", "-$9.00", "-$4.00", ""});
    EXPECT_EQ(print::bars(nw, ReportKind::NetWorth), (std::vector<print::Bar>{{"01/31/2026", {{-4, "#2b62c4"}}}}));
    Table ie({"Month", "Income", "Expenses", "Net", "Saved"});
    ie.push({"May 2026", "$10.00", "oops", "", ""});
    // Text that is no amount, here "oops", draws as 0 and doesn't cost the row its other bar.
    EXPECT_EQ(print::bars(ie, ReportKind::IncomeExpense),
              (std::vector<print::Bar>{{"May 2026", {{10, "#2f9a3a"}, {0, "#d02c2c"}}}}));
    // Even a row without any cells gives a bar, with an empty label, so reading the label must not
    // assume a first cell.
    Table empty_row({"Category", "Spent"});
    empty_row.push({});
    EXPECT_EQ(print::bars(empty_row, ReportKind::Spending), (std::vector<print::Bar>{{"", {{0, "#2b62c4"}}}}));
}

TEST(PrintChart, SvgRowsInShortestNumbers) {
    // The scale is the largest absolute value, 100, over a width of 380: 50 gives 190, -100 gives
    // 380 and 0.5 gives 1.9. Only the width drops the sign; the amount printed at the right keeps
    // it. The height is 6 plus 23 for each row, so 52 for two. A pair of bars is 9 high each, a
    // single one 12.
    const std::vector<print::Bar> bars = {{"Food & <Co>", {{50, "#bdbdbd"}, {-100, "#d02c2c"}}},
                                          {"Rent", {{0.5, "#2b62c4"}}}};
    // The whole text is compared, so any change to an attribute, its order or a number's digits
    // shows here. 1.9000000000000001 is the double that the division and multiplication really
    // give, written with just enough digits to read back the same.
    EXPECT_EQ(print::chart_svg(bars),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"700\" height=\"52\" viewBox=\"0 0 700 52\" "
              "font-family=\"-apple-system, Helvetica, Arial, sans-serif\" font-size=\"11\">"
              "<text x=\"0\" y=\"16\" dominant-baseline=\"middle\" fill=\"#222\">Food &amp; &lt;Co&gt;</text>"
              "<rect x=\"170\" y=\"6\" width=\"190\" height=\"9\" rx=\"2\" fill=\"#bdbdbd\"/>"
              "<rect x=\"170\" y=\"17\" width=\"380\" height=\"9\" rx=\"2\" fill=\"#d02c2c\"/>"
              "<text x=\"700\" y=\"16\" dominant-baseline=\"middle\" text-anchor=\"end\" fill=\"#333\">"
              "$50.00 / -$100.00</text>"
              "<text x=\"0\" y=\"39\" dominant-baseline=\"middle\" fill=\"#222\">Rent</text>"
              "<rect x=\"170\" y=\"33\" width=\"1.9000000000000001\" height=\"12\" rx=\"2\" fill=\"#2b62c4\"/>"
              "<text x=\"700\" y=\"39\" dominant-baseline=\"middle\" text-anchor=\"end\" fill=\"#333\">$0.50</text>"
              "</svg>");
    // The scale is at least 1; a bar is at least 1 wide; |v| ÷ scale × 380
    // in that order (1 ÷ 3 × 380, not 380 ÷ 3).
    const std::string third = print::chart_svg({{"A", {{1, "#2b62c4"}}}, {"B", {{3, "#2b62c4"}}}});
    // The other order of the same arithmetic would end in 67 instead of 66.
    EXPECT_NE(third.find("width=\"126.66666666666666\""), std::string::npos) << third;
    // With the scale held at 1 the width would be 0.38, which is raised to 1 so that the bar can
    // still be seen.
    EXPECT_NE(print::chart_svg({{"A", {{0.001, "#2b62c4"}}}}).find("width=\"1\""), std::string::npos);
    // Without bars there is still a complete svg element, only the 6 of margin high.
    EXPECT_EQ(print::chart_svg({}),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"700\" height=\"6\" viewBox=\"0 0 700 6\" "
              "font-family=\"-apple-system, Helvetica, Arial, sans-serif\" font-size=\"11\"></svg>");
}

TEST(PrintPage, ThePageHoldsTheReportEscaped) {
    Table t({"Category", "Budget", "Actual", "Difference", "% used"});
    t.push_bold({"Food", "$100.00", "$92.00", "$8.00", "92%"});
    t.push({"      Dining", "$100.00", "$120.00", "-$20.00", "120%"});
    t.push_bold({"Total expenses", "$100.00", "$92.00", "$8.00", "92%"});
    // The name and the second line hold characters that mean something in HTML, so each place that
    // prints them has to escape them itself.
    const print::PageInput in{"Bills <&> \"Co\"", "Mine & yours", ReportKind::BudgetVsActual, model::Period::Last3,
                              {ymd(2026, 1, 1), ymd(2026, 3, 31)}, t, "March 2, 2026 at 3:07 PM"};
    const std::string html = print::page_html(in);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // page begins with the doctype.
    EXPECT_EQ(html.rfind("<!doctype html>", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>Bills &lt;&amp;&gt; &quot;Co&quot;</title>"), std::string::npos);
    EXPECT_NE(html.find("<body onload=\"window.print()\">"), std::string::npos);
    EXPECT_NE(html.find("<h1>Bills &lt;&amp;&gt; &quot;Co&quot;</h1><span class=\"app\">Quorly</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"sub\">Mine &amp; yours</div>"), std::string::npos);
    EXPECT_NE(html.find("<div class=\"range\">Last 3 Months: 01/01/2026 \u2013 03/31/2026</div>"), std::string::npos);
    EXPECT_NE(html.find("<thead><tr><th>Category</th><th class=\"num\">Budget</th><th class=\"num\">Actual</th>"
                        "<th class=\"num\">Difference</th><th class=\"num\">% used</th></tr></thead>"),
              std::string::npos);
    // Every bold row gets the "total" class, the Food group as well as the final total.
    EXPECT_NE(html.find("<tbody><tr class=\"total\"><td>Food</td><td class=\"num\">$100.00</td>"), std::string::npos);
    // Only the negative amount gets the red style, set on its own cell. The blanks before Dining
    // are kept in the markup; the style rules checked further down make them visible.
    EXPECT_NE(html.find("<tr><td>      Dining</td><td class=\"num\">$100.00</td><td class=\"num\">$120.00</td>"
                        "<td class=\"num\" style=\"color:#c0262b\">-$20.00</td><td class=\"num\">120%</td></tr>"),
              std::string::npos);
    EXPECT_NE(html.find("<div class=\"foot\">Printed March 2, 2026 at 3:07 PM</div>"), std::string::npos);
    // The legend's three keys, and only the one non-bold row as a bar.
    EXPECT_NE(html.find("<div class=\"legend\"><span class=\"key\" style=\"background:#bdbdbd\"></span>Budget "
                        "<span class=\"key\" style=\"background:#2f9a3a\"></span>Actual, within budget "
                        "<span class=\"key\" style=\"background:#d02c2c\"></span>Actual, over budget</div>"),
              std::string::npos);
    // Dining has two bars, its budget and its actual amount. A bold row drawn by mistake would
    // raise the count.
    EXPECT_EQ(count_of(html, "<rect "), 2u);
    // This could only appear if the name were written somewhere without escaping, which the
    // searches above, satisfied by one good match, would not notice.
    EXPECT_EQ(count_of(html, "Bills <"), 0u);
    // Subcategories stay indented in the browser, in the table and the chart;
    // a long cell wraps rather than pushing the table off the page.
    EXPECT_NE(html.find(".chart text { white-space: pre; }"), std::string::npos);
    EXPECT_NE(html.find("td { border-bottom: 1px solid #eee; padding: 5px 8px; white-space: pre-wrap; }"),
              std::string::npos);
}

// The only row is a bold total, so no bars are left and the chart shrinks to its empty height,
// while the table still shows the row. Spending bars have a single colour and need no legend, but
// the empty element stays.
TEST(PrintPage, LegendsAndAnEmptySpendingReport) {
    Table t({"Category", "Spent", "Share", "Per month"});
    t.push_bold({"Total", "$0.00", "100%", "$0.00"});
    print::PageInput in{"S", "", ReportKind::Spending, model::Period::ThisMonth, {ymd(2026, 1, 1), ymd(2026, 1, 31)},
                        t, ""};
    std::string html = print::page_html(in);
    EXPECT_NE(html.find("height=\"6\" viewBox=\"0 0 700 6\""), std::string::npos);
    EXPECT_NE(html.find("<div class=\"legend\"></div>"), std::string::npos);
    EXPECT_NE(html.find("<tbody><tr class=\"total\"><td>Total</td>"), std::string::npos);
    // Only the kind changes while the table stays the same, which shows that the legend follows
    // the kind of report and not the columns.
    in.kind = ReportKind::IncomeExpense;
    html = print::page_html(in);
    EXPECT_NE(html.find("<div class=\"legend\"><span class=\"key\" style=\"background:#2f9a3a\"></span>Income "
                        "<span class=\"key\" style=\"background:#d02c2c\"></span>Expenses</div>"),
              std::string::npos);
}

// ---------------------------------------------------------------- the folder

TEST(PrintFolder, ThePageGoesIntoAPrivateFolderAndReplacesTheOldOne) {
    testsupport::TempDir tmp;
    const std::string temp = tmp / "deeper/still";  // missing parents are made
    // The result holds an error or a path. The error is checked first each time, as the path means
    // nothing after a failure.
    print::Written w = print::write_page(temp, "Report.html", "first");
    ASSERT_FALSE(w.error) << *w.error;
    const std::string dir = temp + "/Quorly Print";
    EXPECT_EQ(w.path, dir + "/Report.html");
    EXPECT_EQ(read(w.path), "first");
    struct stat st;
    // lstat looks at the entry itself, so a link to a folder would not pass for the folder. The
    // mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700.
    ASSERT_EQ(lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next page is written.
    std::ofstream(dir + "/other.html") << "keep me";
    w = print::write_page(temp, "Report.html", "second");
    ASSERT_FALSE(w.error) << *w.error;
    EXPECT_EQ(read(w.path), "second");
    EXPECT_EQ(read(dir + "/other.html"), "keep me");
    // Comparing all names also shows that replacing the page left no temporary file beside it.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"Report.html", "other.html"}));
}

// The folder is made beforehand with the mode write_page accepts, so the link inside it is the
// only thing out of order.
TEST(PrintFolder, APlantedLinkIsReplacedNotFollowed) {
    testsupport::TempDir tmp;
    const std::string dir = tmp / "Quorly Print";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::ofstream(tmp / "victim") << "precious";
    ASSERT_EQ(symlink((tmp / "victim").c_str(), (dir + "/Report.html").c_str()), 0);
    const print::Written w = print::write_page(tmp.path(), "Report.html", "page");
    ASSERT_FALSE(w.error) << *w.error;
    // Writing through the link would have put "page" here.
    EXPECT_EQ(read(tmp / "victim"), "precious");
    struct stat st;
    // stat would follow a remaining link and report the target as a regular file; lstat shows that
    // the link itself has gone.
    ASSERT_EQ(lstat(w.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read(w.path), "page");
}

// Each case puts something unsuitable where the print folder belongs. write_page must refuse it
// with an error that starts with the folder's path, and must neither repair it nor write into it.
TEST(PrintFolder, AFolderThatIsNotPrivateIsRefused) {
    struct Case {
        const char* what;
        std::function<void(const std::string& tmp, const std::string& dir)> prepare;
        const char* error_end;
    };
    const Case cases[] = {
        {"a link to another folder",
         [](const std::string& tmp, const std::string& dir) {
             // The target is a proper folder, so only a check that doesn't follow links can refuse
             // this one.
             fs::create_directory(tmp + "/elsewhere");
             fs::create_directory_symlink(tmp + "/elsewhere", dir);
         },
         " is not a folder"},
        {"a plain file", [](const std::string&, const std::string& dir) { std::ofstream(dir) << "x"; },
         " is not a folder"},
        {"open to the group",
         [](const std::string&, const std::string& dir) {
             mkdir(dir.c_str(), 0700);
             // The mode given to mkdir is reduced by the umask, with 022 turning 0770 into 0750;
             // chmod sets exactly the bits the case needs.
             chmod(dir.c_str(), 0770);
         },
         " can be changed by other users"},
        {"open to everyone",
         [](const std::string&, const std::string& dir) {
             mkdir(dir.c_str(), 0700);
             // The sticky bit keeps others from removing files they don't own, but not from adding
             // their own, so such a folder is refused too.
             chmod(dir.c_str(), 01777);
         },
         " can be changed by other users"},
    };
    for (const Case& c : cases) {
        // A fresh parent for each case, so that nothing one case prepared is found by the next.
        testsupport::TempDir tmp;
        const std::string dir = tmp / "Quorly Print";
        c.prepare(tmp.path(), dir);
        const print::Written w = print::write_page(tmp.path(), "Report.html", "page");
        ASSERT_TRUE(w.error) << c.what;
        EXPECT_EQ(*w.error, dir + c.error_end) << c.what;
        // Matters for the linked folder, where a page written through the link would land; the
        // other cases never make this folder.
        EXPECT_FALSE(fs::exists(tmp / "elsewhere/Report.html")) << c.what;
        EXPECT_FALSE(fs::exists(dir + "/Report.html")) << c.what;
    }
}

// Only root may give a folder to another user, so the test is skipped for anyone else. Root could
// write into the folder regardless of its mode, so the refusal has to come from comparing the
// owner.
TEST(PrintFolder, AFolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
    testsupport::TempDir tmp;
    const std::string dir = tmp / "Quorly Print";
    // The mode is the accepted one, which leaves the owner as the only reason to refuse.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    const print::Written w = print::write_page(tmp.path(), "Report.html", "page");
    ASSERT_TRUE(w.error);
    EXPECT_EQ(*w.error, dir + " belongs to another user");
}

TEST(PrintFolder, ATemporaryFolderThatCannotHoldThePage) {
    testsupport::TempDir tmp;
    std::ofstream(tmp / "plain") << "not a folder";
    // First the temporary folder is itself a plain file, then it would have to be made below one.
    // Both must come back as errors with no path, and the file must keep its content.
    for (const std::string& temp : {tmp / "plain", tmp / "plain/below"}) {
        const print::Written w = print::write_page(temp, "Report.html", "page");
        ASSERT_TRUE(w.error) << temp;
        EXPECT_TRUE(w.path.empty());
    }
    EXPECT_EQ(read(tmp / "plain"), "not a folder");
    // A name the file system can't take fails, and leaves nothing behind.
    const print::Written w = print::write_page(tmp.path(), std::string(300, 'a') + ".html", "page");
    ASSERT_TRUE(w.error);
    // The name has 305 bytes, more than a file name may have. The system's own wording has to
    // reach the error text.
    EXPECT_NE(w.error->find("File name too long"), std::string::npos) << *w.error;
    // The print folder was made before the write failed, and listing it would throw if it were
    // missing, so this asks for a folder that exists and is empty.
    EXPECT_TRUE(names_in(tmp / "Quorly Print").empty());
}

// Joins the two halves: what file_name returns must be accepted by a real file system. The names
// have 400, 1200 and 450 bytes, in characters of one, three and mixed sizes. The last is cut after
// 50 pieces of 5 bytes, exactly at 250, and then loses its final blank.
TEST(PrintFolder, EveryReportNameGivesAFileThatCanBeWritten) {
    testsupport::TempDir tmp;
    for (const std::string& name : {std::string(400, 'x'), times(200, "\u6708\u5831"), times(90, "ab\u00e9 ")}) {
        const print::Written w = print::write_page(tmp.path(), print::file_name(name), "page");
        ASSERT_FALSE(w.error) << *w.error;
        EXPECT_EQ(read(w.path), "page");
    }
}

// Each setting has a block of its own, so its variable object is gone before the next one is made.
// An empty TMPDIR counts as unset, and both fall back to /tmp.
TEST(PrintFolder, TheTemporaryFolderComesFromTheEnvironment) {
    {
        testsupport::EnvVar tmpdir("TMPDIR", "/var/tmp/somewhere");
        EXPECT_EQ(print::temp_folder(), "/var/tmp/somewhere");
    }
    {
        testsupport::EnvVar tmpdir("TMPDIR", "");
        EXPECT_EQ(print::temp_folder(), "/tmp");
    }
    {
        testsupport::EnvVar tmpdir("TMPDIR", std::nullopt);
        EXPECT_EQ(print::temp_folder(), "/tmp");
    }
    testsupport::EnvVar tmpdir("TMPDIR", "relative");
    // A relative setting is resolved against the current folder, so the result is an absolute path
    // that stays valid if the working folder changes later.
    EXPECT_EQ(print::temp_folder(), (fs::current_path() / "relative").string());
}
