// Child processes that stay between requests: they see data written after they started,
// through a shared file that grows; a member that dies is reported without stopping the
// others; and a team ends while another lives.
#include "platform/forked_work.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

struct Request {
    uint64_t offset, count;
    int32_t die;
};

TEST(Forked_Team, MembersAnswerFromTheGrowingFileAndADeadMemberIsReported)
{
    Shared_File file;
    ASSERT_TRUE(file.Open());
    const int descriptor = file.Descriptor();
    // Each member sums `count` ints at `offset` of the file and doubles them in place.
    Forked_Team team;
    ASSERT_EQ(team.Start(3, sizeof(Request), [descriptor](const void* r) -> int64_t {
        Request q;
        std::memcpy(&q, r, sizeof q);
        if (q.die) std::raise(SIGKILL);
        const size_t bytes = size_t(q.offset) + size_t(q.count) * sizeof(int);
        char* view = Shared_File::Map(descriptor, bytes);
        if (!view) return -1;
        int* values = reinterpret_cast<int*>(view + q.offset);
        int64_t sum = 0;
        for (uint64_t i = 0; i < q.count; ++i) {
            sum += values[i];
            values[i] *= 2;
        }
        Unmap_Shared(view, bytes);
        return sum;
    }),
              3);
    for (const size_t count : {size_t(10), size_t(300000)}) { // the second grows the file
        SCOPED_TRACE(count);
        ASSERT_TRUE(file.Reserve(3 * count * sizeof(int)));
        int* values = reinterpret_cast<int*>(file.Data());
        for (size_t i = 0; i < 3 * count; ++i) values[i] = int(i % 1000);
        int64_t expected[3] = {};
        for (int m = 0; m < 3; ++m) {
            for (size_t i = 0; i < count; ++i) expected[m] += int64_t((m * count + i) % 1000);
            const Request q{uint64_t(m * count * sizeof(int)), uint64_t(count), 0};
            ASSERT_TRUE(team.Send(m, &q));
        }
        for (int m = 0; m < 3; ++m) {
            int64_t sum = 0;
            ASSERT_TRUE(team.Receive(m, sum));
            EXPECT_EQ(sum, expected[m]);
        }
        EXPECT_EQ(values[3 * count - 1], 2 * int((3 * count - 1) % 1000));
    }
    const Request kill{0, 1, 1}, work{0, 1, 0};
    ASSERT_TRUE(team.Send(1, &kill));
    int64_t result = 0;
    EXPECT_FALSE(team.Receive(1, result));
    EXPECT_FALSE(team.Send(1, &work) && team.Receive(1, result));
    ASSERT_TRUE(team.Send(2, &work));
    EXPECT_TRUE(team.Receive(2, result));
    // A second team started while the first lives holds none of the first's connections:
    // the first ends (its members see the end) while the second goes on.
    Forked_Team other;
    ASSERT_EQ(other.Start(1, sizeof(Request), [](const void*) -> int64_t { return 5; }), 1);
    team.End();
    EXPECT_EQ(team.Size(), 0);
    ASSERT_TRUE(other.Send(0, &work));
    EXPECT_TRUE(other.Receive(0, result));
    EXPECT_EQ(result, 5);
}

} // namespace
