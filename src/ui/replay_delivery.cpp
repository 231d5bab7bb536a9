/*
 * Replayed jobs go to the interface thread as queued calls on the context object. readyForNext
 * asks that thread, behind every job already queued, whether the program is at rest, and waits
 * only briefly for the answer.
 */
#include "ui/replay_delivery.h"

#include <QMetaObject>
#include <chrono>
#include <future>
#include <memory>

namespace kinemo {

QtReplayDelivery::QtReplayDelivery(QObject* context, std::function<bool()> atRest)
    : context_(context), atRest_(std::move(atRest)) {}

void QtReplayDelivery::post(std::function<void()> job) {
    if (context_) QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

bool QtReplayDelivery::readyForNext() {
    if (!context_) return false;
    // The promise is held by a shared pointer, so it still exists when the queued call sets it
    // after a wait that has timed out.
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> future = answer->get_future();
    QMetaObject::invokeMethod(
        context_, [answer, atRest = atRest_] { answer->set_value(!atRest || atRest()); }, Qt::QueuedConnection);
    // An answer that does not arrive within 200 ms counts as not ready, and so does a false
    // answer.
    return future.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready && future.get();
}

}  // namespace kinemo
