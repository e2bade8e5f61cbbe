#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace lilanbao {

using BookmarkData = std::vector<std::uint8_t>;

struct ResolvedBookmark {
    std::filesystem::path url;
    bool stale = false;
};

// Security-scoped bookmarks: a lasting grant to one file that the user chose.
class Bookmarks {
public:
    virtual ~Bookmarks() = default;
    virtual std::optional<BookmarkData> create(const std::filesystem::path& url) = 0;
    virtual std::optional<ResolvedBookmark> resolve(const BookmarkData& data) = 0;
    virtual bool startAccessing(const std::filesystem::path& url) = 0;
    virtual void stopAccessing(const std::filesystem::path& url) = 0;
};

}  // namespace lilanbao
