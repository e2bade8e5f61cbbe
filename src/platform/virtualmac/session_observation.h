#pragma once

#include "platform/observation.h"
#include "platform/virtualmac/session.h"

namespace lilanbao::virtualmac {

// A registration with the session that ends when the token is dropped.
class SessionObservation final : public Observation {
public:
    SessionObservation(Session& session, std::uint64_t id)
        : session_(session)
        , id_(id)
    {
    }
    ~SessionObservation() override { session_.removeObserver(id_); }

private:
    Session& session_;
    std::uint64_t id_;
};

}  // namespace lilanbao::virtualmac
