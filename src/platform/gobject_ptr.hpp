/*
 * Adapts GLib's release functions (object unref, error free, g_free, bytes unref) as unique_ptr
 * deleters, so a handle adopts a pointer it already owns without adding a reference. retain() is
 * the one path that adds a reference, for pointers borrowed from elsewhere. SignalConnection is a
 * move-only handle that disconnects its signal handler when it is destroyed or assigned over.
 */
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

// Owning handles for the GLib objects this folder creates, so every exit path releases them.
namespace telmor::platform {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference: for objects borrowed from a signal or a getter.
template <typename T>
GObjectPtr<T> retain(T* object) {
    // A null object gives an empty handle and skips g_object_ref; the cast brings g_object_ref's
    // gpointer back to T*.
    return GObjectPtr<T>(object == nullptr ? nullptr : static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

inline std::string error_text(const GErrorPtr& error) {
    // An empty handle, where the call set no GError, gives a fixed text instead of dereferencing
    // null.
    return error ? std::string(error->message) : std::string("unknown error");
}

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// A signal handler connected for the lifetime of this handle.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
    ~SignalConnection() { disconnect(); }
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            // The handler held until now is disconnected first; self-assignment is skipped because
            // it would disconnect the handler being kept.
            disconnect();
            instance_ = std::exchange(other.instance_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect() {
        // The connected check lets this run after the handler was disconnected by other means, and
        // the reset below makes a second call do nothing.
        if (instance_ != nullptr && id_ != 0 && g_signal_handler_is_connected(instance_, id_)) {
            g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

  private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

}  // namespace telmor::platform
