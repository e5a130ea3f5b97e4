// Screenshots of what only the pointer shows, taken in a real window with
// the pointer moved, clicked and scrolled by the program itself: hover
// texts, an open drop-down list, a report opened after another was
// scrolled, and the budget page's month header for months of different
// name lengths. One image per scene in the folder:
//   pointer_shots <folder> <yyyy-mm-dd today> <width>[x<height>] [ledger file]
// Without a ledger file the demonstration ledger of that day is shown.
// Exits 77 without a display, 1 when something fails (a scene that can't
// find what it points at among other things).
#include "screens/shots.hpp"

namespace {

using shots::hover;
using shots::point_at;
using shots::Scene;
using shots::setup;

std::vector<Scene> scenes(model::Date today) {
    std::vector<Scene> out;
    // Hover texts: a bottom-bar button (the text goes above it) and a
    // budget arrow (under it).
    out.push_back({"hover_new.png",
                   {setup([](App& a) { a.open_register(std::nullopt); }), hover(6, "toolbar", "New")},
                   14});
    out.push_back({"hover_prev_month.png",
                   {setup([](App& a) { a.view = View::Budgets; }), hover(6, "central", "\u25C0")},
                   14});
    // Drop-down lists, opened by a click on their face.
    out.push_back({"combo_dates.png",
                   {setup([](App& a) { a.open_register(std::nullopt); }), hover(6, "central", "This Year", {0, 0}, true)},
                   20,
                   true});
    out.push_back({"combo_status.png",
                   {setup([](App& a) { a.open_register(std::nullopt); }), hover(6, "central", "Any Status", {0, 0}, true)},
                   20,
                   true});
    out.push_back({"combo_kind.png",
                   {setup([](App& a) { a.view = View::Categories; }), hover(6, "central", "Expense", {0, 0}, true)},
                   20,
                   true});
    // A report scrolled to its end, then the library and another report.
    out.push_back({"report_second.png",
                   {setup([](App& a) {
                        a.view = View::Reports;
                        a.open_report(ReportKey::standard(1));
                    }),
                    {6,
                     [](App&, GLFWwindow* w) {
                         const ImVec2 d = ImGui::GetIO().DisplaySize;
                         point_at(w, ImVec2(d.x * 0.6f, d.y * 0.6f));
                         return true;
                     }},
                    {8, [](App&, GLFWwindow* w) {
                         shots::scroll(w, -40);
                         return true;
                     }},
                    {12, [](App& a, GLFWwindow*) {
                         a.opened_report.reset();
                         return true;
                     }},
                    {16, [](App& a, GLFWwindow* w) {
                         a.open_report(ReportKey::standard(0));
                         point_at(w, ImVec2(ImGui::GetIO().DisplaySize.x - 2, 2));
                         return true;
                     }}},
                   24});
    // The month header away from the current month, for a short, a long
    // and a middling month name.
    const model::Date month = model::first_of_month(today);
    for (int shift : {-1, 3, 8}) out.push_back(shots::budget_month(model::add_months(month, shift)));
    return out;
}

}  // namespace

int main(int argc, char** argv) { return shots::run(argc, argv, "Pointer shots", scenes); }
