/*
 * Checks the names a Data_Set gives its temporary files and which of those files it deletes.
 * Set_Temporary_File_Names must come first, because removal works from the stored names. One test
 * fills a real folder with files that must go and files that must stay; the other uses a folder
 * name too long to store.
 */
#include "core/data_set.h"
#include "start_up_fixture.h"

namespace fs = std::filesystem;

TEST_F(Start_Up_Test, TemporaryNamesAndTheirRemoval)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    // The final slash is needed because the expected names are the folder text with the file name
    // put straight after it.
    const std::string folder = Drive("work") + "/";
    Clear_Message_Box_Transcript();
    ds->Set_Temporary_File_Names(folder.c_str());
    EXPECT_EQ(std::string(ds->Semistructured.nodes_1_file), folder + "nodes_1.txt");
    EXPECT_EQ(std::string(ds->Semistructured.nodes_2_file), folder + "nodes_2.txt");
    EXPECT_EQ(std::string(ds->space_filter_res_file), folder + "space_filter_res_file.bin");
    EXPECT_EQ(std::string(ds->space_filter_ip_file), folder + "space_filter_ip_file.bin");
    EXPECT_EQ(std::string(ds->gradmatrix_bpp), folder + "gradmatrix.bpp");
    EXPECT_EQ(std::string(ds->hessarra_bpp), folder + "hessarra.bpp");
    EXPECT_EQ(std::string(ds->LS_method.jacobfx_file), folder + "jacobfx.tmp");
    EXPECT_EQ(std::string(ds->Model_grid.Potential_pairs.file_name_real), folder + "v_file.tmp");

    // The two lists contain close neighbours: gradarra2.bin goes while gradarra3.bin stays, and
    // grrowt goes while grrowt_temp stays. Deleting by a shared prefix would therefore fail the
    // second check.
    const std::vector<std::string> removed = {
        "grrowt", "grrowt_i", "grrowtip", "grrowt_b", "grrowtip_b", "gradcomp.bin", "gradcomp_i.bin",
        "gradcomp_ip.bin", "gradcomp_ip_i.bin", "gradtemp.bin", "gradtemp_i.bin", "backupfile.bin",
        "potentials_nodes.bin", "potentials_nodes_i.bin", "gradmatrix.bin", "gradarra2.bin",
        "gradarra_cmplx.bin", "hessarra.bin", "gradmatrix.bpp", "hessarra.bpp", "gradtime.bin", "gradtime_ip.bin",
        "gradsplice.bin", "gradsplice_ip.bin", "space_filter_file.bin", "space_modified_filter_file.bin",
        "tmfilfl.bin", "space_filter_res_file.bin", "space_modified_filter_res_file.bin",
        "space_filter_ip_file.bin", "space_modified_filter_ip_file.bin", "hess_file.bin", "hess_file_damp.bin",
        "hess_file_ip.bin", "hess_file_damp_ip.bin"};
    const std::vector<std::string> kept = {
        "jacobfx.tmp", "jacobfx_i.tmp", "jacobian.bin", "jacobian_i.bin", "permutefile.bin", "nodesfile.bin",
        "nodes_1.txt", "nodes_2.txt", "coord_xyz_arrays.bin", "v_file.tmp", "v_file_i.tmp", "grrowt_temp",
        "grrowtip_temp", "grrowt_res", "gradcomp_nw.bin", "gradarra3.bin", "gradarra4.bin", "tpfilfl.bin",
        "grrowt_elec_shift.bin", "time_inv.txt", "temp_txt.txt", "res_ip_model_inv_file.bin",
        "res_ip_data_inv_file.bin", "coord_topo.bin", "dump_image.png"};
    // The files are really created here, since naming them alone would let the removal check pass
    // on an empty folder.
    for (const auto& n : removed) std::ofstream(folder + n) << "x";
    for (const auto& n : kept) std::ofstream(folder + n) << "x";
    ds->Remove_Temporary_Files();
    for (const auto& n : removed) EXPECT_FALSE(fs::exists(folder + n)) << n;
    for (const auto& n : kept) EXPECT_TRUE(fs::exists(folder + n)) << n;
    ds->Remove_Temporary_Files(); // again: nothing left to remove, no complaint
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Destroy_Data_Set(ds);
}

TEST_F(Start_Up_Test, TooLongBufferFolderLeavesNoCutNames)
{
    Data_Set* ds = Create_Data_Set();
    ASSERT_NE(ds, nullptr);
    // 482 characters with both slashes, before a file name is added.
    const std::string folder = "/" + std::string(480, 'a') + "/";
    Clear_Message_Box_Transcript();
    ds->Set_Temporary_File_Names(folder.c_str());
    // A name that does not fit is left empty, because a cut path could name a different file.
    EXPECT_STREQ(ds->grrowt, "");
    EXPECT_STREQ(ds->dump_image_file, "");
    // One box covers the whole call, not one for each name that failed.
    EXPECT_EQ(Boxes_With_Caption("Disk File Error"), 1);
    // Removal must also cope with names left empty.
    ds->Remove_Temporary_Files();
    Destroy_Data_Set(ds);
}
