// A fixed array that starts as zeros without being written: the system hands
// out zeroed pages, and only those the machine touches cost anything (a 1 MB
// address space or the port table, mostly unused). For types whose value is
// all zero bits: integers and pointers.
#pragma once

#include "pc/Types.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace pc {

template <typename T> class ZeroedArray {
    static_assert(std::is_trivial_v<T>);

  public:
    explicit ZeroedArray(std::size_t size)
        : items_(static_cast<T*>(std::calloc(size, sizeof(T)))), size_(size) {
        if (!items_) throw std::bad_alloc();
    }
    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }

  private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> items_;
    std::size_t size_;
};

using ZeroedMemory = ZeroedArray<u8>;

} // namespace pc
