#pragma once
// Owning pointers for GLib, GObject and GTK objects.
#include <glib-object.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <memory>

namespace tellaro::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Top-level widgets belong to GTK until destroyed.
struct GtkWidgetDestroy {
  void operator()(GtkWidget* widget) const {
    if (widget) gtk_widget_destroy(widget);
  }
};
using GtkToplevelPtr = std::unique_ptr<GtkWidget, GtkWidgetDestroy>;

// A GLib source registered on the default main context, removed when dropped.
class GSourceId {
 public:
  GSourceId() = default;
  explicit GSourceId(guint id) : id_(id) {}
  GSourceId(GSourceId&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  GSourceId& operator=(GSourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = other.id_;
      other.id_ = 0;
    }
    return *this;
  }
  ~GSourceId() { reset(); }
  void reset() {
    if (id_) g_source_remove(id_);
    id_ = 0;
  }

 private:
  guint id_ = 0;
};

}  // namespace tellaro::platform
