// The GIL let go for the life of a scope: the conversions run while other
// threads run Python.
#pragma once

#include <Python.h>

namespace getcode::python {

class Unlocked {
 public:
  Unlocked() : state_(PyEval_SaveThread()) {}
  // A signal's exception caught meanwhile is raised again once the GIL is
  // back; the caller then sees PyErr_Occurred().
  ~Unlocked() {
    PyEval_RestoreThread(state_);
    if (type_) PyErr_Restore(type_, value_, trace_);
  }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

  // Takes the GIL back for a moment to run the signal handlers (Ctrl-C's
  // raises KeyboardInterrupt); true once one has raised.
  bool Interrupted() {
    if (type_) return true;
    PyEval_RestoreThread(state_);
    if (PyErr_CheckSignals() != 0) PyErr_Fetch(&type_, &value_, &trace_);
    state_ = PyEval_SaveThread();
    return type_ != nullptr;
  }

 private:
  PyThreadState* state_;
  PyObject *type_ = nullptr, *value_ = nullptr, *trace_ = nullptr;
};

}  // namespace getcode::python
