// The bytes of a whole ROM image in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

// The allocator of image buffers, made for reads and writes of several MiB: the storage is
// page-aligned, and new elements are left uninitialised when no value is given, so that a buffer
// sized for a read is not first filled with zeros that the read overwrites. Both save time that
// shows where no disk hides it, on a memory file system; on a disk the sync of the new file
// dominates.
template <class T>
struct RomImageAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{4096};

  RomImageAllocator() = default;
  template <class U>
  RomImageAllocator(const RomImageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    return static_cast<T*>(::operator new(count * sizeof(T), kAlignment));
  }
  void deallocate(T* storage, std::size_t) noexcept { ::operator delete(storage, kAlignment); }

  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(place)) U;
    } else {
      ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
  }

  template <class U>
  bool operator==(const RomImageAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const RomImageAllocator<U>&) const noexcept {
    return false;
  }
};

// resize(n) leaves the new bytes undefined; resize(n, value) and the constructors fill them.
using RomImage = std::vector<std::uint8_t, RomImageAllocator<std::uint8_t>>;
