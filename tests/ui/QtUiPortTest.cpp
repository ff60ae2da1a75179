// The desktop program's UI port: tasks run on the GUI thread, never on the caller's thread, and
// each producer's tasks in the order it posted them.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "app/ui/QtUiPort.h"

using qs::app::ui::QtUiPort;

class QtUiPortTest : public QObject {
    Q_OBJECT
private slots:
    void taskPostedOnGuiThreadWaitsForTheEventLoop() {
        // Posting from the GUI thread does not run the task inline; QTRY_VERIFY processes events
        // until it runs.
        QtUiPort port;
        bool ran = false;
        port.post([&] { ran = true; });
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void tasksPostedByATaskRunAfterThoseAlreadyWaiting() {
        QtUiPort port;
        std::vector<int> order;
        port.post([&] {
            order.push_back(1);
            // Task 3 is posted after task 2 is already waiting, so the expected order is 1, 2, 3.
            port.post([&] { order.push_back(3); });
        });
        port.post([&] { order.push_back(2); });
        QTRY_COMPARE(order.size(), std::size_t{3});
        QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    }

    void workersReachTheGuiThreadInTheirOwnOrder() {
        QtUiPort port;
        // Four producers post 2000 tasks each. seen[p] is only appended on the GUI thread, so it
        // needs no lock.
        constexpr int kProducers = 4;
        constexpr int kTasks = 2000;
        std::vector<std::vector<int>> seen(kProducers);
        std::atomic<int> offGuiThread{0};
        QThread* gui = QThread::currentThread();
        {
            // The jthreads join when this block ends, so every post is done before the wait
            // starts.
            std::vector<std::jthread> producers;
            for (int p = 0; p < kProducers; ++p)
                producers.emplace_back([&, p] {
                    for (int i = 0; i < kTasks; ++i)
                        port.post([&, p, i] {
                            if (QThread::currentThread() != gui) ++offGuiThread;
                            seen[p].push_back(i);
                        });
                });
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& s : seen)
                    if (s.size() != kTasks) return false;
                return true;
            }(),
            10000);
        QCOMPARE(offGuiThread.load(), 0);
        for (int p = 0; p < kProducers; ++p)
            for (int i = 0; i < kTasks; ++i) QCOMPARE(seen[p][i], i);
    }

    void tasksLeftWhenThePortGoesAreDropped() {
        bool ran = false;
        {
            QtUiPort port;
            port.post([&] { ran = true; });
        }
        // The port is gone before any event is handled. Flushing events here would run a task left
        // queued, so ran staying false shows it was dropped.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(QtUiPortTest)
#include "QtUiPortTest.moc"
