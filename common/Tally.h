// The records a command passed over as it went on: how many, and the first
// of them in words, for its summary.
#pragma once

#include <string>
#include <string_view>
#include <utility>

class Tally {
public:
    // first() names the record; it is asked only for the first one.
    template <class Describe>
    void Note(Describe&& first) {
        if (count_++ == 0) first_ = std::forward<Describe>(first)();
    }
    long long count() const { return count_; }
    // "" when none; else "<count> <what> (the first: <first>)".
    std::string Summary(std::string_view what) const {
        if (count_ == 0) return "";
        return std::to_string(count_) + " " + std::string(what) + " (the first: " + first_ + ")";
    }

private:
    long long count_ = 0;
    std::string first_;
};
