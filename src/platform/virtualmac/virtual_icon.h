#pragma once

#include "platform/icon.h"
#include "platform/virtualmac/scenario.h"

namespace lilanbao::virtualmac {

// The image behind an Icon made by the virtual Mac: a glyph on a coloured tile.
struct VirtualIcon final : Icon::Image {
    explicit VirtualIcon(ScenarioIcon s)
        : spec(std::move(s))
    {
    }
    ScenarioIcon spec;
};

}  // namespace lilanbao::virtualmac
