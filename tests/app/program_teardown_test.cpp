// The running program's parts end in a stated order: background work stops before any port it
// reads is destroyed.
#include "app/program.h"

#include "menubar/scanner.h"
#include "support/temporary_folder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace lilanbao {
namespace {

TEST(program, background_work_still_running_at_the_end_finishes_before_the_virtual_mac_goes)
{
    testing::TemporaryFolder home;
    std::atomic<bool> started{false};
    std::atomic<std::size_t> scanned{0};
    {
        Program program(home.path());
        virtualmac::VirtualMac& mac = program.mac();
        const Scanner::Services services{mac.accessibility(), mac.workspace(), mac.systemInfo()};
        // A scan that outlives the event loop, as a refresh or an on-screen check can.
        program.dispatch().background(QueuePriority::userInitiated, [&, services] {
            started = true;
            QThread::msleep(150);
            scanned = Scanner::scan(services, std::nullopt).size();
        });
        while (!started)
            QThread::yieldCurrentThread();
    }
    EXPECT_GT(scanned, 0u) << "the scan ran to its end on a live virtual Mac";
}

}  // namespace
}  // namespace lilanbao
