#pragma once
// Signal<Args...>: the handler list of one advert event. Handlers are called in the
// order they were added, over a copy of the list, so a handler may add or remove others.
// The list is guarded, so an event raised on the client's worker thread is safe while
// the main thread adds a handler.
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace sdk::ads {

template <class... Args>
class Signal {
public:
    using Handler = std::function<void(Args...)>;
    using Id = uint64_t;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Id Add(Handler h) {
        std::lock_guard lock(mutex_);
        handlers_.push_back({++next_, std::move(h)});
        return next_;
    }
    Id operator+=(Handler h) { return Add(std::move(h)); }
    bool Remove(Id id) {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == id) {
                handlers_.erase(it);
                return true;
            }
        return false;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }
    void Raise(Args... args) const {
        std::vector<std::pair<Id, Handler>> copy;
        {
            std::lock_guard lock(mutex_);
            if (handlers_.empty()) return;
            copy = handlers_;
        }
        for (auto& h : copy) h.second(args...);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<Id, Handler>> handlers_;
    Id next_ = 0;
};

}  // namespace sdk::ads
