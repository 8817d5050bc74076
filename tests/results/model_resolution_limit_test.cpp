// A model too large for the model resolution runs without it; the box is left out in batch
// mode.
#include "tests/data/survey_fixture.h"

// Runs the size check over a small table of cases with the limit fixed at 100 cells. Each case
// sets its inputs on the shared data set and empties the recorded boxes, then compares the
// remaining request flag and the box count.
TEST_F(Survey_Test, ModelResolutionIsSwitchedOffForTooManyCells)
{
    struct Case {
        int cells, batch, requested, kept, boxes;
    };
    // The limit itself is allowed: 100 cells keep the request and 101 clear it. Without a request
    // there is nothing to refuse, so no box appears.
    const Case cases[] = {{100, 0, 1, 1, 0}, {101, 0, 1, 0, 1}, {101, 1, 1, 0, 0}, {101, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " batch " << c.batch << " requested " << c.requested);
        ds->Data_lim_sys.nmodel_max_model_res = 100;
        ds->Model_grid.nmodel_blocks = c.cells;
        ds->nbatch = c.batch;
        ds->Sens_reso.Cal_Model_Resolution = c.requested;
        Clear_Message_Box_Transcript();
        ds->Limit_Model_Size_Resolution_Calculation(nullptr);
        EXPECT_EQ(ds->Sens_reso.Cal_Model_Resolution, c.kept);
        ASSERT_EQ(int(Message_Box_Transcript().size()), c.boxes);
        if (c.boxes)
            EXPECT_EQ(Last_Box_Text(), "Message: Number of model cells is 101.\nMaximum allowed for model resolution "
                                       "calculations is 100.\nThe model resolution calculations will not be carried "
                                       "out.");
    }
}
