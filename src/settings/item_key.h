#pragma once

#include <string_view>

namespace lilanbao {

// Item keys are a bundle identifier, "|", and more text ("com.x|title|0"); stored orders and
// older documents' sections hold them. The bundle part is the text before the first "|" (all of
// a plain bundle identifier).
constexpr std::string_view bundlePart(std::string_view key)
{
    return key.substr(0, key.find('|'));
}

}  // namespace lilanbao
