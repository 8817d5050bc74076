// The damping schedule, the convergence test and the model step: the damping after each
// iteration, when the resistivity loop ends and what it asks, the step limit of ln 50 and the
// step of the quadratic line search.
#include "../data/survey_fixture.h"

#include "inversion/inversion_driver.h"

#include "platform/message_box.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

class Schedule_Test : public Survey_Test {
protected:
    void SetUp() override
    {
        Survey_Test::SetUp();
        ds->nbatch = 0;
        ds->Data_ip.typeip = 0;
        ds->LS_method.fmarq1 = ds->LS_method.fmarq = 0.1f;
        ds->LS_method.fmarqm = 0.01f;
        ds->LS_method.nit_max = 30;
    }

    // Runs n iterations' Check_Convergence with a misfit falling by half each time (never
    // converging); the damping after each.
    std::vector<float> Schedule(int32_t n, bool first_extra = true)
    {
        LS_Method& ls = ds->LS_method;
        ls.nit = n;
        ds->nitcount = 1;
        ds->rmslog = 1.0f;
        std::vector<float> out;
        for (int32_t i = 1; i <= n; ++i) {
            Linear_Damping_Reduction(*ds);
            ds->rmslog_prev = ds->rmslog;
            ds->rmslog *= 0.5f;
            // The model update's extra reduction when the first iteration's misfit fell.
            if (first_extra && ds->nitcount == 1) ls.fmarq *= ls.reduce_damping_factor;
            if (Check_Convergence(*ds, 0, nullptr) == 1) break;
            out.push_back(ls.fmarq);
        }
        return out;
    }
};

void Expect_Near(const std::vector<float>& got, const std::vector<float>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "iteration " << i + 1;
}

} // namespace

TEST_F(Schedule_Test, DampingSequences)
{
    LS_Method& ls = ds->LS_method;
    // Plain: iteration 1 reduces twice (0.1 x 0.6 x 0.6), then x 0.6 down to the minimum.
    // The last iteration reduces too before the loop ends: two falls to the minimum.
    Expect_Near(Schedule(5), {0.036f, 0.0216f, 0.01296f, 0.01f});
    EXPECT_EQ(ls.count_at_min_damping, 2);
    // Staggered: 0.85 while nitcount < 4, then 0.6.
    ls.fmarq = ls.fmarq1;
    ls.staggered_reduction = 1;
    Expect_Near(Schedule(5, false), {0.085f, 0.07225f, 0.0614125f, 0.0368475f});
    ls.staggered_reduction = 0;
    // Linear: from fmarq1 to fmarqm over nit iterations, set at the top of iterations 2 ...
    // (the reduction after each iteration is overwritten by the next iteration's value).
    ls.fmarq = ls.fmarq1;
    ls.linear_damping_reduction = 1;
    ls.nit = 4;
    std::vector<float> tops;
    for (ds->nitcount = 1; ds->nitcount <= 4; ++ds->nitcount) {
        ls.fmarq = 1.0f;
        Linear_Damping_Reduction(*ds);
        tops.push_back(ls.fmarq);
    }
    Expect_Near(tops, {1.0f, 0.07f, 0.04f, 0.01f});
}

TEST_F(Schedule_Test, MinimumDampingIsCountedEachTime)
{
    LS_Method& ls = ds->LS_method;
    ls.fmarq = 0.011f;
    ds->nitcount = 2;
    ls.nit = 10;
    for (int i = 0; i < 3; ++i) {
        ds->rmslog_prev = 1.0f;
        ds->rmslog = 0.5f;
        Check_Convergence(*ds, 0, nullptr);
    }
    EXPECT_FLOAT_EQ(ls.fmarq, 0.01f);
    EXPECT_EQ(ls.count_at_min_damping, 3);
}

