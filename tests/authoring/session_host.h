#pragma once
// A command host over a session with the state guide open, for the authoring tests: it counts
// the commands it is asked to carry out itself.
#include <gtest/gtest.h>

#include <map>

#include "authoring/command_table.h"
#include "authoring/engine_session.h"

namespace kinemo::testing {

class SessionHost : public CommandHost {
public:
    SessionHost() { EXPECT_TRUE(session_.open(KINEMO_STATE_GUIDE, EngineSession::OpenFor::Reading)); }
    ~SessionHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    CommandOutcome hostCommand(CommandId id, const CommandArguments&) override {
        ++hosted[id];
        return {};
    }
    std::map<CommandId, int> hosted;

private:
    EngineSession session_;
};

}  // namespace kinemo::testing
