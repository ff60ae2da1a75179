// The queued port: tasks of each producer run in the order they were posted, on the thread
// that drains the port, also when many producers post at once and tasks post further tasks.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zyn/UiPort.h"

using qs::zyn::QueuedUiPort;

TEST(UiPortTest, EachProducersTasksRunInTheirOrderOnTheDrainingThread) {
    QueuedUiPort port;
    constexpr int kProducers = 6;
    constexpr int kTasks = 2000;
    std::vector<std::vector<int>> seen(kProducers);
    const auto drainer = std::this_thread::get_id();
    bool allOnDrainer = true;
    {
        std::vector<std::jthread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < kTasks; ++i)
                    port.post([&, p, i] {
                        allOnDrainer = allOnDrainer && std::this_thread::get_id() == drainer;
                        seen[p].push_back(i);
                    });
            });
        std::size_t ran = 0;
        while (ran < static_cast<std::size_t>(kProducers * kTasks))
            ran += port.waitAndRun(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(allOnDrainer);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) ASSERT_EQ(list[i], i);
    }
    EXPECT_TRUE(port.empty());
}

TEST(UiPortTest, ATaskMayPostAnotherThatRunsInTheSameDrain) {
    QueuedUiPort port;
    std::vector<int> order;
    port.post([&] {
        order.push_back(1);
        port.post([&] { order.push_back(3); });
    });
    port.post([&] { order.push_back(2); });
    EXPECT_EQ(port.runPending(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(port.waitAndRun(std::chrono::milliseconds(1)), 0u);
}
