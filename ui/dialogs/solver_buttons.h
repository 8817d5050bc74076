// The finite-element solver buttons shared by the mesh dialog and the solver dialog: the
// solver (7324 "Intel MKL Pardiso" / 7325 "Generic block solver"), the instruction set of the
// block solver (7151 .. 7154, cpu_type_solver 0 .. 3), the number of simultaneous solves
// (7160 .. 7160 + widths - 1, nrhs_blk_type) and the text 7166 with threads x solves.
//
// A click keeps the groups consistent: an instruction button chooses the generic solver ("None"
// / "Use MKL" the MKL solver), "SSE" lowers 64 or 128 solves to 32, the MKL solver sets the
// instruction set to 0 and the generic solver raises it to at least 1. With processor gates,
// "AVX" and "AVX2" change nothing on a processor without them.
#pragma once
#include "ui/dialogs/settings_dialog.h"

#include <memory>

class Data_Set;

enum { IDC_SOLVER_MKL = 7324, IDC_SOLVER_GENERIC = 7325, IDC_CPU_NONE = 7151, IDC_WIDTH_FIRST = 7160,
       IDC_SOLVES_TEXT = 7166 };

// The template's controls of the three groups and the text.
std::vector<Control_Template> Solver_Button_Controls(const char* none_label, const char* avx2_label, int widths);

// Adds the three groups with their rules to the dialog (its on_init and on_click are kept and
// run first). Returns the solver choice the buttons hold: 0 MKL, 1 generic, shown as the
// generic solver when cpu_type_solver is 1 or more on opening.
std::shared_ptr<int32_t> Add_Solver_Buttons(Settings_Dialog& dialog, Data_Set& ds, int widths,
                                            bool processor_gates);

// OK: cpu_type_solver 0 for the MKL solver, else at least 1.
void Apply_Solver_Choice(Data_Set& ds, int32_t choice);
