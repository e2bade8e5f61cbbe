// The HTTPS client against the test site: quitting cancels every transfer at once, whatever the
// server does, and a server trickling bytes cannot keep a transfer alive.
#include "support/update_site.h"
#include "updates/https_client.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace lilanbao::updates {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to `seconds`; whether it held.
bool within(double seconds, const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return condition();
}

TEST(https_client, cancelling_ends_every_transfer_under_way_and_refuses_later_ones)
{
    lilanbao::testing::UpdateSite site;
    // One byte every two seconds: slow, and yet never stalled long enough for a time-out soon.
    for (const char* path : {"appcast.xml", "lilanbao-101.tar"}) {
        site.put(path, std::string(4096, 'x'));
        site.trickle(path, 2);
    }
    HttpsClient client(site.certificateAuthority());
    auto feed = std::async(std::launch::async, [&] { return client.get(site.url("appcast.xml"), 1 << 20); });
    auto archive =
        std::async(std::launch::async, [&] { return client.get(site.url("lilanbao-101.tar"), 1 << 20, [](auto, auto) { return true; }); });
    ASSERT_TRUE(within(20, [&] { return site.requests("appcast.xml") > 0 && site.requests("lilanbao-101.tar") > 0; }));
    std::this_thread::sleep_for(500ms);  // both are receiving by now

    client.cancelAll();
    // Generous: a transfer notices within about a second.
    EXPECT_EQ(feed.wait_for(5s), std::future_status::ready) << "the feed transfer ended";
    EXPECT_EQ(archive.wait_for(5s), std::future_status::ready) << "the archive transfer ended";
    EXPECT_EQ(feed.get().status, FetchResult::Status::cancelled);
    EXPECT_EQ(archive.get().status, FetchResult::Status::cancelled);

    const FetchResult later = client.get(site.url("appcast.xml"), 1 << 20);
    EXPECT_EQ(later.status, FetchResult::Status::cancelled);
    EXPECT_EQ(site.requests("appcast.xml"), 1) << "nothing is asked of the server any more";
}

TEST(https_client, a_server_trickling_bytes_cannot_keep_a_transfer_alive)
{
    lilanbao::testing::UpdateSite site;
    // 100 bytes at four a second take 25 s; the client gives up when a transfer stays under 64
    // bytes a second for 2 s.
    site.put("appcast.xml", std::string(100, 'x'));
    site.trickle("appcast.xml", 0.25);
    TransferLimits limits;
    limits.lowSpeedBytesPerSecond = 64;
    limits.lowSpeedSeconds = 2;
    HttpsClient client(site.certificateAuthority(), limits);
    auto fetch = std::async(std::launch::async, [&] { return client.get(site.url("appcast.xml"), 1 << 20); });
    ASSERT_EQ(fetch.wait_for(15s), std::future_status::ready) << "given up long before the server ends";
    const FetchResult result = fetch.get();
    EXPECT_EQ(result.status, FetchResult::Status::failed);
    EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace lilanbao::updates
