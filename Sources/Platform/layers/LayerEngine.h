#pragma once

#include <QPointer>
#include <QTimer>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Clock;
}

namespace platform::layers {

class Layer;
class LayerHost;

// What a transaction keeps while its animations run.
struct TransactionState {
    std::function<void()> completion;
    int pending = 0;
    bool committed = false;
    bool fired = false;
};

// The one animation engine of the process (main thread). It reads time from a platform::Clock (the media
// clock unless a test puts its own), ends animations, runs callbacks and transaction completions after each
// frame and asks hosts to repaint. A display-rate timer runs only while something on a visible host moves;
// while the only animations left are finite ones of hosts off screen, it wakes once when the first of them
// has to end; otherwise nothing ticks.
class LayerEngine {
public:
    static LayerEngine& shared();

    void setClock(const Clock* clock); // null = the media clock
    const Clock& clock() const;
    double now() const;

    // One frame: advance animations to now, repaint what moved, run due callbacks. The timer calls it; tests
    // with a manual clock call it themselves.
    void tick();
    bool isTicking() const; // the frame timer is running
    // The frame timer's period (ms): the fastest rate the running animations ask for, at most the display's.
    int frameInterval() const;
    // The period the timer runs at now (ms; 0 when it is stopped): the frame interval while something on
    // screen moves, else the time until the first animation of a view off screen has to end.
    int timerInterval() const;

    // Bumped by every change of layer timing (begin time, speed, time offset) or of the tree.
    quint64 timingGeneration() const { return timingGeneration_; }

    // Internal hooks of Layer and LayerHost.
    void layerAnimated(Layer* layer);
    void layerGone(Layer* layer);
    void hostGone(LayerHost* host);
    void timingChanged() { ++timingGeneration_; }
    void post(std::function<void()> callback); // runs after the current or next frame
    void wake();
    std::shared_ptr<TransactionState> currentTransaction() const;
    void transactionBegin();
    void transactionSetCompletion(std::function<void()> completion);
    void transactionCommit();
    void animationEnded(const std::shared_ptr<TransactionState>& tx);

private:
    LayerEngine();
    void runPosted();
    static double displayRate();
    // The rate the layer's running animations ask for (`display` for those that name none, and for an
    // emitter's particles), within the limit of the layer and its superlayers; 0 without any.
    static double askedRate(const Layer* layer, double display);
    void applyInterval();

    const Clock* clock_ = nullptr;
    QPointer<QTimer> timer_; // owned by the application object
    std::vector<Layer*> animated_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> running_;
    std::vector<std::shared_ptr<TransactionState>> stack_;
    quint64 timingGeneration_ = 1;
    bool inTick_ = false;
    double rate_ = 0; // frames a second the animations ask for; 0: not known yet, the display's
};

// Groups animations: the completion runs once every animation added while the transaction was open has ended
// or been removed (endless animations do not count). With none, it runs after the next frame.
// Nested transactions each have their own completion. Implicit animations do not exist here, so
// setDisableActions only documents intent.
class Transaction {
public:
    static void begin();
    static void commit();
    static void setCompletionBlock(std::function<void()> completion);
    static void setDisableActions(bool) {}
};

// Opens a transaction for its scope.
class TransactionScope {
public:
    TransactionScope() { Transaction::begin(); }
    explicit TransactionScope(std::function<void()> completion) {
        Transaction::begin();
        Transaction::setCompletionBlock(std::move(completion));
    }
    ~TransactionScope() { Transaction::commit(); }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
};

} // namespace platform::layers
