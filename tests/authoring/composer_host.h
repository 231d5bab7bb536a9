#pragma once
// A command host over a session with a given document open, and the world maths the composer
// tests check against: points of a part carried to the world, rigid motions in double precision.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "authoring/command_table.h"
#include "authoring/edit_script.h"
#include "authoring/engine_session.h"
#include "scene/group_node.h"

namespace kinemo::testing {

class DocumentHost : public CommandHost {
public:
    explicit DocumentHost(const std::string& path) {
        EXPECT_TRUE(session_.open(path, EngineSession::OpenFor::Reading)) << path;
    }
    ~DocumentHost() override { session_.discard(); }
    EngineSession& session() override { return session_; }
    ScriptResult run(std::string_view script) { return runEditScript(*this, script, "t"); }

private:
    EngineSession session_;
};

using World = std::array<double, 3>;

// A point of part's own frame in the world, at the part's current pose.
inline World worldOf(GroupNode& part, const World& local) {
    double out[3];
    part.currentTransform.toGlobalPoint(local.data(), out);
    return {out[0], out[1], out[2]};
}

// p turned by degrees about the axis through centre, then moved by shift.
inline World rigid(const World& p, World axis, double degrees, const World& centre, const World& shift = {0, 0, 0}) {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& a : axis) a /= n;
    const double t = degrees * 3.14159265358979323846 / 180.0;
    const World v{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    const double dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const World cross{axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                      axis[0] * v[1] - axis[1] * v[0]};
    World out;
    for (int i = 0; i < 3; ++i)
        out[i] = centre[i] + v[i] * std::cos(t) + cross[i] * std::sin(t) + axis[i] * dot * (1 - std::cos(t)) + shift[i];
    return out;
}

inline double distance(const World& a, const World& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace kinemo::testing
