// Names of the work files in the buffer folder, and their removal at the end of an inversion.
#include "core/data_set.h"

#include "platform/files.h"
#include "platform/message_box.h"

#include <cstdio>
#include <cstring>

namespace {

// Joins a folder to a fixed set of file names to give the data set its work file paths, and later
// deletes a chosen part of those files. Each table row ties a path field to its capacity and its
// bare name, so the same rows serve to check the lengths, clear the fields or fill them. A few
// further paths are then derived from the finished ones. Removal reads the stored paths, so they
// must still be those under which the files were written.
struct Name_Field {
    char* field;
    size_t capacity;
    const char* name;
};

} // namespace

// The folder and the name are joined with nothing between them, so the folder must bring its own
// final separator: "c:/temp_files/" and "v_file.tmp" give "c:/temp_files/v_file.tmp". Either all
// the table's fields are filled and the result is true, or all are emptied and it is false.
bool Data_Set::Set_Temporary_File_Names(const char* folder)
{
    SemiStructured& ss = Semistructured;
    // The rows point straight at the members, so writing through a row changes the data set
    // itself. The capacity comes from sizeof, which is right only while the field is a char array,
    // not a pointer. The nodes_file and Blkfct.structure_file rows carry the same name and so lead
    // to one file on disk.
    const Name_Field fields[] = {
        {LS_method.jacobfx_file, sizeof LS_method.jacobfx_file, "jacobfx.tmp"},
        {LS_method.jacobfx_i_file, sizeof LS_method.jacobfx_i_file, "jacobfx_i.tmp"},
        {LS_method.jacobian_file, sizeof LS_method.jacobian_file, "jacobian.bin"},
        {LS_method.jacobian_i_file, sizeof LS_method.jacobian_i_file, "jacobian_i.bin"},
        {ss.permute_file, sizeof ss.permute_file, "permutefile.bin"},
        {ss.nodes_file, sizeof ss.nodes_file, "nodesfile.bin"},
        {ss.Blkfct.structure_file, sizeof ss.Blkfct.structure_file, "nodesfile.bin"},
        {ss.nodes_1_file, sizeof ss.nodes_1_file, "nodes_1.txt"},
        {ss.nodes_2_file, sizeof ss.nodes_2_file, "nodes_2.txt"},
        {coord_xyz_arrays_file, sizeof coord_xyz_arrays_file, "coord_xyz_arrays.bin"},
        {v_file, sizeof v_file, "v_file.tmp"},
        {v_file_i, sizeof v_file_i, "v_file_i.tmp"},
        {grrowt, sizeof grrowt, "grrowt"},
        {grrowt_i, sizeof grrowt_i, "grrowt_i"},
        {grrowtip, sizeof grrowtip, "grrowtip"},
        {grrowt_b, sizeof grrowt_b, "grrowt_b"},
        {grrowtip_b, sizeof grrowtip_b, "grrowtip_b"},
        {grrowt_temp, sizeof grrowt_temp, "grrowt_temp"},
        {grrowtip_temp, sizeof grrowtip_temp, "grrowtip_temp"},
        {grrowt_res, sizeof grrowt_res, "grrowt_res"},
        {gradcomp, sizeof gradcomp, "gradcomp.bin"},
        {gradcomp_i, sizeof gradcomp_i, "gradcomp_i.bin"},
        {gradcomp_nw, sizeof gradcomp_nw, "gradcomp_nw.bin"},
        {gradcomp_ip, sizeof gradcomp_ip, "gradcomp_ip.bin"},
        {gradcomp_ip_i, sizeof gradcomp_ip_i, "gradcomp_ip_i.bin"},
        {gradtemp, sizeof gradtemp, "gradtemp.bin"},
        {gradtemp_i, sizeof gradtemp_i, "gradtemp_i.bin"},
        {backupfile, sizeof backupfile, "backupfile.bin"},
        {potentials_nodes, sizeof potentials_nodes, "potentials_nodes.bin"},
        {potentials_nodes_i, sizeof potentials_nodes_i, "potentials_nodes_i.bin"},
        {gradmatrix, sizeof gradmatrix, "gradmatrix.bin"},
        {gradarra2, sizeof gradarra2, "gradarra2.bin"},
        {gradarra3, sizeof gradarra3, "gradarra3.bin"},
        {gradarra4, sizeof gradarra4, "gradarra4.bin"},
        {gradarra_cmplx, sizeof gradarra_cmplx, "gradarra_cmplx.bin"},
        {hessarra, sizeof hessarra, "hessarra.bin"},
        {gradmatrix_bpp, sizeof gradmatrix_bpp, "gradmatrix.bin"},
        {hessarra_bpp, sizeof hessarra_bpp, "hessarra.bin"},
        {gradtime, sizeof gradtime, "gradtime.bin"},
        {gradtime_ip, sizeof gradtime_ip, "gradtime_ip.bin"},
        {gradsplice, sizeof gradsplice, "gradsplice.bin"},
        {gradsplice_ip, sizeof gradsplice_ip, "gradsplice_ip.bin"},
        {space_filter_file, sizeof space_filter_file, "space_filter_file.bin"},
        {space_modified_filter_file, sizeof space_modified_filter_file, "space_modified_filter_file.bin"},
        {tmfilfl, sizeof tmfilfl, "tmfilfl.bin"},
        {tpfilfl, sizeof tpfilfl, "tpfilfl.bin"},
        {space_filter_res_file, sizeof space_filter_res_file, "space_filter_res_file.bin"},
        {space_modified_filter_res_file, sizeof space_modified_filter_res_file, "space_modified_filter_res_file.bin"},
        {space_filter_ip_file, sizeof space_filter_ip_file, "space_filter_ip_file.bin"},
        {space_modified_filter_ip_file, sizeof space_modified_filter_ip_file, "space_modified_filter_ip_file.bin"},
        {hess_file, sizeof hess_file, "hess_file.bin"},
        {hess_file_damp, sizeof hess_file_damp, "hess_file_damp.bin"},
        {hess_file_ip, sizeof hess_file_ip, "hess_file_ip.bin"},
        {hess_file_damp_ip, sizeof hess_file_damp_ip, "hess_file_damp_ip.bin"},
        {grrowt_elec_shift, sizeof grrowt_elec_shift, "grrowt_elec_shift.bin"},
        {time_inv_file, sizeof time_inv_file, "time_inv.txt"},
        {temp_txt_file, sizeof temp_txt_file, "temp_txt.txt"},
        {model_cache_file, sizeof model_cache_file, "res_ip_model_inv_file.bin"},
        {data_cache_file, sizeof data_cache_file, "res_ip_data_inv_file.bin"},
        {coord_topo_file, sizeof coord_topo_file, "coord_topo.bin"},
        {dump_image_file, sizeof dump_image_file, "dump_image.png"},
    };

    // A folder too long for a field would give cut names that point at other files: such a
    // folder leaves every name empty, so nothing is written anywhere unexpected.
    bool fits = true;
    // Checks the whole table before any field is written, so a refusal cannot leave a mix of new
    // and old paths. The 1 is for the terminating zero: the 14 characters of "c:/temp_files/" and
    // the 10 of "v_file.tmp" need a capacity of 25.
    for (const Name_Field& f : fields)
        if (std::strlen(folder) + std::strlen(f.name) + 1 > f.capacity) fits = false;
    if (!fits) {
        for (const Name_Field& f : fields) f.field[0] = '\0';
        char text[1400];
        // The precision in the format caps the folder at 1200 characters, which with the fixed
        // sentence stays within the 1400 bytes of text, however long the folder is.
        std::snprintf(text, sizeof text, "The buffer folder name is too long for the work files:\n%.1200s", folder);
        Message_Box(nullptr, text, "Disk File Error", Box_Ok | Box_Icon_Exclamation);
        return false;
    }
    for (const Name_Field& f : fields) std::snprintf(f.field, f.capacity, "%s%s", folder, f.name);

    // The bpp copies: the full paths with their last two characters made "pp".
    for (char* path : {gradmatrix_bpp, hessarra_bpp}) {
        // Needs the filled paths, so it follows the loop above; their fixed endings also guarantee
        // the two characters that are overwritten. "hessarra.bin" becomes "hessarra.bpp". Until
        // this step each bpp path equals its plain counterpart, and both would name the same file.
        const size_t n = std::strlen(path);
        path[n - 2] = 'p';
        path[n - 1] = 'p';
    }
    // The potential pairs keep their own copies of the v_file paths, so a later change to v_file
    // or v_file_i has to be repeated here.
    Copy_Text(Model_grid.Potential_pairs.file_name_real, sizeof Model_grid.Potential_pairs.file_name_real, v_file);
    Copy_Text(Model_grid.Potential_pairs.file_name_imag, sizeof Model_grid.Potential_pairs.file_name_imag, v_file_i);
    return true;
}

void Data_Set::Remove_Temporary_Files()
{
    // Only the paths in this list are deleted; model_cache_file, data_cache_file and
    // dump_image_file, for example, are not among them. A new work file needs a row in the naming
    // table and, if it is to go at the end, an entry here as well.
    const char* removed[] = {
        grrowt, grrowt_b, grrowt_i, grrowtip, grrowtip_b, potentials_nodes, potentials_nodes_i, hess_file,
        hess_file_damp, gradmatrix, hessarra, gradarra2, gradcomp, gradcomp_i, gradcomp_ip, gradcomp_ip_i,
        hess_file_ip, hess_file_damp_ip, gradarra_cmplx, gradmatrix_bpp, hessarra_bpp, gradtime_ip, backupfile,
        space_filter_file, space_modified_filter_file, space_filter_res_file, space_modified_filter_res_file,
        space_filter_ip_file, space_modified_filter_ip_file, tmfilfl, gradtime, gradsplice, gradsplice_ip, gradtemp,
        gradtemp_i,
    };
    // A path is empty when the folder was refused, and is then passed over. The result of a
    // deletion is not looked at, so the loop goes on to the next path.
    for (const char* path : removed)
        if (path[0] != '\0') Delete_File(path);
}
