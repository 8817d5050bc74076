// The two prompts of the inversion's convergence test: more iterations when the set number is
// reached ("IterDiaBox", or "Iter_Res_DiaBox" for the resistivity loop of IP data), and a new
// convergence limit when the misfit stops changing ("RmsDiaBox"). Both run on any desktop
// and take their answers from a script.
#pragma once
#include <cstdint>

class LS_Method;
struct Window;
struct Settings_Dialog;

enum { IDC_EXTRA_ITERATIONS = 6230, IDC_PRESENT_LIMIT = 6225, IDC_NEW_LIMIT = 6226 };

// The extra-iterations dialog: OK leaves the number entered (0 .. 10) in gint and in
// default_extra_iterations, Cancel leaves gint 0 (no more iterations).
Settings_Dialog IterDiaBox(LS_Method& ls, int32_t ip_present);
// The convergence-limit dialog: OK stores the limit entered (0.1 .. 20), Cancel changes nothing.
Settings_Dialog RmsDiaBox(LS_Method& ls);

// The openers used by the inversion; each returns the dialog's result (1 OK, 0 Cancel).
// `ip_present` non-zero asks for additional resistivity iterations.
int32_t Call_Extra_Iterations_Dialog(LS_Method& ls, int32_t ip_present, Window* owner);
int32_t Call_Convergence_Limit_Dialog(LS_Method& ls, Window* owner);
