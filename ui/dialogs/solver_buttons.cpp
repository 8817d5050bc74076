// The finite-element solver buttons; see solver_buttons.h.
#include "ui/dialogs/solver_buttons.h"

#include "core/data_set.h"

#include <algorithm>

namespace {
// Indexed by nrhs_blk_type, in the same order as the button labels below: index 0 is 4 solves,
// index 3 is 32.
constexpr int block_widths[6] = {4, 8, 16, 32, 64, 128};
}

std::vector<Control_Template> Solver_Button_Controls(const char* none_label, const char* avx2_label, int widths)
{
    std::vector<Control_Template> c = {Static_Text(-1, "Type of finite-element solver :-"),
                                       Radio_Button_First(IDC_SOLVER_MKL, "Intel MKL Pardiso"),
                                       Radio_Button(IDC_SOLVER_GENERIC, "Generic block solver"),
                                       Static_Text(-1, "Instruction set of the generic block solver :-"),
                                       Radio_Button_First(7151, none_label), Radio_Button(7152, "SSE"),
                                       Radio_Button(7153, "AVX"), Radio_Button(7154, avx2_label),
                                       Static_Text(-1, "Number of simultaneous solves per thread :-")};
    static const char* const labels[6] = {"4", "8", "16", "32", "64", "128"};
    // Only button 0 opens a new radio group. widths may be at most 6: there are six labels, and a
    // seventh button would take id 7166, which belongs to the solves text.
    for (int i = 0; i < widths; ++i)
        c.push_back(i == 0 ? Radio_Button_First(IDC_WIDTH_FIRST, labels[i]) : Radio_Button(IDC_WIDTH_FIRST + i, labels[i]));
    c.push_back(Static_Text(IDC_SOLVES_TEXT, ""));
    return c;
}

// The dialog keeps raw pointers and references into ds, so ds must outlive it. The solver choice
// has no field in ds; the click handler shares its ownership, which keeps the first group's
// pointer valid. Set the dialog's own on_init and on_click before this call, since a later
// assignment would drop the handlers chained here.
std::shared_ptr<int32_t> Add_Solver_Buttons(Settings_Dialog& s, Data_Set& ds, int widths, bool processor_gates)
{
    Limits_Record& lim = ds.Data_lim_sys;
    auto choice = std::make_shared<int32_t>(lim.cpu_type_solver >= 1 ? 1 : 0);
    s.radios.push_back(Mapped_Radio_Group(choice.get(), {{IDC_SOLVER_MKL, 0}, {IDC_SOLVER_GENERIC, 1}}));
    Radio_Group_Field cpu = Radio_Group(&lim.cpu_type_solver, IDC_CPU_NONE, 4);
    if (processor_gates) {
        const int32_t level = ds.avx_present;
        // Level 0 lets through values 0 and 1, level 1 adds 2 (AVX), and level 2 or more adds 3
        // (AVX2).
        cpu.allow = [level](int value) { return value < 2 || (value == 2 && level > 0) || (value == 3 && level > 1); };
    }
    s.radios.push_back(cpu);
    s.radios.push_back(Radio_Group(&lim.nrhs_blk_type, IDC_WIDTH_FIRST, widths));

    auto show_solves = [&ds, &lim](Dialog* d) {
        const int32_t threads = ds.System_config.limits.num_threads;
        // The clamp keeps a stored index outside 0..5 from reading past the table. With 8 threads
        // and index 2 the text ends in 8x16 = 128.
        const int width = block_widths[std::clamp(lim.nrhs_blk_type, 0, 5)];
        Set_Dialog_Text(d, IDC_SOLVES_TEXT,
                        "Number of simultaneous solves on this PC using generic block solver :- %dx%d = %d", threads,
                        width, threads * width);
    };
    auto show_cpu = [&lim](Dialog* d) {
        const int32_t v = lim.cpu_type_solver;
        // A value outside 0..3 has no button, so -1 is passed rather than an id beyond the group.
        Check_Radio_Button(d, IDC_CPU_NONE, IDC_CPU_NONE + 3, v >= 0 && v <= 3 ? IDC_CPU_NONE + v : -1);
    };
    auto show_choice = [choice](Dialog* d) {
        Check_Radio_Button(d, IDC_SOLVER_MKL, IDC_SOLVER_GENERIC, *choice ? IDC_SOLVER_GENERIC : IDC_SOLVER_MKL);
    };
    const auto init = s.on_init;
    s.on_init = [init, show_solves](Dialog* d) {
        if (init) init(d);
        show_solves(d);
    };
    const auto click = s.on_click;
    // The clicked group has already stored its own field here; this handler only brings the other
    // groups into line. The fields it changes belong to radio groups too, so Cancel restores them.
    s.on_click = [=, &lim](Dialog* d, int id) {
        if (click) click(d, id);
        if (id == IDC_SOLVER_MKL) {
            lim.cpu_type_solver = 0;
            show_cpu(d);
        } else if (id == IDC_SOLVER_GENERIC) {
            // An instruction set already chosen stays: 3 remains 3, and only 0 is raised to 1.
            lim.cpu_type_solver = std::max(lim.cpu_type_solver, 1);
            show_cpu(d);
        } else if (id >= IDC_CPU_NONE && id <= IDC_CPU_NONE + 3) {
            if (lim.cpu_type_solver != id - IDC_CPU_NONE) return; // refused by the processor gate
            *choice = lim.cpu_type_solver >= 1 ? 1 : 0;
            show_choice(d);
            // Index 4 or 5 (64 or 128 solves) drops to 3, which is 32. No other instruction button
            // changes the width, so the text is rewritten for this one alone.
            if (id == IDC_CPU_NONE + 1 && lim.nrhs_blk_type > 3) {
                lim.nrhs_blk_type = 3;
                Check_Radio_Button(d, IDC_WIDTH_FIRST, IDC_WIDTH_FIRST + widths - 1, IDC_WIDTH_FIRST + 3);
            }
            if (id == IDC_CPU_NONE + 1) show_solves(d);
        } else if (id >= IDC_WIDTH_FIRST && id < IDC_WIDTH_FIRST + widths) {
            show_solves(d);
        }
    };
    return choice;
}

void Apply_Solver_Choice(Data_Set& ds, int32_t choice)
{
    int32_t& cpu = ds.Data_lim_sys.cpu_type_solver;
    // Clicks already keep both values in step; this also settles a value found on opening, such as
    // -1, which counts as MKL and becomes 0.
    cpu = choice == 0 ? 0 : std::max(cpu, 1);
}
