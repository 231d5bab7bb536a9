#pragma once
// Replayed actions reach the interface thread as queued calls on a context object, in the order
// the replay thread posts them; a modal window's own loop runs them as well.
#include <QObject>
#include <QPointer>
#include <functional>

#include "authoring/action_logger.h"

namespace kinemo {

class QtReplayDelivery : public ReplayDelivery {
public:
    // atRest runs on the interface thread: whether the program is idle (playback stopped).
    QtReplayDelivery(QObject* context, std::function<bool()> atRest);

    void post(std::function<void()> job) override;
    // Asks the interface thread after everything posted so far; not at rest while it does not
    // answer within a moment (it is busy).
    bool readyForNext() override;

private:
    QPointer<QObject> context_;
    std::function<bool()> atRest_;
};

}  // namespace kinemo
