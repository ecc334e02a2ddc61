#pragma once

// Ownership of GLib's reference-counted and allocated values by type: a handle holds one reference (or one block)
// and gives it back when it goes, so that no path forgets an unref or a free.

#include <glib-object.h>

#include <utility>

namespace qmd::gtk {

template <class T, auto Release>
class GHandle {
 public:
  GHandle() = default;
  // Takes over a reference (or a block) that the caller owns.
  explicit GHandle(T* owned) noexcept : owned_(owned) {}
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
using GObjectHandle = GHandle<T, g_object_unref>;
using GErrorHandle = GHandle<GError, g_error_free>;
using GBytesHandle = GHandle<GBytes, g_bytes_unref>;
using GHashTableHandle = GHandle<GHashTable, g_hash_table_unref>;
template <class T>
using GMemoryHandle = GHandle<T, g_free>;

}  // namespace qmd::gtk
