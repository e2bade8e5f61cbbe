#pragma once

#include "updates/https_client.h"
#include "updates/update_work.h"

namespace lilanbao::updates {

// The update's network and archive work done in this process: the update helper's engine.
class LocalUpdateWork final : public UpdateWork {
public:
    explicit LocalUpdateWork(std::optional<std::filesystem::path> certificateAuthorities = std::nullopt);

    std::optional<std::string> problem() const override { return std::nullopt; }
    FeedOutcome checkFeed(const FeedCheck& check, const std::function<bool()>& cancelled) override;
    DownloadOutcome download(const ArchiveDownload& download, const DownloadEvents& events) override;
    void cancelAll() override { client_.cancelAll(); }

private:
    HttpsClient client_;
};

}  // namespace lilanbao::updates
