#include "../data/survey_fixture.h"

// The estimate of a small case by hand: 10 electrodes, 2^28 nodes, 4 bytes, no IP: P = 10 GiB;
// no data, no blocks: J = H = 0; needed 1.15 x 10 = 11.5 GiB.
TEST_F(Survey_Test, DiskSpaceIsCheckedOncePerRun)
{
    ds->nelec_use = 10;
    ds->Semistructured.number_nodes_ss = 1 << 28;
    ds->Semistructured.use_dense_rect_mesh = 0;
    ds->mdata = 0;
    ds->Model_grid.nmodel_blocks = 0;
    Clear_Message_Box_Transcript();

    ds->disk_check_once = 0;
    ds->Check_Disk_Space_Inversion(1.0);
    EXPECT_TRUE(Message_Box_Transcript().empty()); // not armed

    ds->disk_check_once = 1;
    ds->Check_Disk_Space_Inversion(12.0);
    EXPECT_TRUE(Message_Box_Transcript().empty()); // enough space
    EXPECT_EQ(ds->disk_check_once, 0);

    ds->disk_check_once = 1;
    ds->Check_Disk_Space_Inversion(11.0);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Buffer drive space warning");
    EXPECT_EQ(boxes[0].text, "Estimated disk space needed to invert this data set is 11.50 GB.\nSpace available in "
                             "buffer drive is 11.00 GB.\nThere might not be enough disk space process this data set.");
    ds->Check_Disk_Space_Inversion(11.0); // once per run
    EXPECT_EQ(Message_Box_Transcript().size(), 1u);
}
