// Menu 109: the popups and items of the main window, in their order, with the separators.
#include "ui/main_menu.h"
#include "ui/command_ids.h"

// Builds the menu bar of the main window and lists the keyboard shortcuts that go with it. Popups
// are filled item by item and appended to their parent, and the order of the append calls sets the
// order on screen. The IDM_ identifier stands for the command, so a caption can be reworded
// without touching it. Both shortcuts carry the identifier of the Program Info item; as / and ?
// share a key on many keyboards, Alt with that key is covered with and without Shift. The array
// length comes from Main_Accelerator_Count, which has to grow with the list.
const Accelerator Main_Accelerators[Main_Accelerator_Count] = {
    {Modifier_Alt, '?', IDM_PROGRAM_INFO},
    {Modifier_Alt, '/', IDM_PROGRAM_INFO},
};

// The caller receives only the bar. A popup that is created here but not appended to a parent
// could not be reached once the function returns, so each new one needs its Append_Submenu call.
Menu* Build_Main_Menu()
{
    Menu* bar = Create_Menu();

    // The & in a caption marks the letter that picks the entry: R for "Read data file", x for
    // "Exit".
    Menu* file = Create_Menu();
    Append_Menu_Item(file, IDM_READ_DATA_FILE, "&Read data file");
    Append_Separator(file);
    Append_Menu_Item(file, IDM_SAVE_DATA_AFTER_READING, "&Save data file after reading");
    Append_Menu_Item(file, IDM_BUFFER_DRIVE, "Set &buffer drive");
    Append_Menu_Item(file, IDM_LARGE_GEOMETRIC_FACTORS, "&Methods to handle data points with large geometric factors");
    Append_Menu_Item(file, IDM_FILTER_GEOFAC_ERRORS, "&Filter data points with large geometric factor relative errors");
    // The header of the trace dialog quotes this caption with its &, so reword both together.
    Append_Menu_Item(file, IDM_TRACE, "&Trace program execution");
    Append_Separator(file);
    Append_Menu_Item(file, IDM_EXIT, "E&xit");
    Append_Submenu(bar, file, "&File");

    // Created before its five submenus but filled after them, further down. To move a submenu on
    // screen, move its Append_Submenu call, not the block that fills it.
    Menu* settings = Create_Menu();
    Menu* model = Create_Menu();
    Append_Menu_Item(model, IDM_MODIFY_LAYER_THICKNESS, "&Modify thickness of layers");
    Append_Menu_Item(model, IDM_REDUCE_SIDE_BLOCKS, "&Reduce effect of side blocks");
    Append_Menu_Item(model, IDM_SET_LAYER_DEPTHS, "&Set depths of layers");
    // Not to be confused with IDM_MODEL_GRID_ELECTRODES under the inverse model results: the
    // captions are alike, but the commands are separate.
    Append_Menu_Item(model, IDM_DISPLAY_MODEL_GRID, "&Display model grid");
    Menu* damping = Create_Menu();
    Append_Menu_Item(damping, IDM_DAMPING_FACTORS, "Set &damping factors and roughness filters");
    Append_Menu_Item(damping, IDM_DIAGONAL_FILTER, "&Diagonal filter options");
    Append_Menu_Item(damping, IDM_SENSITIVITY_DAMPING, "&Adjust damping factors using sensitivity values");
    Append_Menu_Item(damping, IDM_RESISTIVITY_RANGE, "&Set range of resistivity values");
    Append_Menu_Item(damping, IDM_REFERENCE_MODEL, "Use &reference model");
    Append_Menu_Item(damping, IDM_GEOMETRIC_FACTOR_WEIGHTS, "Use &geometric factors for data weights");
    Menu* least_squares = Create_Menu();
    // A caption without &, like this one, has no marked letter to pick it by.
    Append_Menu_Item(least_squares, IDM_ITERATIONS, "Set number of iterations and convergence limit");
    Append_Menu_Item(least_squares, IDM_NORMS, "&Choose data and model L1 or L2 norm");
    Append_Menu_Item(least_squares, IDM_LEAST_SQUARES_SOLVER, "&Select type of least_squares solver");
    Append_Menu_Item(least_squares, IDM_MODEL_RESOLUTION, "Calculate model resolution");
    Append_Menu_Item(least_squares, IDM_LOG_APPARENT_RESISTIVITY, "&Use log of apparent resistivity in inversion");
    Menu* mesh = Create_Menu();
    Append_Menu_Item(mesh, IDM_MESH_SETTINGS, "&Mesh settings");
    Append_Menu_Item(mesh, IDM_FEM_SOLVER, "Select &type of FEM solver");
    Append_Menu_Item(mesh, IDM_SEGMENT_OPTIONS, "&Segment Options");
    Append_Menu_Item(mesh, IDM_JACOBIAN_OPTIONS, "&Jacobian calculation options");
    // The mesh plot drawn after each mesh is built: its direction and its electrodes.
    Append_Menu_Item(mesh, IDM_MESH_DISPLAY_TYPE, "Display &finite-element mesh");
    Menu* ip = Create_Menu();
    Append_Menu_Item(ip, IDM_IP_OPTIONS, "I.P. &options");
    Append_Menu_Item(ip, IDM_IP_SEQUENCE, "I.P. &inversion sequence");
    // A separator goes in front of each submenu, the first included. A new group fits the pattern
    // when it is added as such a pair.
    Append_Separator(settings);
    Append_Submenu(settings, model, "&Model discretization settings");
    Append_Separator(settings);
    Append_Submenu(settings, damping, "&Damping factor settings");
    Append_Separator(settings);
    Append_Submenu(settings, least_squares, "&Least-squares inversion settings");
    Append_Separator(settings);
    Append_Submenu(settings, mesh, "&Finite-element mesh settings");
    Append_Separator(settings);
    Append_Submenu(settings, ip, "&IP inversion settings");
    Append_Submenu(bar, settings, "&Change Settings");

    // This popup holds its commands directly, without a further level. The separators split them
    // into inversions, parameter files and the wavelet test.
    Menu* inversion = Create_Menu();
    Append_Menu_Item(inversion, IDM_DATA_SET_INVERSION, "&Data set inversion");
    Append_Menu_Item(inversion, IDM_VOI_RESISTIVITY, "&Resistivity VOI inversion");
    Append_Menu_Item(inversion, IDM_VOI_IP, "&IP VOI inversion");
    Append_Separator(inversion);
    Append_Menu_Item(inversion, IDM_SAVE_INVERSION_PARAMETERS, "Save inversion parameters");
    Append_Menu_Item(inversion, IDM_READ_INVERSION_PARAMETERS, "Read inversion parameters");
    Append_Separator(inversion);
    Append_Menu_Item(inversion, IDM_TEST_WAVELETS, "Test wavelet transforms");
    Append_Submenu(bar, inversion, "&Inversion");

    // Arranged like the settings popup: the submenus are filled first and then appended with a
    // separator before each.
    Menu* results = Create_Menu();
    Menu* read = Create_Menu();
    Append_Menu_Item(read, IDM_READ_INVERSE_MODEL, "&Read file with inverse model");
    Menu* display = Create_Menu();
    Append_Menu_Item(display, IDM_DISPLAY_MODEL, "Display &model");
    // Needs an inverse model that has been read, which is what the item in the read submenu is
    // for. The header of the electrode-misfit picture quotes this caption, so the two should stay
    // alike.
    Append_Menu_Item(display, IDM_MODEL_GRID_ELECTRODES, "Display model grid and &electrodes");
    Menu* output = Create_Menu();
    Append_Menu_Item(output, IDM_SAVE_MODEL_XYZ, "&Save model in XYZ format");
    Append_Menu_Item(output, IDM_SAVE_MODEL_XYZC, "Save model in &Surfer/Voxler XYZC format");
    Append_Menu_Item(output, IDM_SAVE_MODEL_VTK, "Save model in &VTK format");
    Append_Menu_Item(output, IDM_DATA_MISFITS, "Output data misfits in text file");
    Menu* voi = Create_Menu();
    Append_Menu_Item(voi, IDM_VOI_FROM_FILES, "&Calculate VOI from inv files");
    Menu* lcurve = Create_Menu();
    Append_Menu_Item(lcurve, IDM_LCURVE_NUMERICAL, "&Calculate L-curve numerical");
    Append_Menu_Item(lcurve, IDM_LCURVE_ANALYTICAL, "Calculate L-curve &analytical");
    Append_Menu_Item(lcurve, IDM_LCURVE_REJECT, "&Reject L-curve points");
    Append_Menu_Item(lcurve, IDM_LCURVE_PLOT, "&Plot L-curves");
    Append_Menu_Item(lcurve, IDM_LCURVE_RES_IP, "&Select Resistivity or IP L-curves");
    // The five submenus are appended in the order in which they were filled above, from reading a
    // model to the L-curves.
    Append_Separator(results);
    Append_Submenu(results, read, "&Read inverse model file");
    Append_Separator(results);
    Append_Submenu(results, display, "&Display model");
    Append_Separator(results);
    Append_Submenu(results, output, "&Output data and model");
    Append_Separator(results);
    Append_Submenu(results, voi, "&VOI calculations");
    Append_Separator(results);
    Append_Submenu(results, lcurve, "&L-curve options");
    Append_Submenu(bar, results, "&Read and Display inverse model");

    // A command placed on the bar itself rather than in a popup, so choosing it acts at once
    // instead of opening a list.
    Append_Menu_Item(bar, IDM_SAVE_SCREEN_IMAGE, "&Save screen image");

    Menu* help = Create_Menu();
    // Shares its identifier with both entries of Main_Accelerators, so the menu and the shortcuts
    // lead to the same command; a changed identifier has to be changed in all three places.
    Append_Menu_Item(help, IDM_PROGRAM_INFO, "&Program Info");
    Append_Submenu(bar, help, "&Help & Info");
    return bar;
}
