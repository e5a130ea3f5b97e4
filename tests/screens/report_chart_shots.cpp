// Draws the chart of each report kind in a real window, as the report page
// frames it (a panel with the chart's title), and writes one image per kind:
// budget.png, spending.png, income.png and networth.png.
//   report_chart_shots <folder> <yyyy-mm-dd today> [ledger file]
// Without a ledger file the demonstration ledger of that day is charted.
// Exits 77 without a display, 1 when something fails.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "icon/icon.hpp"
#include "model/money.hpp"
#include "model/storage.hpp"

namespace {

// One row per image. The title becomes the panel's heading and the file name is appended to the
// output folder; both point at string literals, so a row owns nothing.
struct Shot {
    model::ReportKind kind;
    model::Period period;
    const char* title;
    const char* file;
};
// The periods of the built-in reports of each kind.
constexpr Shot SHOTS[] = {
    {model::ReportKind::BudgetVsActual, model::Period::ThisMonth, "Budget vs. Actual", "budget.png"},
    {model::ReportKind::Spending, model::Period::Last3, "Spending by Category", "spending.png"},
    {model::ReportKind::IncomeExpense, model::Period::Last12, "Income vs. Expense", "income.png"},
    {model::ReportKind::NetWorth, model::Period::Last12, "Net Worth", "networth.png"},
};

// Steps through SHOTS by counting its own ui calls. It uses the app for its report state and chart
// drawing, and never calls the app's own ui.
class Shots : public platform::Application {
public:
    Shots(std::unique_ptr<App> app, std::string folder) : app_(std::move(app)), folder_(std::move(folder)) {}

    // Progress depends on frames being drawn, so painting has to go on even while the window is
    // hidden and no input arrives.
    void logic(platform::Frame& frame) override {
        frame.keep_painting_when_hidden();
        frame.request_repaint();
    }

    void ui(platform::Frame& frame) override {
        frame.request_repaint();
        const Shot& shot = SHOTS[index_];
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        // Begin paints the background, so the white is needed only across that call; popping it
        // right after keeps it off windows begun inside the panel.
        ImGui::PushStyleColor(ImGuiCol_WindowBg, widgets::WHITE);
        ImGui::Begin("##shots", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleColor();
        // Set before report_chart, which is given only the date range and not the kind.
        app_->report_kind = shot.kind;
        const reports::DateRange r = app_->period_range(shot.period);
        widgets::panel(shot.title, [&] { app_->report_chart(r.start, r.end); });
        ImGui::End();

        // Each chart gets 13 calls: the capture is requested on the 10th, the 11th and 12th leave
        // time for it, and the 13th moves on. The path is captured by value, so the callback needs
        // none of this call's locals.
        if (++frames_ == 10) {
            const std::string path = folder_ + "/" + shot.file;
            frame.request_capture([path](platform::CapturedImage img) {
                icon::Image out{img.width, img.height, std::move(img.rgba)};
                const std::string err = icon::write_image_error(path, out);
                if (!err.empty()) {
                    std::fprintf(stderr, "%s: %s\n", path.c_str(), err.c_str());
                    std::_Exit(1);
                }
            });
        } else if (frames_ > 12) {
            frames_ = 0;
            // After the last row index_ equals the size of SHOTS, and leaving here keeps the next
            // call from reading past the array. This is the program's only exit with status 0.
            if (++index_ == std::size(SHOTS)) std::_Exit(0);
        }
    }

private:
    std::unique_ptr<App> app_;
    std::string folder_;
    size_t index_ = 0;
    int frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: report_chart_shots <folder> <yyyy-mm-dd> [ledger file]\n");
        return 1;
    }
    // Tested before the date is parsed, so without a display even a malformed date gives 77.
    if (!std::getenv("DISPLAY")) return 77;
    const std::string folder = argv[1];
    const std::optional<model::Date> today = model::parse_iso_date(argv[2]);
    if (!today) {
        std::fprintf(stderr, "not a date: %s\n", argv[2]);
        return 1;
    }
    model::Ledger ledger = model::Ledger::sample(*today);
    if (argc > 3) {
        model::FileText text = model::read_file(argv[3]);
        model::ReadResult read = model::read_ledger(text.text);
        if (!read.ledger) {
            std::fprintf(stderr, "%s: %s\n", argv[3], read.error.c_str());
            return 1;
        }
        // Replaces the demonstration ledger, which is built even when a file is named; only a
        // ledger read from a file goes through repair_loaded.
        ledger = std::move(*read.ledger);
        model::repair_loaded(ledger);
    }

    platform::WindowOptions options;
    options.title = "Report charts";
    options.width = 1000;
    options.height = 700;
    options.screenshot = true;
    std::optional<std::string> err =
        platform::run_window(options, [&](platform::GuiContext&) -> std::unique_ptr<platform::Application> {
            // The ledger is moved into the app, so this factory can serve only one call.
            widgets::setup_style();
            auto app = app::make_app_with(std::move(ledger), [](const char*) { return std::optional<std::string>(); },
                                          folder + "/unused.png", platform::quiet_desktop(), today);
            return std::make_unique<Shots>(std::move(app), folder);
        });
    if (err) std::fprintf(stderr, "Error: %s\n", err->c_str());
    // Reached only when run_window returns, with or without an error, before the last chart was
    // finished; hence 1 in both cases.
    return 1;
}
