// Whatever a replay log holds: every line is parsed, replayed to two registered windows (the
// jobs run as the interface thread would run them) and file dialogs take their answers from it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "authoring/action_logger.h"
#include "authoring/action_records.h"
#include "authoring/action_replay.h"
#include "core/headless_platform.h"
#include "core/platform.h"

namespace {

class Window : public kinemo::LoggableDialogInterface {
public:
    explicit Window(std::string name) : name_(std::move(name)) {}
    std::string loggedClassName() const override { return name_; }
    bool handleLoggedMessage(std::uint32_t message, std::intptr_t, std::intptr_t second) override {
        if (message == kinemo::kMessageSetText) length += reinterpret_cast<const std::string*>(second)->size();
        return true;
    }
    std::size_t length = 0;

private:
    std::string name_;
};

class Delivery : public kinemo::ReplayDelivery {
public:
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    std::deque<std::function<void()>> jobs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kinemo::HeadlessPlatform* headless = [] {
        auto* p = new kinemo::HeadlessPlatform;
        p->setRecording(false);
        kinemo::setPlatform(p);
        static Window frame("CMainFrame"), view("CViewerView");
        kinemo::ActionLogger::instance().registerDialog(&frame);
        kinemo::ActionLogger::instance().registerDialog(&view);
        return p;
    }();
    (void)headless;
    const std::string text(reinterpret_cast<const char*>(data), size);
    kinemo::parseRecord(text);
    kinemo::parseDialogRecord(text);
    Delivery delivery;
    kinemo::ActionReplay replay(delivery, 0);
    replay.openText(text);
    // Each line is taken once at most: a bound that any log meets.
    for (std::size_t i = 0; i <= size + 1; ++i) {
        const kinemo::ActionReplay::Step step = replay.step();
        if (step == kinemo::ActionReplay::Step::End) break;
        if (step == kinemo::ActionReplay::Step::Waiting) {
            // An unknown window never comes; a dialog answer is taken as a dialog would.
            if (!replay.waitingForDialog()) break;
            replay.takeDialogAnswer(std::chrono::milliseconds(0));
        }
        while (!delivery.jobs.empty()) {
            auto job = std::move(delivery.jobs.front());
            delivery.jobs.pop_front();
            job();
        }
    }
    return 0;
}
