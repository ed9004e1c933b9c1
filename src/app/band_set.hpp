#pragma once
// The band keys a call or a country was worked on. Nearly every call of a long log was worked on one band
// only, so the first key is held in place: filling the index of such a log costs one allocation per call.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kyb_wom::app {

class BandSet {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        const_iterator() = default;
        reference operator*() const { return set_->at(i_); }
        pointer operator->() const { return &set_->at(i_); }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++i_;
            return was;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        friend class BandSet;
        const_iterator(const BandSet* set, std::size_t i) : set_(set), i_(i) {}
        const BandSet* set_ = nullptr;
        std::size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;

    BandSet() = default;
    BandSet(std::initializer_list<std::string> keys) { insert(keys.begin(), keys.end()); }

    bool insert(std::string key) {
        if (contains(key)) return false;
        if (size_ == 0) {
            first_ = std::move(key);
        } else {
            more_.push_back(std::move(key));
        }
        ++size_;
        return true;
    }
    template <typename It>
    void insert(It begin, It end) {
        for (; begin != end; ++begin) insert(std::string(*begin));
    }

    bool contains(std::string_view key) const {
        if (size_ == 0) return false;
        return first_ == key || std::find(more_.begin(), more_.end(), key) != more_.end();
    }
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The same keys, in whatever order they came.
    bool operator==(const BandSet& other) const {
        return size_ == other.size_ &&
               std::all_of(begin(), end(), [&](const std::string& k) { return other.contains(k); });
    }

private:
    const std::string& at(std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }

    std::string first_;
    std::vector<std::string> more_;
    std::size_t size_ = 0;
};

}  // namespace kyb_wom::app
