/*
 * Provides unique_ptr deleters for GLib types, each calling that type's own release function.
 * share_gobject wraps one GObject reference in a shared_ptr. ErrorSlot owns a GError
 * out-parameter, so the error is freed on every return path unless take() moves it out.
 */
#pragma once
// RAII owners for GLib types: no manual unref on any return path.

#include <gio/gio.h>

#include <memory>

namespace halvern {

// The pointer adopts one reference already held by the caller. Reset or destruction drops that
// reference with g_object_unref instead of freeing the object.
struct GObjectUnref {
  void operator()(gpointer object) const { if (object) g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A shared, reference-counted handle that owns one GObject reference.
template <class T>
std::shared_ptr<T> share_gobject(T* owned) {
  // No reference is added here. The deleter runs once, when the last shared_ptr copy goes away,
  // and drops the single reference that was handed in.
  return std::shared_ptr<T>(owned, [](T* object) { if (object) g_object_unref(object); });
}

struct GVariantUnref {
  void operator()(GVariant* variant) const { if (variant) g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GErrorFree {
  void operator()(GError* error) const { if (error) g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using StrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GMainContextUnref {
  void operator()(GMainContext* context) const { if (context) g_main_context_unref(context); }
};
using MainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { if (loop) g_main_loop_unref(loop); }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopUnref>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { if (bytes) g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantTypeFree {
  void operator()(GVariantType* type) const { if (type) g_variant_type_free(type); }
};
using VariantTypePtr = std::unique_ptr<GVariantType, GVariantTypeFree>;

// Collects a GError out-parameter: `ErrorSlot error; call(..., error.out()); if (error) ...`.
class ErrorSlot {
 public:
  // GLib requires the GError to be null before a call fills it. Reusing a slot after a failure
  // therefore needs take() first.
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const GError* get() const { return raw_; }
  // Ownership moves out and raw_ is cleared, so the destructor does not free the error a second
  // time.
  ErrorPtr take() { ErrorPtr owned(raw_); raw_ = nullptr; return owned; }
  ~ErrorSlot() { if (raw_) g_error_free(raw_); }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace halvern
