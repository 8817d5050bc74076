// The once-per-run warning about the buffer drive's space for the inversion's temporary
// files.
//
// The estimate, in GiB, adds the potential files (one value per used electrode and mesh
// node, twice for complex IP forward models), the Jacobian (one value per datum and model
// block, twice for IP, shared among segments) and the normal-equation matrix (not stored with
// an incomplete solve), with 15% to spare. A shortfall is only a warning: the run goes on.
// The check clears the data set's flag, so later mesh builds of the same run stay silent.
#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <cstdio>

void Data_Set::Check_Disk_Space_Inversion(double free_gb)
{
    if (disk_check_once != 1) return;
    const SemiStructured& ss = Semistructured;
    const double gib = 1073741824.0;
    const bool ip = Data_ip.typeip >= 1;
    const double f = ip && LS_method.complex_forward_model >= 1 ? 2.0 : 1.0;
    const double nodes = ss.use_dense_rect_mesh ? double(ss.number_nodes_main) : double(ss.number_nodes_ss);
    const double blocks = double(Model_grid.nmodel_blocks);
    const double P = double(nelec_use) * nodes * 4.0 * f / gib;
    double J = double(mdata) * blocks * 4.0 / gib;
    if (ip) J *= 2.0;
    if (Model_grid.num_splice >= 2) J /= double(Model_grid.num_splice) + 1.0;
    const double H = LS_method.incomplete_solve != 0 ? 0.0 : blocks * blocks * 8.0 * f / gib;
    const double needed = 1.15 * (P + J + H);
    Trace_Line("Disk space needed %.2f GB. Space available %.2f GB\nnumber_nodes_main %d number_nodes_ss %d\n", needed,
               free_gb, ss.number_nodes_main, ss.number_nodes_ss);
    if (free_gb < needed) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "Estimated disk space needed to invert this data set is %.2f GB.\nSpace available in buffer "
                      "drive is %.2f GB.\nThere might not be enough disk space process this data set.",
                      needed, free_gb);
        Message_Box(nullptr, text, "Buffer drive space warning", Box_Ok | Box_Icon_Exclamation);
    }
    disk_check_once = 0;
}
