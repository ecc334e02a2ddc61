#pragma once

// Ownership of GLib's reference-counted and allocated values by type: a handle holds one reference (or one block)
// and gives it back when it goes, so that no path forgets an unref or a free. Each handle says where it is made
// whether it adopts what a call handed over or takes a reference of its own to what it was only lent.

#include <glib-object.h>

#include <utility>

namespace qmd::glib {

// The value was handed over ("transfer full"): the handle owns it from now on.
inline constexpr struct Adopt {
} adopt;
// The value is only lent ("transfer none"): the handle takes a reference of its own.
inline constexpr struct TakeCopy {
} take_copy;

template <class T, auto Release, auto Retain = nullptr>
class GHandle {
 public:
  GHandle() = default;
  GHandle(Adopt, T* owned) noexcept : owned_(owned) {}
  GHandle(TakeCopy, T* lent) noexcept requires(Retain != nullptr)
      : owned_(lent != nullptr ? static_cast<T*>(Retain(lent)) : nullptr) {}
  GHandle(GHandle&& other) noexcept : owned_(std::exchange(other.owned_, nullptr)) {}
  GHandle& operator=(GHandle&& other) noexcept {
    GHandle(std::move(other)).swap(*this);
    return *this;
  }
  GHandle(const GHandle&) = delete;
  GHandle& operator=(const GHandle&) = delete;
  ~GHandle() {
    if (owned_ != nullptr) Release(owned_);
  }

  T* get() const noexcept { return owned_; }
  T* operator->() const noexcept { return owned_; }
  explicit operator bool() const noexcept { return owned_ != nullptr; }
  // Hands the reference to a call that takes it over.
  T* release() noexcept { return std::exchange(owned_, nullptr); }
  // Where a call writes a value it hands over (a GError**, for one); what was held before is given back first.
  T** out() noexcept {
    GHandle().swap(*this);
    return &owned_;
  }
  void swap(GHandle& other) noexcept { std::swap(owned_, other.owned_); }

 private:
  T* owned_ = nullptr;
};

template <class T>
using GObjectHandle = GHandle<T, g_object_unref, g_object_ref>;
using GErrorHandle = GHandle<GError, g_error_free>;
using GBytesHandle = GHandle<GBytes, g_bytes_unref, g_bytes_ref>;
using GHashTableHandle = GHandle<GHashTable, g_hash_table_unref, g_hash_table_ref>;
template <class T>
using GMemoryHandle = GHandle<T, g_free>;

}  // namespace qmd::glib
