#pragma once

#include <memory>

namespace lilanbao {

// A registration that ends when the object is destroyed (notification observers, event
// monitors, hot keys). Dropping the pointer unsubscribes.
class Observation {
public:
    virtual ~Observation() = default;
};

using ObservationToken = std::unique_ptr<Observation>;

}  // namespace lilanbao
