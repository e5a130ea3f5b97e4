// An unbounded channel from any number of threads to one receiver: senders
// never block, the receiver takes what has arrived without waiting. Once the
// receiving end is gone, sending fails and what was waiting is dropped.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::vector<T> waiting;
    bool receiver_gone = false;
};
}  // namespace detail

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
class Sender {
public:
    // False when the receiving end is gone; the value is then dropped.
    bool send(T value) const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->waiting.push_back(std::move(value));
        return true;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver(Receiver&& o) noexcept : state_(std::move(o.state_)) {}
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Everything sent so far, in the order it was sent; never waits.
    std::vector<T> take_all() {
        std::vector<T> out;
        if (!state_) return out;
        std::lock_guard<std::mutex> lock(state_->mutex);
        out.swap(state_->waiting);
        return out;
    }

private:
    friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
    void close() {
        if (!state_) return;
        std::vector<T> dropped;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->receiver_gone = true;
            dropped.swap(state_->waiting);
        }
        state_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

}  // namespace platform
