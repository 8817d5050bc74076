// Construction and destruction of the data set, with the defaults it sets itself.
#include "core/data_set.h"
#include "core/file_names.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cstring>
#include <new>
#include <string>

// Builds and tears down the program's large state object in pages of its own. Creation gets the
// pages and runs the constructor in them; the constructor sets defaults, allocates its buffers and
// reports all that are missing in one box. A missing buffer does not stop construction, so a
// non-null result does not prove that the buffers exist. Destruction runs the destructor first,
// because it reads the buffer pointers stored in the object, and then gives the pages back.
Data_Set* Create_Data_Set()
{
    void* pages = Allocate_Pages(sizeof(Data_Set));
    if (!pages) {
        Report_Allocation_Failure("start-up", "data set");
        return nullptr;
    }
    // The constructor leaves the three fixed arrays of 6,000,000 doubles (48,000,000 bytes each)
    // unwritten. Giving them initialisers would touch all those pages at start-up.
    return new (pages) Data_Set();
}

void Destroy_Data_Set(Data_Set* data_set)
{
    if (!data_set) return;
    // The object was built by placement new, so the destructor is called by hand; delete would
    // hand the pages to the wrong allocator.
    data_set->~Data_Set();
    Free_Pages(data_set);
}

void Report_Allocation_Failure(const char* step, const char* names)
{
    // The names may be one label or several lines. A list ending in a newline, as the constructor
    // passes, leaves a blank line before the closing sentence.
    std::string text = std::string("Not enough memory during ") + step + " for the arrays:\n" + names +
                       "\nCommands that need these arrays cannot run.";
    Message_Box(nullptr, text.c_str(), "Memory error", Box_Ok | Box_Icon_Exclamation);
}

Data_Set::Data_Set()
{
    // Member objects have built themselves with their defaults in declaration order; the
    // records whose defaults are data-set specific are set here.
    Null_Data_Set_Pointers();
    // sizeof gives the full capacity here only because these fields are arrays; for a pointer
    // field it would give the pointer's size.
    Copy_Text(file_filter_pattern, sizeof file_filter_pattern, "*.dat");
    file_name_buffer[0] = '\0';
    file_title_buffer[0] = '\0';
    Copy_Text(file_filter_name, sizeof file_filter_name, "Data file");
    open_file_name = Open_File_Record{};
    open_file_name.record_length = 152;
    // The choosers take every path the program's buffers hold, so that any file the program
    // writes beside a chosen one (a derived data file) can be chosen in turn.
    open_file_name.file_buffer_length = Path_Capacity;
    open_file_name.title_buffer_length = 512;

    Copy_Text(temp_data_file, sizeof temp_data_file, "temp.dat");
    Copy_Text(output_inv_file, sizeof output_inv_file, "temp.inv");
    Copy_Text(namefile_voi1, sizeof namefile_voi1, "file_voi1.inv");
    Copy_Text(namefile_voi2, sizeof namefile_voi2, "file_voi2.inv");
    Copy_Text(cpu_vendor_id, sizeof cpu_vendor_id, "Intel");
    Copy_Text(cpu_vendor_label, sizeof cpu_vendor_label, "Intel");
    Copy_Text(cpu_text, sizeof cpu_text, "Intel CPU with AVX support");

    // Fixed-capacity buffers of the constructor.
    wave_hist_counts_a = Allocate_Array<int64_t>(static_cast<size_t>(wave_hist_bins) + 1);
    // Each histogram array has one entry more than wave_hist_bins, 10,001 with the default of
    // 10000, which its member initialiser has set before this body runs.
    wave_hist_counts_b = Allocate_Array<int64_t>(static_cast<size_t>(wave_hist_bins) + 1);
    wave_hist_edges = Allocate_Array<float>(static_cast<size_t>(wave_hist_bins) + 1);
    wave_hist_values_a = Allocate_Array<float>(static_cast<size_t>(wave_hist_bins) + 1);
    wave_hist_values_b = Allocate_Array<float>(static_cast<size_t>(wave_hist_bins) + 1);
    sorted_elecs_misfit = Allocate_Array<int32_t>(Sorted_Elecs_Capacity);

    use_dipoles_fem = 0;
    Set_Default_LS_Settings();
    rm = rd_res = yip = nullptr;
    for (float*& a : cell_work) a = nullptr;
    elec_keys = elec_keys_second = nullptr;
    elec_cell_x = elec_cell_y = elec_cell_z = nullptr;
    Null_Splice_Pointers();
    Set_Wavelet_Fraction_Table(*this);
    Allocate_Stored_Data_Buffers();
    // The check comes after the last allocation, so one box covers every failure instead of one
    // box for each.
    const std::string failed = Missing_Constructor_Buffers();
    if (!failed.empty()) Report_Allocation_Failure("start-up", failed.c_str());
}