TEST_F(Schedule_Test, ConvergenceQuestionAndExtraIterations)
{
    LS_Method& ls = ds->LS_method;
    ls.nit = 5;
    ls.rms_convergence_limit = 5.0f;
    struct Case {
        int32_t nitcount;
        float previous, present;
        int32_t stop;
        int answer;       // answer to the convergence question, 0 = none expected
        int32_t result;
        int32_t nitcount_after;
        bool asked;
    };
    const Case cases[] = {
        {1, 1.0f, 1.0f, 0, 0, 0, 2, false},         // never before iteration 3
        {2, 1.0f, 0.999f, 0, 0, 0, 3, false},
        {3, 1.0f, 0.99f, 0, Answer_No, 1, 3, true},  // 1% < 5%: asked, No ends the loop
        {3, 1.0f, 0.5f, 0, 0, 0, 4, false},         // a large fall goes on
        {3, 1.0f, 0.99f, 1, 0, 0, 4, false},        // a stop request skips the test
        {3, 0.0f, 0.0f, 0, Answer_No, 1, 3, true},  // nothing left to fit: converged, not 0 / 0
        {30, 1.0f, 0.99f, 0, 0, 0, 31, false},      // at nit_max: no question
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nitcount);
        ds->nitcount = c.nitcount;
        ds->rmslog_prev = c.previous;
        ds->rmslog = c.present;
        ls.fmarq = 0.1f;
        Clear_Message_Box_Transcript();
        if (c.answer) Queue_Message_Box_Answer(c.answer);
        EXPECT_EQ(Check_Convergence(*ds, c.stop, nullptr), c.result);
        EXPECT_EQ(ds->nitcount, c.nitcount_after);
        const auto boxes = Message_Box_Transcript();
        EXPECT_EQ(!boxes.empty() && boxes[0].caption == "Convergence Warning", c.asked);
    }
    // Batch mode ends a converged run without asking.
    ds->nbatch = 1;
    ds->nitcount = 3;
    ds->rmslog_prev = 1.0f;
    ds->rmslog = 0.99f;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Check_Convergence(*ds, 0, nullptr), 1);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Schedule_Test, PlannedIterationsDoneAskForMore)
{
    LS_Method& ls = ds->LS_method;
    ls.nit = 5;
    ls.gint = 0;
    ls.auto_continue_large = 0;
    ds->nitcount = 5;
    ds->rmslog_prev = 1.0f;
    ds->rmslog = 0.5f;
    // The extra-iterations prompt answered with Cancel (no extra iterations): iteration 5
    // stays the last.
    EXPECT_EQ(Check_Convergence(*ds, 0, nullptr), 1);
    EXPECT_EQ(ds->nitcount, 5);
    // Batch mode: the loop ends with nitcount nit + 1.
    ds->nbatch = 1;
    ds->nitcount = 5;
    EXPECT_EQ(Check_Convergence(*ds, 0, nullptr), 1);
    EXPECT_EQ(ds->nitcount, 6);
}

TEST(Model_Step, StepLimitAndParabola)
{
    std::vector<float> dm = {5.0f, -5.0f, 3.0f, -3.9f, 0.0f};
    const float limit = std::log(50.0f);
    Limit_Log_Change(dm.data(), int64_t(dm.size()), limit);
    EXPECT_NEAR(dm[0], 3.912f, 1e-3f);
    EXPECT_NEAR(dm[1], -3.912f, 1e-3f);
    EXPECT_EQ(dm[2], 3.0f);
    EXPECT_EQ(dm[3], -3.9f);
    EXPECT_EQ(dm[4], 0.0f);

    EXPECT_FLOAT_EQ(Parabola_Minimum(2, 1, 1, 2, 2), 1.0f);
    // The quadratic line search through (0, f0), (1, f1), (c, f2).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // y = (s - 0.8)^2: f0 0.64, f1 0.04, f(1.1) 0.09 -> 0.8, a step below 1 is allowed.
    EXPECT_NEAR(Quadratic_Line_Search_Step(0.64f, 0.04f, 1.1f, 0.09f), 0.8f, 1e-4f);
    // y = (s - 2)^2: the step may exceed 1.1.
    EXPECT_NEAR(Quadratic_Line_Search_Step(4.0f, 1.0f, 1.1f, 0.81f), 2.0f, 1e-4f);
    // No minimum (a straight line or a hump): the better trial.
    EXPECT_EQ(Quadratic_Line_Search_Step(3.0f, 2.0f, 1.1f, 1.9f), 1.1f);
    EXPECT_EQ(Quadratic_Line_Search_Step(1.0f, 2.0f, 0.5f, 2.5f), 1.0f);
    // A value that is not finite: the better trial.
    EXPECT_EQ(Quadratic_Line_Search_Step(nan, 2.0f, 0.5f, 1.0f), 0.5f);
    EXPECT_EQ(Quadratic_Line_Search_Step(1.0f, 0.5f, 0.5f, 1.0f / 0.0f), 1.0f);
}
