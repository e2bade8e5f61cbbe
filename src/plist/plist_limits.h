#pragma once

#include <cstddef>

namespace lilanbao {

// Bounds on what the decoder accepts, so hostile input costs bounded time and memory. The
// defaults are far above any real preference value (a tracked-application list of a thousand
// applications is a few hundred kilobytes and a few dozen thousand values, nested four deep).
struct PlistLimits {
    std::size_t maxInputBytes = std::size_t{64} << 20;
    // Containers inside containers; the root container is at depth 1.
    std::size_t maxDepth = 512;
    // Values of the decoded tree, dictionary keys included. Binary input can reference one object
    // from many places, so this counts the tree as it unfolds, not the objects stored.
    std::size_t maxValues = std::size_t{1} << 20;
};

}  // namespace lilanbao
