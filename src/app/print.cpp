// Printing a report: the page is written into the print folder and opened
// in the program for web pages, which shows its print window.
#include "app/app.hpp"
#include "model/print_page.hpp"

void App::print_current() {
    if (view != View::Reports) {
        status = "Open a report, then choose Print.";
        return;
    }
    // The opened report prints with the period chosen in the view.
    if (opened_report) {
        if (std::optional<library::Entry> e = report_entry(*opened_report)) {
            print_report(e->name, e->description, report_kind, report_period);
            return;
        }
    }
    if (selected_report) {
        if (std::optional<library::Entry> e = report_entry(*selected_report)) {
            print_report(e->name, e->description, e->kind, e->period);
            return;
        }
    }
    status = "Select a report to print.";
}

void App::print_report(const std::string& name, const std::string& subtitle, model::ReportKind kind,
                       model::Period period) {
    const reports::DateRange range = period_range(period);
    print::PageInput page{name,  subtitle, kind, period, range, report_table(kind, range.start, range.end),
                          print::printed_at(model::local_now())};
    const print::Written written =
        print::write_page(print::temp_folder(), print::file_name(name), print::page_html(page));
    if (written.error) {
        status = "Couldn't prepare the report for printing: " + *written.error;
        return;
    }
    if (in_screenshot_mode()) return;
    std::optional<std::string> failed =
        desktop.open_file ? desktop.open_file(written.path) : std::optional<std::string>("no opener");
    if (failed) {
        status = "Couldn't open the report for printing: " + *failed;
        return;
    }
    status = "Opened \u201c" + name + "\u201d for printing. Choose your printer in the Print window.";
}
