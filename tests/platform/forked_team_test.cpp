// Child processes that stay between requests: they see data written after they started,
// through a shared file that grows; a member that dies is reported without stopping the
// others; a team ends while another lives; a team grows to what is asked; a member that
// does not answer in time is ended; the memory the members hold alone is counted.
#include "platform/forked_work.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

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

// Requests of the second test: what a member does with it.
enum Task : int32_t { Answer_Pid, Hang, Hold_Memory, Own_Mapped };

TEST(Forked_Team, GrowsOnDemandEndsALateMemberAndCountsWhatMembersHold)
{
    constexpr size_t held = size_t(48) << 20;
    // Memory the members must not get: this process keeps writing it.
    char* own = static_cast<char*>(Allocate_Pages(size_t(1) << 20));
    ASSERT_NE(own, nullptr);
    std::memset(own, 1, size_t(1) << 20);
    Forked_Team team;
    auto handler = [own](const void* r) -> int64_t {
        int32_t task;
        std::memcpy(&task, r, sizeof task);
        if (task == Hang) pause();
        if (task == Hold_Memory) {
            char* block = static_cast<char*>(Allocate_Pages(held));
            if (!block) return -1;
            std::memset(block, 7, held); // kept to the member's end
        }
        if (task == Own_Mapped) return msync(own, 4096, MS_ASYNC) == 0;
        return task == Answer_Pid ? int64_t(getpid()) : 1;
    };
    {
        const Not_Inherited kept_here{{own, size_t(1) << 20}};
        ASSERT_EQ(team.Start(1, sizeof(int32_t), handler), 1);
    }
    // Asked for more, the team forks only the missing members; the first stays.
    const int32_t pid = Answer_Pid, hang = Hang, hold = Hold_Memory, mapped = Own_Mapped;
    int64_t first = 0, again = 0;
    ASSERT_TRUE(team.Send(0, &pid));
    ASSERT_TRUE(team.Receive(0, first));
    ASSERT_EQ(team.Start(3, sizeof(int32_t), handler), 3);
    ASSERT_TRUE(team.Send(0, &pid));
    ASSERT_TRUE(team.Receive(0, again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(team.Start(2, sizeof(int32_t), handler), 3);
    // The member forked while the memory was marked has none of it; the later ones have it.
    int64_t has_own = -1;
    ASSERT_TRUE(team.Send(0, &mapped));
    ASSERT_TRUE(team.Receive(0, has_own));
    EXPECT_EQ(has_own, 0);
    ASSERT_TRUE(team.Send(1, &mapped));
    ASSERT_TRUE(team.Receive(1, has_own));
    EXPECT_EQ(has_own, 1);

    // Memory a member holds alone is counted with this process's pages once it answers.
    const int64_t before = Pages_Bytes_In_Use();
    ASSERT_TRUE(team.Send(1, &hold));
    int64_t result = 0;
    ASSERT_TRUE(team.Receive(1, result, 60000));
    EXPECT_EQ(result, 1);
    EXPECT_GE(team.Memory_Held(), int64_t(held));
    EXPECT_GE(Pages_Bytes_In_Use() - before, int64_t(held));

    // A member that does not answer in time is ended; the others go on.
    ASSERT_TRUE(team.Send(2, &hang));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(team.Receive(2, result, 300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(team.Send(2, &pid));
    ASSERT_TRUE(team.Send(0, &pid));
    EXPECT_TRUE(team.Receive(0, result, 60000));

    // The team's end takes its members' memory off the count.
    team.End();
    EXPECT_LT(Pages_Bytes_In_Use(), before + int64_t(held));
    Free_Pages(own);
}

} // namespace