// Tests the buffers by group: if only rmf is null, the result is the single line "stored data
// buffers". A buffer added to the constructor needs a place here and a release in the destructor.
std::string Data_Set::Missing_Constructor_Buffers() const
{
    std::string failed;
    auto need = [&failed](bool ok, const char* name) {
        if (!ok) failed += std::string(name) + "\n";
    };
    need(wave_hist_counts_a && wave_hist_counts_b && wave_hist_edges && wave_hist_values_a && wave_hist_values_b,
         "wavelet histogram");
    need(sorted_elecs_misfit != nullptr, "electrode misfit display");
    need(rt_disp && ip_model && rmf && ipmf && rt && rt_partner && stored_model_c && stored_data_c &&
             stored_model_d && stored_data_d,
         "stored data buffers");
    return failed;
}

Data_Set::~Data_Set()
{
    Release_Array(rt_disp);
    Release_Array(ip_model);
    Release_Array(rmf);
    Release_Array(ipmf);
    Release_Array(rt);
    Release_Array(rt_partner);
    Release_Array(stored_model_c);
    Release_Array(stored_data_c);
    Release_Array(stored_model_d);
    Release_Array(stored_data_d);
    Free_Fixed_Buffers();
    Free_Data_Set_Arrays();
    Release_Array(wave_hist_counts_a);
    Release_Array(wave_hist_counts_b);
    Release_Array(wave_hist_edges);
    Release_Array(wave_hist_values_a);
    Release_Array(wave_hist_values_b);
    Release_Array(sorted_elecs_misfit);
    // Members are then destroyed in reverse order by the language.
}

// Only clears the pointers and releases nothing, so arrays they still own must be released
// beforehand or their addresses are lost.
void Data_Set::Null_Data_Set_Pointers()
{
    vector_triplets = nullptr;
    data_point = nullptr;
    point_elec = nullptr;
    point_elec_backup = nullptr;
    spare_elec_buffer1 = nullptr;
    spare_elec_buffer2 = nullptr;
    ip_valid_flag = nullptr;
    value_valid_flag = nullptr;
    record_flag = nullptr;
    ip_read_store = nullptr;
}

void Data_Set::Null_Splice_Pointers()
{
    point_elec_main = nullptr;
    blocks_main = nullptr;
    // The counts describe the records behind the two pointers, so they go to zero together with
    // them.
    point_elec_main_count = 0;
    blocks_main_count = 0;
}

// Overwrites these fields whatever they held, so a call after settings have been read discards the
// values read. The assignments are direct and leave the records in held_settings as they are.
void Data_Set::Set_Default_LS_Settings()
{
    LS_method.same_reference_damping_ip = 1;
    LS_method.use_reference_model = 0;
    LS_method.data_compression = 0;
    LS_method.line_search = 0;
    // This one belongs to the data set itself, not to LS_method, but is reset along with the
    // method's settings.
    segment_attempt = 0;
    LS_method.wsdampip = 0.1f;
    LS_method.ip_damping_factor = 0.1f;
    LS_method.fmarq1 = 0.1f;
    LS_method.fmarqm = 0.01f;
    LS_method.wsdamp = 0.07f;
    LS_method.reference_model_factor = 1.0f;
    LS_method.incomplete_solve = 2;
    LS_method.cg_convlim = 0.01f;
}
