#pragma once
// Access to Firebird's master interface and conversion of its status into DbError.
// Internal to the database layer.
#include <firebird/Interface.h>

#include <string>
#include <utility>
#include <vector>

#include "db/error.hpp"

namespace polling::db::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// Formats a Firebird status vector into its message text.
std::string statusText(const Firebird::IStatus* status);
// The error codes of a status, each with its arguments.
std::vector<StatusCode> statusCodes(const Firebird::IStatus* status);

// Runs f(ThrowStatusWrapper*) and turns a Firebird failure into DbError.
template <class F>
auto call(F&& f) -> decltype(f(std::declval<Firebird::ThrowStatusWrapper*>())) {
  Firebird::ThrowStatusWrapper status(master()->getStatus());
  struct Dispose {
    Firebird::ThrowStatusWrapper& s;
    ~Dispose() { s.dispose(); }
  } dispose{status};
  try {
    return f(&status);
  } catch (const Firebird::FbException& e) {
    throw DbError(statusText(e.getStatus()), statusCodes(e.getStatus()));
  }
}

// Runs f(CheckStatusWrapper*) for clean-up paths that must not throw; true on success.
template <class F>
bool callQuietly(F&& f) noexcept {
  Firebird::CheckStatusWrapper status(master()->getStatus());
  bool ok = false;
  try {
    f(&status);
    ok = !(status.getState() & Firebird::IStatus::STATE_ERRORS);
  } catch (...) {
  }
  status.dispose();
  return ok;
}

// Deleters for the handles whose ending call also releases them on success: on failure
// the interface is released without it. Never throw.
struct FreeStatement {
  void operator()(Firebird::IStatement* p) const noexcept;
};
struct CloseResultSet {
  void operator()(Firebird::IResultSet* p) const noexcept;
};
struct RollbackTransaction {
  void operator()(Firebird::ITransaction* p) const noexcept;
};
struct DetachAttachment {
  void operator()(Firebird::IAttachment* p) const noexcept;
};

// Releases an interface on scope exit.
template <class I>
struct Ref {
  I* p = nullptr;
  Ref() = default;
  explicit Ref(I* ptr) : p(ptr) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p(std::exchange(o.p, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p = std::exchange(o.p, nullptr);
    }
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (p) {
      if constexpr (requires { p->release(); })
        p->release();
      else
        p->dispose();  // the builders are disposable, not reference-counted
    }
    p = nullptr;
  }
  I* operator->() const { return p; }
  I* get() const { return p; }
};

}  // namespace polling::db::fb
