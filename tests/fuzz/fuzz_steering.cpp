// Whatever another process sends to the steering socket: each datagram is checked as one record,
// and the records that pass are run through the steering table against a main window without
// document or renderer, whose host carries out Exit as the desktop program does.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "authoring/engine_session.h"
#include "authoring/steering_table.h"
#include "core/headless_platform.h"
#include "core/main_frame_logic.h"
#include "core/platform.h"
#include "core/steering.h"

namespace {

class Host : public kinemo::SteeringHost {
public:
    explicit Host(kinemo::Platform* platform) : logic_(services_, platform) {}
    kinemo::EngineSession& session() override { return session_; }
    kinemo::MainFrameLogic& logic() override { return logic_; }
    kinemo::CommandOutcome hostCommand(kinemo::CommandId id, const kinemo::CommandArguments& arguments) override {
        if (id != kinemo::CommandId::FileExit) return CommandHost::hostCommand(id, arguments);
        logic_.closeMainWindow();
        return {};
    }

private:
    kinemo::EngineSession session_;
    kinemo::AppServices services_;
    kinemo::MainFrameLogic logic_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kinemo::HeadlessPlatform* headless = [] {
        auto* p = new kinemo::HeadlessPlatform;
        p->setRecording(false);
        kinemo::setPlatform(p);
        return p;
    }();
    // A fresh window per input: a close carried out by one input leaves the next one running.
    auto host = std::make_unique<Host>(headless);
    // The input is a sequence of datagrams, each preceded by its length byte.
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t length = data[pos++];
        const std::size_t take = length < size - pos ? length : size - pos;
        if (auto record = kinemo::decodeSteeringRecord(data + pos, take)) kinemo::runSteering(*host, *record);
        pos += take;
    }
    return 0;
}
