// A map from text keys to values in one flat array of slots (open
// addressing, linear probing): a lookup probes a slot or two rather than
// walking nodes spread over the heap, which a million lookups in no order of
// key pay for in cache misses. std::unordered_map is the plain version, the
// reference its tests compare with.
//
// What it assumes: keys are only added, never removed, and a value is not
// changed once added. The values lie apart from the slots, in storage that
// never moves them, so a value's address holds for as long as the table
// (growing moves only the slots). It is kept at most half full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace flat_table {

template <typename V>
class StringMap {
public:
    const V* find(const std::string& key) const {
        const std::size_t i = slot_of(key);
        return i == kNone ? nullptr : &values_[slots_[i].value];
    }
    std::size_t count(const std::string& key) const { return slot_of(key) == kNone ? 0 : 1; }
    // The key's value, which stays the one it had when it is there already.
    const V& emplace(const std::string& key, V value) {
        const std::size_t h = std::hash<std::string>()(key);
        if (!slots_.empty()) {
            std::size_t i = h & mask();
            for (; slots_[i].used; i = (i + 1) & mask())
                if (slots_[i].hash == h && slots_[i].key == key) return values_[slots_[i].value];
            if ((values_.size() + 1) * 2 <= slots_.size()) return put(i, h, key, std::move(value));
        }
        grow();
        std::size_t i = h & mask();
        while (slots_[i].used) i = (i + 1) & mask();
        return put(i, h, key, std::move(value));
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    struct Slot {
        std::size_t hash = 0;
        std::size_t value = 0;  // its place in values_
        std::string key;
        bool used = false;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    const V& put(std::size_t i, std::size_t h, const std::string& key, V value) {
        values_.push_back(std::move(value));
        slots_[i] = Slot{h, values_.size() - 1, key, true};
        return values_.back();
    }
    std::size_t slot_of(const std::string& key) const {
        if (slots_.empty()) return kNone;
        const std::size_t h = std::hash<std::string>()(key);
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (!s.used) return kNone;
            if (s.hash == h && s.key == key) return i;
        }
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        for (Slot& s : old) {
            if (!s.used) continue;
            std::size_t i = s.hash & mask();
            while (slots_[i].used) i = (i + 1) & mask();
            slots_[i] = std::move(s);
        }
    }
    std::vector<Slot> slots_;
    std::deque<V> values_;  // in the order added; push_back moves none of them
};

}  // namespace flat_table
